// Runs DOSBox-X (the npm package emulators, built to WebAssembly) headless
// for the DOS tests, on host directories and files copied in and out.
//
//   node dosboxx.js PACKAGE_DIR RUN.json
//
// RUN.json: {"conf": the DOSBox-X configuration's text, "timeout": seconds,
// "trees": [{"name": a name in the emulator's file system, "host": a host
// directory or file, "empty": its empty directories, as "" or "/A/B"}],
// "placeholder": the name of the file that stands in each empty directory
// (the configuration deletes them), "log": a host file for what the
// command processor printed}. Each tree goes in under its name before the
// start (the configuration mounts it by that name), and comes back out
// when DOSBox-X has ended (its autoexec said EXIT) or the timeout has
// passed: a host directory then holds exactly what the emulator's copy
// holds.
// Exit code 0 when DOSBox-X ended, 124 at the timeout, 1 on an error of
// this script's, and 3 when the WebAssembly crashed (it does now and then,
// at a console write that comes at the wrong moment): then nothing is
// copied out, so that the same run can start again.

"use strict";

const fs = require("fs");
const path = require("path");

const [packageDir, runPath] = process.argv.slice(2);
if (!packageDir || !runPath) {
  process.stderr.write("usage: node dosboxx.js PACKAGE_DIR RUN.json\n");
  process.exit(2);
}
const run = JSON.parse(fs.readFileSync(runPath, "utf8"));
const dist = path.join(packageDir, "dist");

// The package's bundle hands itself to a browser's window; give it one.
globalThis.window = { addEventListener() {}, removeEventListener() {}, postMessage() {} };
require(path.join(dist, "emulators.js"));
const emulators = globalThis.window.emulators;
delete globalThis.window;
emulators.pathPrefix = dist + "/";

function hostFiles(dir, rel, out) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const r = rel + "/" + entry.name;
    if (entry.isDirectory()) {
      hostFiles(path.join(dir, entry.name), r, out);
    } else if (entry.isFile()) {
      out.push(r);
    }
  }
  return out;
}

// The files of the emulator's tree under node, as paths from its root.
function emuFiles(node, rel, files, dirs) {
  for (const c of node.nodes || []) {
    const r = rel + "/" + c.name;
    if (c.nodes) {
      dirs.push(r);
      emuFiles(c, r, files, dirs);
    } else {
      files.push(r);
    }
  }
}

async function main() {
  const init = [run.conf];
  for (const tree of run.trees) {
    const stat = fs.statSync(tree.host);
    const names = stat.isDirectory() ? hostFiles(tree.host, "", []) : [""];
    for (const rel of names) {
      // A copy of its own: a pooled Buffer's ArrayBuffer holds other bytes too.
      const contents = new Uint8Array(fs.readFileSync(tree.host + rel));
      init.push({ path: tree.name + rel, contents });
    }
    for (const rel of tree.empty || []) {
      init.push({ path: tree.name + rel + "/" + run.placeholder, contents: new Uint8Array(0) });
    }
  }

  const ci = await emulators.dosboxXNode(init);
  ci.events().onMessage((type, message) => {
    if (type === "error" && String(message).includes("Backend crashed")) {
      crashed(message);
    }
  });
  let log = "";
  ci.events().onStdout((message) => { log += message; });
  let finished;
  const ended = new Promise((resolve) => { finished = resolve; });
  // The package reads nothing back once DOSBox-X is gone: take the files
  // while it unloads.
  ci.events().onUnload(() => new Promise((resolve) => finished({ code: 0, resume: resolve })));
  const timer = setTimeout(() => finished({ code: 124, resume: () => {} }), run.timeout * 1000);
  const end = await ended;
  clearTimeout(timer);

  copying = true;
  const root = await ci.fsTree();
  for (const tree of run.trees) {
    const node = (root.nodes || []).find((n) => n.name === tree.name);
    if (!node) {
      continue;
    }
    if (!node.nodes) {
      fs.writeFileSync(tree.host, await ci.fsReadFile(tree.name));
      continue;
    }
    const files = [];
    const dirs = [];
    emuFiles(node, "", files, dirs);
    fs.rmSync(tree.host, { recursive: true, force: true });
    fs.mkdirSync(tree.host, { recursive: true });
    for (const d of dirs) {
      fs.mkdirSync(tree.host + d, { recursive: true });
    }
    for (const f of files) {
      fs.writeFileSync(tree.host + f, await ci.fsReadFile(tree.name + f));
    }
  }
  if (run.log) {
    fs.writeFileSync(run.log, log);
  }
  end.resume();
  process.exit(end.code);
}

// Once the copying out has begun, the host's files are no longer the run's
// inputs: a crash then is not one to start again from.
let copying = false;
function crashed(what) {
  const lines = String(what && what.stack ? what.stack : what).split("\n").slice(0, 4);
  process.stderr.write("dosboxx: DOSBox-X crashed: " + lines.join("\n") + "\n");
  process.exit(copying ? 1 : 3);
}
// The WebAssembly's traps come from its timers, outside main.
process.on("uncaughtException", crashed);

main().catch((e) => {
  process.stderr.write("dosboxx: " + (e && e.stack ? e.stack : e) + "\n");
  process.exit(1);
});

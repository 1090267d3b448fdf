// The Linux layer's environment and program runs.
#include "platform/dos.h"
#include "platform/linux/sys.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

void DosGetEnv(const char* name, Text& out) {
  const char* v = getenv(name);
  out = T(v ? v : "");
  if (out.len == 255 && v[255]) out.len = 0;  // cut, it would name something else
}

void DosExec(const Text& path, const Text& tail) {
  if (path.len == 0) return;
  char prog[256], args[256];
  char* argv[130];  // the program, at most 128 words of a 255-byte tail, the end
  ToZ(path, prog);
  ToZ(tail, args);
  int n = 0;
  argv[n++] = prog;
  for (char* p = args; *p;) {
    while (*p == ' ') *p++ = 0;
    if (!*p) break;
    argv[n++] = p;
    while (*p && *p != ' ') p++;
  }
  argv[n] = nullptr;
  // Ctrl+C typed while the program runs is the program's, not ours: the
  // installer waits it out as a shell's system() does. The program gets
  // what the installer was given: ignored stays ignored (a background job).
  struct sigaction ignore = {}, oldInt, oldQuit;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t pid = (pid_t)SysFork();
  if (pid == 0) {
    ignore.sa_handler = SIG_DFL;
    if (oldInt.sa_handler != SIG_IGN) sigaction(SIGINT, &ignore, nullptr);
    if (oldQuit.sa_handler != SIG_IGN) sigaction(SIGQUIT, &ignore, nullptr);
    execv(prog, argv);
    _exit(127);  // nothing to run: DOS reports nothing either
  }
  int status;
  if (pid > 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

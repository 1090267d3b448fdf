#!/usr/bin/env bash
# The demo's command processor, named by COMSPEC in ./demo/run-demo.sh
# --upgrade. It carries out a command tail as COMMAND.COM would:
#
#   command.sh /c COMMAND ARGUMENTS... [>FILE | >>FILE]
#
# with >NUL as the null device. The demo release's programs are made-up DOS
# files that cannot run here, so each command is carried out by what does its
# work on this system: QN, the product's main program in the current
# directory, by demo/qn.sh; PKZIP, the archiver on the search path, by
# Info-ZIP zip. Anything else is a bad command, as DOS would say.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)

case "${1:-}" in
  /c | /C) shift ;;
  *) echo "command.sh: only /c COMMAND is carried out here" >&2; exit 1 ;;
esac

# The words of the command and where its standard output goes.
words=()
out=""
append=0
for word in "$@"; do
  case "$word" in
    '>>'?*) out="${word:2}"; append=1 ;;
    '>'?*) out="${word:1}"; append=0 ;;
    *) words+=("$word") ;;
  esac
done
[ ${#words[@]} -gt 0 ] || exit 0
if [ -n "$out" ]; then
  case "${out^^}" in
    NUL | NUL.*) out=/dev/null ;;
    *) out="${out^^}" ;;  # a new DOS file gets an upper-case name
  esac
  if [ "$append" -eq 1 ]; then exec >>"$out"; else exec >"$out"; fi
fi

# Finds a file of the current directory by its DOS name, in any case.
dos_file() {
  local entry
  for entry in *; do
    [ "${entry^^}" = "${1^^}" ] && [ -f "$entry" ] && { printf '%s' "$entry"; return 0; }
  done
  return 1
}

# PKZIP ZIPFILE PATTERN...: adds the current directory's files that match the
# patterns (DOS wildcards, any case) to ZIPFILE, made if missing; ".ZIP" is
# added to a name without an extension.
pkzip() {
  local archive="${1:-}" pattern entry files=()
  [ -n "$archive" ] || { echo "PKZIP: no archive named"; return 1; }
  shift
  case "${archive##*/}" in *.*) ;; *) archive="$archive.ZIP" ;; esac
  shopt -s nullglob nocaseglob
  for pattern in "$@"; do
    for entry in $pattern; do
      [ -f "$entry" ] || continue
      [ "${entry^^}" != "${archive^^}" ] || continue
      files+=("$entry")
    done
  done
  shopt -u nullglob nocaseglob
  if [ ${#files[@]} -eq 0 ]; then
    echo "PKZIP: Nothing to do!"
    return 1
  fi
  zip -q -X -D "$archive" -- "${files[@]}"
}

command="${words[0]}"
name="${command##*[\\/]}"
case "${name^^}" in
  QN | QN.EXE)
    dos_file QN.EXE >/dev/null || { echo "Bad command or file name" >&2; exit 1; }
    exec "$here/qn.sh" "${words[@]:1}" ;;
  PKZIP | PKZIP.EXE)
    command -v zip >/dev/null 2>&1 || { echo "Bad command or file name" >&2; exit 1; }
    pkzip "${words[@]:1}" ;;
  *)
    echo "Bad command or file name" >&2
    exit 1 ;;
esac

#!/usr/bin/env bash
# The demo's stand-in for Quarnel's main program QN.EXE, which cannot run
# here. It knows the one command an upgrade gives the old release, through
# the command processor (demo/command.sh):
#
#   qn.sh EXPORT FILE   writes the configuration kept in the *.DSI files of
#                       the current directory as one text, FILE
set -uo pipefail

if [ "${1:-}" = "" ] || [ "${1^^}" != EXPORT ] || [ $# -ne 2 ]; then
  echo "QN: this stand-in knows only QN EXPORT FILE" >&2
  exit 1
fi
file="${2^^}"  # a new DOS file gets an upper-case name
shopt -s nullglob nocaseglob
setup=(*.DSI)
{
  printf '; Quarnel configuration, exported by QN EXPORT\r\n'
  for part in "${setup[@]}"; do
    printf '[%s]\r\n' "${part^^}"
    # Comment lines are the file's own; settings keep their order.
    tr -d '\r' <"$part" | grep -v '^;' | sed 's/$/\r/'
  done
} >"$file" || exit 1
echo "Configuration exported to $file"

#!/usr/bin/env bash
# One Wine server for all the Wine tests, kept up between them.
#   wine_server.sh start MARKER   starts a server that stays (unless one runs for
#                                 this prefix already), builds the prefix on its
#                                 first start and brings up Wine's services
#   wine_server.sh stop MARKER    stops the server, if start started it
# Without it every test's first Wine program starts a server and services
# that inherit the test's output and hold it open for seconds after the
# test ends, and ctest waits for them. Here they get /dev/null instead.
set -euo pipefail
mode=$1 marker=$2
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=d}
case $mode in
start)
  rm -f "$marker"
  # The server keeps its files in the prefix: the folder must be there first.
  mkdir -p "${WINEPREFIX:-$HOME/.wine}"
  # A server that runs already (an author's) is left as it is, and running.
  if wineserver --persistent </dev/null >/dev/null 2>&1; then touch "$marker"; fi
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  ;;
stop)
  if [ -f "$marker" ]; then
    rm -f "$marker"
    wineserver -k 2>/dev/null || true
  fi
  ;;
*) echo "usage: wine_server.sh start | stop MARKER" >&2; exit 2 ;;
esac

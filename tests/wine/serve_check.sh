#!/usr/bin/env bash
# The Windows workbench serves the live page under Wine: it says where, and
# GET /panel.png there answers with a PNG. Bash's own /dev/tcp does the
# request, so nothing beyond bash is needed.
set -euo pipefail
dist="${KESTRIN_WINDOWS_DIST:-$KESTRIN_DEFAULT_WINDOWS_DIST}"
out=$(mktemp)
KESTRIN_WINDOWS_DIST=$dist tools/kestrin-wine serve --port 0 --gauges "$dist/gauges" >"$out" 2>&1 &
pid=$!
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$out" "$out.png"
}
trap stop EXIT

port=""
for _ in $(seq 1 300); do
  port=$(sed -n 's|^serving http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$out" | tr -d '\r')
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$out"; echo "serve_check: the workbench stopped before serving" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { cat "$out"; echo "serve_check: no serving line in 30 s" >&2; exit 1; }

exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /panel.png HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$port" >&3
# Bash reads a socket a byte at a time: the header lines, then the body is left on the socket.
IFS= read -r -t 30 status <&3
status=${status%$'\r'}
type=""
while IFS= read -r -t 30 line <&3; do
  line=${line%$'\r'}
  [ -z "$line" ] && break
  case "${line,,}" in content-type:*) type=${line#*: } ;; esac
done
timeout 30 cat <&3 >"$out.png"
exec 3<&-
[ "$status" = "HTTP/1.1 200 OK" ] || { echo "serve_check: GET /panel.png answered '$status'" >&2; exit 1; }
[ "$type" = "image/png" ] || { echo "serve_check: the answer is $type, not a PNG" >&2; exit 1; }
signature=$(head -c 8 "$out.png" | od -An -tx1 | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || { echo "serve_check: the body is not a PNG ($signature)" >&2; exit 1; }
echo "serve_check: the Windows workbench served /panel.png, $(stat -c %s "$out.png") bytes, from port $port"

#!/usr/bin/env bash
# Draws every screen of the game with the development server's data, headless, at 480 x 854,
# 600 x 854 and 720 x 1280, into docs/screens/<W>x<H>/: for each size a fresh server on free
# loopback ports, the games of scripts/seed_games.js, then brenvia playing
# scripts/screenshots.script (sign in, menu, popup, lists, ranking, player info, options, a live
# match against a bot to its result). Needs a build (./run.sh or cmake) of brenvia.
#   scripts/screenshots.sh [OUT_DIR]      (default docs/screens)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$top/docs/screens}
program="$top/build/src/app/brenvia"
[ -x "$program" ] || { echo "screenshots: build brenvia first (cmake --build build)" >&2; exit 2; }

free_port() {
  node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close();});"
}

work=$(mktemp -d -t brenvia-screens.XXXXXX)
server=""
stop() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  server=""
}
trap 'stop; rm -rf "$work"' EXIT
# The servers, the seeding script and the program share one password seed file.
export BRENVIA_PASSWORDS_FILE="$work/passwords.json"

for size in 480x854 600x854 720x1280; do
  port=$(free_port)
  push_port=$(free_port)
  log="$work/server-$size.log"
  node "$top/devserver/server.js" --host 127.0.0.1 --port "$port" --push-port "$push_port" \
    --bot-delay-scale 0.2 >"$log" 2>&1 &
  server=$!
  for _ in $(seq 1 100); do
    grep -q "devserver ready" "$log" && break
    sleep 0.2
  done
  grep -q "devserver ready" "$log" || { cat "$log" >&2; exit 1; }
  base="http://127.0.0.1:$port"
  node "$top/scripts/seed_games.js" "$base" 100003
  shots="$work/$size"
  BRENVIA_GAME_SERVER_HOST=127.0.0.1 BRENVIA_GAME_SERVER_PORT="$port" \
    BRENVIA_PUSH_PORT="$push_port" BRENVIA_CONTENT_SERVER_HOST="127.0.0.1:$port" \
    BRENVIA_LOCAL_SERVER_ADDRESS=127.0.0.1 BRENVIA_GRAPH_BASE="$base/graph" \
    BRENVIA_CONNECTION_CHECK_URL="$base/health" BRENVIA_PLUGIN_LOG="$work/plugins.jsonl" \
    "$program" --headless --size "$size" --user 100003 --script "$top/scripts/screenshots.script" \
    --screenshot-dir "$shots"
  stop
  mkdir -p "$out/$size"
  cp "$shots"/*.png "$out/$size/"
  echo "screenshots: $size in $out/$size"
done

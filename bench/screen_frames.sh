#!/usr/bin/env bash
# The frame cost of every screen: brenvia headless at 600 x 854 on one core (taskset -c 0),
# against the development server with the games of scripts/seed_games.js, plays
# bench/screen_frames.script, which brings each screen to its heaviest state (the full menu,
# the popup over it, the lists, a round with its answers and the opponent's mark, the result with
# its ring filling), checks it is there and times 120 frames of update and draw. Prints the
# table (median and slowest frame, frames per second) and ends with status 1 when a screen is
# missed or its median frame is under the goal of 120 fps. Needs a build of brenvia.
#   bench/screen_frames.sh [CORE]        (default core 0)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
core=${1:-0}
program="$top/build/src/app/brenvia"
script="$top/bench/screen_frames.script"
[ -x "$program" ] || { echo "screen_frames: build brenvia first (cmake --build build)" >&2; exit 2; }

free_port() {
  node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close();});"
}
work=$(mktemp -d -t brenvia-frames.XXXXXX)
port=$(free_port)
push_port=$(free_port)
node "$top/devserver/server.js" --host 127.0.0.1 --port "$port" --push-port "$push_port" \
  --bot-delay-scale 0.2 >"$work/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
  grep -q "devserver ready" "$work/server.log" && break
  sleep 0.2
done
base="http://127.0.0.1:$port"
node "$top/scripts/seed_games.js" "$base" 100003 >/dev/null

status=0
BRENVIA_GAME_SERVER_HOST=127.0.0.1 BRENVIA_GAME_SERVER_PORT="$port" \
  BRENVIA_PUSH_PORT="$push_port" BRENVIA_CONTENT_SERVER_HOST="127.0.0.1:$port" \
  BRENVIA_LOCAL_SERVER_ADDRESS=127.0.0.1 BRENVIA_GRAPH_BASE="$base/graph" \
  BRENVIA_CONNECTION_CHECK_URL="$base/health" BRENVIA_PLUGIN_LOG="$work/plugins.jsonl" \
  taskset -c "$core" "$program" --headless --size 600x854 --user 100003 --script "$script" \
  --screenshot-dir "$work/shots" >"$work/run.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "screen_frames: a screen was not reached:" >&2
  tail -3 "$work/run.log" >&2
  exit 1
fi

# The states, in the order the script measures them: the comment line before each measurement.
mapfile -t states < <(grep -B1 '^measure-frames' "$script" | sed -n 's/^# //p')
mapfile -t lines < <(grep "^brenvia: frames " "$work/run.log")
if [ "${#lines[@]}" -ne "${#states[@]}" ]; then
  echo "screen_frames: ${#lines[@]} measurements for ${#states[@]} screens" >&2
  exit 1
fi
printf '| %-16s | %-20s | %10s | %8s | %10s |\n' "State" "Screen" "Median ms" "fps" "Slowest ms"
printf '|%s|%s|%s|%s|%s|\n' "------------------" "----------------------" "------------" "----------" "------------"
for i in "${!lines[@]}"; do
  # "brenvia: frames TYPE: N frames, median X ms (Y fps), slowest Z ms"
  read -r screen median fps slowest < <(echo "${lines[$i]}" |
    sed -E 's/^brenvia: frames ([^:]+): [0-9]+ frames, median ([0-9.]+) ms \(([0-9]+) fps\), slowest ([0-9.]+) ms$/\1 \2 \3 \4/')
  mark=""
  if [ "$fps" -lt 120 ]; then
    mark=" (under 120)"
    status=1
  fi
  printf '| %-16s | %-20s | %10s | %8s | %10s |\n' "${states[$i]}" "$screen" "$median" "$fps$mark" "$slowest"
done
exit "$status"

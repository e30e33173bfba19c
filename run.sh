#!/usr/bin/env bash
# Plays Brenvia against the development server on this machine.
#   ./run.sh          the game in a window (the headless demo when there is no display)
#   ./run.sh --two    two windows side by side, two players: challenge one from the other
#   ./run.sh --fresh  start over: forget every player's progress first
#   ./run.sh --cluster N   the same against N server processes behind HAProxy (redis-server,
#                          PostgreSQL; devserver/cluster)
# Installs what is missing, builds, starts the server on loopback, waits for it, runs the game
# and stops the server when the game ends (also on Ctrl-C). Extra arguments go to brenvia.
# The server's state (players' XP, levels, games) is kept in
# ${XDG_DATA_HOME:-~/.local/share}/brenvia/devserver.sqlite; each run's logs go to a folder of
# its own under logs/ there, the last five kept.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
two=0
cluster=0
fresh=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --two) two=1 ;;
    --fresh) fresh=1 ;;
    --cluster)
      [[ "${2:-}" =~ ^[1-9][0-9]?$ ]] || { echo "run.sh: --cluster needs a number of server processes (1-99)" >&2; exit 2; }
      cluster=$2
      shift ;;
    *) args+=("$1") ;;
  esac
  shift
done

data="${XDG_DATA_HOME:-$HOME/.local/share}/brenvia"
mkdir -p "$data/logs"
# One server a state file: a second ./run.sh would run the same bots and games twice.
exec 9>"$data/run.lock"
if ! flock -n 9; then
  echo "run.sh: another ./run.sh is playing with $data; end it first" >&2
  exit 1
fi
state="$data/devserver.sqlite"
if [ "$fresh" -eq 1 ]; then
  rm -f "$state" "$state-wal" "$state-shm"
  echo "run.sh: starting over (the saved progress is gone)"
fi
logs="$data/logs/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$logs"
# The newest five runs' logs stay.
ls -1d "$data"/logs/*/ 2>/dev/null | sort | head -n -5 | xargs -r rm -rf

"$top/scripts/install-deps.sh"

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target brenvia -j"$jobs"
program="$top/build/src/app/brenvia"

free_port() {
  node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close();});"
}
port=${BRENVIA_DEV_PORT:-$(free_port)}
push_port=${BRENVIA_DEV_PUSH_PORT:-$(free_port)}

log="$logs/devserver.log"
ready="devserver ready"
if [ "$cluster" -gt 0 ]; then
  ready="cluster ready"
  node "$top/devserver/cluster/start.js" --workers "$cluster" --port "$port" --push-port "$push_port" >"$log" 2>&1 9>&- &
else
  node "$top/devserver/server.js" --host 127.0.0.1 --port "$port" --push-port "$push_port" \
    --state "$state" >"$log" 2>&1 9>&- &
fi
server=$!
players=()
stop() {
  trap - EXIT INT TERM
  for pid in "${players[@]}"; do kill "$pid" 2>/dev/null || true; done
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop EXIT
trap 'stop; exit 130' INT TERM

for _ in $(seq 1 300); do
  grep -q "$ready" "$log" && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run.sh: the development server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.2
done
grep -q "$ready" "$log" || { echo "run.sh: the development server is not ready" >&2; exit 1; }
if [ "$cluster" -gt 0 ]; then
  echo "run.sh: $cluster server processes behind 127.0.0.1:$port (push :$push_port), logs in $logs"
else
  echo "run.sh: development server on 127.0.0.1:$port (push :$push_port); progress in $state," \
    "logs in $logs"
fi

base="http://127.0.0.1:$port"
export BRENVIA_GAME_SERVER_HOST=127.0.0.1 BRENVIA_GAME_SERVER_PORT="$port"
export BRENVIA_PUSH_PORT="$push_port" BRENVIA_CONTENT_SERVER_HOST="127.0.0.1:$port"
export BRENVIA_LOCAL_SERVER_ADDRESS=127.0.0.1 BRENVIA_GRAPH_BASE="$base/graph"
export BRENVIA_CONNECTION_CHECK_URL="$base/health" BRENVIA_PLUGIN_LOG="$logs/plugins.jsonl"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shots="$logs/screenshots"
  echo "run.sh: no display; playing the headless demo (a live match against a bot)"
  status=0
  "$program" --headless --user 100003 --script "$top/scripts/demo.script" \
    --screenshot-dir "$shots" "${args[@]}" || status=$?
  echo "run.sh: screenshots in $shots"
  exit "$status"
fi

if [ "$two" -eq 1 ]; then
  "$program" --user 100001 --side left "${args[@]}" & players+=($!)
  "$program" --user 100003 --side right "${args[@]}" & players+=($!)
  status=0
  for pid in "${players[@]}"; do wait "$pid" || status=$?; done
  exit "$status"
fi
"$program" --user "${BRENVIA_LOCAL_USER:-100001}" "${args[@]}"

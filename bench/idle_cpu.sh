#!/usr/bin/env bash
# CPU use of the windowed program on a still screen: brenvia under Xvfb against the development
# server, the login screen and then the main menu, each measured from /proc/PID/stat over
# MEASURE_SECONDS once the screen is shown. Prints one line a screen; exits 1 when a screen is
# not reached or when one costs LIMIT_PERCENT of a core or more.
#   bench/idle_cpu.sh [path/to/brenvia]
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$top/build/src/app/brenvia}
measure=${MEASURE_SECONDS:-10}
limit=${LIMIT_PERCENT:-3}
work=$(mktemp -d -t brenvia-idle.XXXXXX)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT

free_port() {
  node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close();});"
}
port=$(free_port)
push_port=$(free_port)
node "$top/devserver/server.js" --host 127.0.0.1 --port "$port" --push-port "$push_port" \
  >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q "devserver ready" "$work/server.log" && break; sleep 0.2; done
grep -q "devserver ready" "$work/server.log" || { echo "idle_cpu: the server did not start" >&2; exit 1; }

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 600x854x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

base="http://127.0.0.1:$port"
export BRENVIA_GAME_SERVER_HOST=127.0.0.1 BRENVIA_GAME_SERVER_PORT="$port"
export BRENVIA_PUSH_PORT="$push_port" BRENVIA_CONTENT_SERVER_HOST="127.0.0.1:$port"
export BRENVIA_LOCAL_SERVER_ADDRESS=127.0.0.1 BRENVIA_GRAPH_BASE="$base/graph"
export BRENVIA_CONNECTION_CHECK_URL="$base/health" BRENVIA_PLUGIN_LOG="$work/plugins.jsonl"

# Jiffies of user and system time of a process.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

status=0
# measure NAME SCRIPT-LINES...: plays the lines, then sleeps on the screen they reach.
measure() {
  local name=$1
  shift
  printf '%s\n' "$@" "screenshot $name" "sleep $((measure + 5))" >"$work/$name.script"
  DISPLAY=$display "$program" --user 100001 --script "$work/$name.script" \
    --screenshot-dir "$work/shots" >"$work/$name.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 400); do
    grep -q "wrote .*/$name.png" "$work/$name.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "wrote .*/$name.png" "$work/$name.out"; then
    echo "idle_cpu: $name: the screen was not reached:" >&2
    cat "$work/$name.out" >&2
    status=1
    return
  fi
  sleep 2
  local hz ticks0 ticks1 sw0 sw1
  hz=$(getconf CLK_TCK)
  ticks0=$(cpu_ticks "$pid")
  sw0=$(switches "$pid")
  sleep "$measure"
  ticks1=$(cpu_ticks "$pid")
  sw1=$(switches "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v name="$name" -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$measure" \
      -v w=$((sw1 - sw0)) -v limit="$limit" 'BEGIN {
    percent = 100 * t / hz / s
    printf "%s: %.2f %% of one core over %d s (%d jiffies), %.1f wake-ups a second\n",
           name, percent, s, t, w / s
    exit percent < limit ? 0 : 1
  }' || status=1
}

measure login "wait-widget rootPanel/loginScreen/login_button 30"
measure menu "wait-widget rootPanel/loginScreen/login_button 30" \
  "tap rootPanel/loginScreen/login_button" "wait-screen MainMenuState 30" "sleep 3"
exit "$status"

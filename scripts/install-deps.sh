#!/usr/bin/env bash
# Installs what the build, the tests and the development server need.
# Idempotent: packages already present are skipped, npm trees come from lock files.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git clang clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev zlib1g-dev libxxhash-dev
  libcurl4-openssl-dev libssl-dev libboost-dev
  libsdl2-dev libsdl2-mixer-dev libcairo2-dev libpng-dev libjpeg62-turbo-dev
  libfreetype-dev fonts-lato sox libsox-fmt-mp3 lame vorbis-tools
  ca-certificates openssl python3
  xvfb xauth xdotool
  redis-server postgresql haproxy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Node.js 20 may come from outside Debian (it conflicts with Debian's npm); take Debian's only when absent.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "install-deps: Debian packages present"
fi

# Node trees: every folder with a committed lock file.
for lock in "$top"/devserver/package-lock.json "$top"/tests/interop/package-lock.json; do
  [ -f "$lock" ] || continue
  dir=$(dirname "$lock")
  if [ -d "$dir/node_modules" ] && [ "$dir/node_modules/.package-lock.json" -nt "$lock" ]; then
    echo "install-deps: npm packages of ${dir#"$top"/} present"
  else
    echo "install-deps: npm ci in ${dir#"$top"/}"
    # better-sqlite3 (devserver) has no prebuilt binary reachable here: node-gyp compiles it
    # with the C++ tool chain and python3, which takes about two minutes.
    if grep -q '"node_modules/better-sqlite3"' "$lock"; then
      echo "install-deps: better-sqlite3 builds from source (about two minutes)"
    fi
    (cd "$dir" && npm ci --no-audit --no-fund)
  fi
done

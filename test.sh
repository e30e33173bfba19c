#!/usr/bin/env bash
# Checks the include floors, installs what is missing, builds, and runs every test:
#   build/        the normal build, all CTest labels, then the development server's suites
#   build-asan/   AddressSanitizer + UBSan, labels unit, engine and screen
# BRENVIA_NO_SANITIZE=1 skips the sanitizer build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# No include of src/ runs up its floors (docs/floors.md); checked before anything is built.
./scripts/check-floors.sh
./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
status=0

configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$jobs"
}

configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Tests that drive servers and programs spend most of their time waiting on sockets and clocks:
# they run side by side, several per core, after the ones that keep a core busy.
waiting='interop|e2e|devserver|cluster'
ctest --test-dir build --output-on-failure --parallel "$jobs" -LE "$waiting" || status=1
waiting_jobs=$((jobs * 3))
waiting_jobs=$((waiting_jobs < 6 ? 6 : waiting_jobs > 24 ? 24 : waiting_jobs))
ctest --test-dir build --output-on-failure --parallel "$waiting_jobs" -L "$waiting" || status=1

if [ "${BRENVIA_NO_SANITIZE:-0}" != "1" ]; then
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DBRENVIA_SANITIZE=ON -DBRENVIA_BENCH=OFF \
    -DBRENVIA_NETWORK_TESTS=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs" -L 'unit|engine|screen' || status=1
fi

exit $status

#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test: once in an optimised build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Tests get a private runtime folder of their own, as the program would on a desktop session.
rt=$(mktemp -d); chmod 700 "$rt"; export XDG_RUNTIME_DIR=$rt
trap 'rm -rf "$rt"' EXIT

"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs"

if [ "${MQ_SKIP_SANITIZE:-0}" != 1 ]; then
  "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DMQ_SANITIZE=ON -DMQ_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure --parallel "$jobs"
fi

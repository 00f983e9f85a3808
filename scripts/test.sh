#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test: once in an optimised build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer; the batch tests (whose loads run
# on worker threads) also under ThreadSanitizer. The fuzz targets are built too and replay their
# regression inputs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Tests get a private runtime folder of their own, as the program would on a desktop session.
rt=$(mktemp -d); chmod 700 "$rt"; export XDG_RUNTIME_DIR=$rt
trap 'rm -rf "$rt"' EXIT

# The fuzz targets are built with clang so that they never rot, and replay their regression
# inputs once (deterministic; fuzzing proper is a developer's step, see docs/decisions.md).
if [ "${MQ_SKIP_FUZZ:-0}" != 1 ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMQ_FUZZ=ON -DMQ_BENCH=OFF >/dev/null
  cmake --build "$root/build-fuzz" --parallel "$jobs" --target mq-fuzz-all
  for corpus in "$root"/fuzz/*/corpus; do
    name=$(basename "$(dirname "$corpus")")
    if ! "$root/build-fuzz/fuzz/$name/fuzz-$name" "$corpus"/* >"$rt/replay.log" 2>&1; then
      cat "$rt/replay.log"; echo "fuzz replay failed: fuzz-$name" >&2; exit 1
    fi
    echo "fuzz replay: fuzz-$name, $(ls "$corpus" | wc -l) inputs, no crash"
  done
fi

"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs"

if [ "${MQ_SKIP_SANITIZE:-0}" != 1 ]; then
  "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DMQ_SANITIZE=ON -DMQ_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure --parallel "$jobs"
fi

# The batch and its loads ahead, and the GIF animation painter, under ThreadSanitizer, built with
# clang (see docs/decisions.md).
if [ "${MQ_SKIP_TSAN:-0}" != 1 ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMQ_TSAN=ON -DMQ_BENCH=OFF >/dev/null
  cmake --build "$root/build-tsan" --parallel "$jobs" --target test_app_batch thumbnail-batch test_codecs_gifpaint
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build-tsan" --output-on-failure -R '^(test_app_batch|test_codecs_gifpaint)$'
fi

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in an optimised build, and the core
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer. Every build here treats
# warnings as errors; a user's build only shows them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

jobs=$(nproc)

echo "== the layers' includes"
bash scripts/check-includes-test.sh
bash scripts/check-includes.sh

# The optimised build is the README's benchmark build, so the benchmarks compile wherever the tests
# pass, and the tests run in it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_WERROR=ON >/dev/null
cmake --build build -j "$jobs"

# The whole program, its tests and benchmarks with clang as well: compiled, not run.
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DVANTOREL_BUILD_BENCH=ON -DVANTOREL_WERROR=ON >/dev/null
cmake --build build-clang -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SANITIZE=ON -DVANTOREL_BUILD_GUI=OFF \
  -DVANTOREL_WERROR=ON >/dev/null
cmake --build build-sanitize -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The experiment-file fuzzer: a clang build of its own, seeds saved by the program itself and broken
# variants of them, then a short run of fixed length that fails on any crash, leak or sanitizer report.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOREL_FUZZ=ON -DVANTOREL_BUILD_TESTS=OFF -DVANTOREL_BUILD_GUI=OFF -DVANTOREL_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
rm -rf build-fuzz/seeds
build-fuzz/fuzz/fuzz_corpus build-fuzz/seeds
mkdir -p build-fuzz/corpus
echo "== fuzzing the experiment file"
if ! build-fuzz/fuzz/fuzz_checkpoint -max_total_time=30 -rss_limit_mb=2048 -timeout=10 \
  -dict=fuzz/checkpoint.dict -artifact_prefix=build-fuzz/ build-fuzz/corpus build-fuzz/seeds \
  >build-fuzz/fuzz.log 2>&1; then
  tail -n 60 build-fuzz/fuzz.log
  echo "The fuzzer failed; the input that did it is in build-fuzz/ (crash-*, leak-*, timeout-*, oom-*)."
  exit 1
fi
grep -E "^Done [0-9]+ runs" build-fuzz/fuzz.log || true

echo "== sanitizer build"
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --no-tests=error
echo "== optimised build (the desktop program's tests on a virtual display)"
export QT_QPA_PLATFORM=xcb
# The window tests share one virtual display and a software renderer: a test whose window lost its
# activation to a neighbour's, or whose connection the busy server refused, gets one more run.
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error --repeat until-pass:2

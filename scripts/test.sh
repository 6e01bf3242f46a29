#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in an optimised build, and the core
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== sanitizer build"
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --no-tests=error
echo "== optimised build"
ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error

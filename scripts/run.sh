#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. Arguments are experiment files to
# open (the first one is restored).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_TESTS=OFF >/dev/null
cmake --build build-app -j "$(nproc)" --target vantorel

exec build-app/app/vantorel "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. Arguments are experiment files to
# open (the first one is restored).
set -euo pipefail

# The program starts in the folder this was run from, as one started from a desktop menu starts in the
# home folder: its first file panel opens there, and the arguments name files from there.
repository=$(cd "$(dirname "$0")/.." && pwd)

bash "$repository/scripts/install-dependencies.sh"

# Configured once; after that the build step alone notices changes, CMake's files included.
if [ ! -f "$repository/build-app/build.ninja" ]; then
  cmake -S "$repository" -B "$repository/build-app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVANTOREL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$repository/build-app" -j "$(nproc)" --target vantorel

exec "$repository/build-app/app/vantorel" "$@"

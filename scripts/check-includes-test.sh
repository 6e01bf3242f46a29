#!/usr/bin/env bash
# The include check on small trees of one file each: it must pass the includes the layers allow and
# fail, naming the file and line, on each one they forbid.
set -uo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check-includes.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# file | its include line | expected result
cases=(
  'scene/Builder.cpp|#include "simulation/MaterialLab.hpp"|pass'
  'instrument/Commands.cpp|#include "scene/MaterialFloor.hpp"|pass'
  'tests/instrument/ATest.cpp|#include "tests/instrument/InstrumentSupport.hpp"|pass'
  'app/main.cpp|#include "platform/qt/QtDialogs.hpp"|pass'
  'simulation/Model.cpp|#include <vector>|pass'
  'scene/Builder.cpp|#include "instrument/Instrument.hpp"|fail'
  'simulation/Model.hpp|  #  include "scene/SceneBatch.hpp"|fail'
  'render/Pass.cpp|#include "simulation/VantorelSimulation.hpp"|fail'
  'platform/Dialogs.cpp|#include "platform/qt/QtDialogs.hpp"|fail'
  'instrument/InstrumentFile.cpp|#include "platform/qt/QtDialogs.hpp"|fail'
  'render/Pass.cpp|#include "viewport/Viewport.hpp"|fail'
  'console/Console.cpp|#include "app/Window.hpp"|fail'
  'tests/scene/BuilderTest.cpp|#include "instrument/Instrument.hpp"|fail'
  'instrument/Instrument.cpp|#include <QObject>|fail'
  'scene/Builder.cpp|#include <GL/gl.h>|fail'
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  printf '#pragma once\n%s\n' "$line" >"$tree/$file"
  output=$(bash "$check" "$tree" 2>&1)
  status=$?
  if [[ "$expected" == pass && $status -ne 0 ]]; then
    echo "refused an allowed include: $file: $line"$'\n'"$output"
    failed=1
  elif [[ "$expected" == fail && ($status -eq 0 || "$output" != *"$file:2:"*) ]]; then
    echo "missed a forbidden include: $file: $line"$'\n'"$output"
    failed=1
  fi
done
exit $failed

#!/usr/bin/env bash
# Compares every folder's project includes (#include "folder/…") with the project's layers (the table
# below): dependencies point downward only, and the core has no Qt and no OpenGL. Prints each include
# that breaks the table and fails when there is one.
# Usage: check-includes.sh [repository root]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

find . \( -path './build*' -o -path './.git' \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 |
  xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' /dev/null |
  awk '
  BEGIN {
    # What each folder may include besides itself; platform/qt is a folder of its own here.
    allowed["platform"] = ""
    allowed["platform/qt"] = "platform"
    allowed["simulation"] = "platform"
    allowed["scene"] = "simulation platform"
    allowed["instrument"] = "scene simulation platform"
    allowed["render"] = "scene platform"
    allowed["viewport"] = "render instrument scene simulation platform"
    allowed["console"] = "viewport instrument scene simulation platform"
    allowed["app"] = "console viewport render instrument scene simulation platform platform/qt"
    allowed["bench"] = "app console viewport render instrument scene simulation platform platform/qt"
    allowed["fuzz"] = "instrument scene simulation platform"
    core = " platform simulation scene instrument "
    failures = 0
  }
  function folderOf(path, parts) {
    if (path ~ /^platform\/qt\//) return "platform/qt"
    split(path, parts, "/")
    return parts[1]
  }
  {
    # ./folder/file:line:text
    colon = index($0, ":"); path = substr($0, 3, colon - 3); rest = substr($0, colon + 1)
    colon = index(rest, ":"); number = substr(rest, 1, colon - 1); text = substr(rest, colon + 1)
    folder = folderOf(path); tested = 0
    if (folder == "tests") {
      # A folder'"'"'s tests may include what the folder may, the folder itself and the test support;
      # the desktop program'"'"'s tests also reach the Qt implementations of the platform.
      inner = substr(path, 7)
      if (inner !~ /\//) next
      folder = folderOf(inner); tested = 1
    }
    if (!(folder in allowed)) next
    permitted = " " folder " " allowed[folder] " "
    if (tested) permitted = permitted "tests " (index(core, " " folder " ") ? "" : "platform/qt ")
    if (match(text, /"[^"]*"/)) {
      included = substr(text, RSTART + 1, RLENGTH - 2)
      if (included !~ /\//) next
      target = folderOf(included)
      if (!index(permitted, " " target " ")) {
        print path ":" number ": " folder " may not include \"" included "\""
        failures++
      }
    } else if (index(core, " " folder " ") && match(text, /<(Q[A-Za-z]*|GL\/[^>]*|GLES[^>]*|epoxy\/[^>]*)>/)) {
      print path ":" number ": the core may not include " substr(text, RSTART, RLENGTH)
      failures++
    }
  }
  END {
    if (failures > 0) { print failures " include(s) break the layers"; exit 1 }
  }'

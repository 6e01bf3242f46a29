#!/usr/bin/env bash
# Undoes `cmake --install` of a build folder: removes the files it installed (its install_manifest.txt),
# brings the file-type and menu databases of the prefix up to date without them (a database that then
# describes nothing is removed), and removes the folders the install made once they are empty. Folders
# that were there before stay. Argument: the build folder.
set -euo pipefail
build=${1:?"usage: uninstall.sh BUILD-FOLDER"}
manifest="$build/install_manifest.txt"
folders="$build/install_folders.txt"
if [ ! -f "$manifest" ]; then
  echo "$manifest is missing: nothing was installed from $build, or it was removed already." >&2
  exit 1
fi
entry=$(grep -m1 '/applications/vantorel\.desktop$' "$manifest" || true)
if [ -z "$entry" ]; then
  echo "$manifest does not list the menu entry: it is not an install of this program." >&2
  exit 1
fi
data=$(dirname "$(dirname "$entry")")

while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] && rm -f -- "$file"
done <"$manifest"

# Both databases are generated from the entries beside them.
mime="$data/mime"
if [ -d "$mime" ]; then
  if [ -n "$(find "$mime/packages" -maxdepth 1 -name '*.xml' 2>/dev/null)" ]; then
    if command -v update-mime-database >/dev/null; then update-mime-database "$mime"; fi
  else
    find "$mime" -mindepth 1 -maxdepth 1 ! -name packages -exec rm -rf {} +
  fi
fi
applications="$data/applications"
if [ -d "$applications" ]; then
  if [ -n "$(find "$applications" -name '*.desktop' 2>/dev/null)" ]; then
    if command -v update-desktop-database >/dev/null; then update-desktop-database "$applications"; fi
  else
    rm -f "$applications/mimeinfo.cache"
  fi
fi

# The deepest first, so that a folder's own folders are gone before it.
if [ -f "$folders" ]; then
  awk '{ print length($0) "\t" $0 }' "$folders" | sort -rn | cut -f2- | while IFS= read -r folder; do
    rmdir -- "$folder" 2>/dev/null || true
  done
  rm -f "$folders"
fi
rm -f "$manifest"

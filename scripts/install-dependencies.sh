#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing, packaging and running Brisquell Vantorel
# need. Quiet, and only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev file
  libglm-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  qt6-base-dev libqt6opengl6-dev libqt6svg6 libgl-dev libgl1-mesa-dri libglx-mesa0
  shared-mime-info desktop-file-utils hicolor-icon-theme
  xvfb xauth
  fonts-manrope fonts-inter fonts-jetbrains-mono fonts-material-design-icons-iconfont
)

# One question to dpkg for all of them; packages it has never heard of are missing too.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ { print $1 }' || true)
missing=()
for package in "${packages[@]}"; do
  if ! grep -qx -- "$package" <<<"$installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Installing them needs root, and there is no sudo here. As root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    echo "then run this command again." >&2
    exit 1
  fi
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Brisquell Vantorel need.
# Quiet, and only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libglm-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libsimdjson-dev
  qt6-base-dev libqt6opengl6-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  xvfb xauth
  fonts-manrope fonts-inter fonts-jetbrains-mono fonts-material-design-icons-iconfont
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

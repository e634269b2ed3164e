#!/usr/bin/env bash
# Installs the Debian packages this project builds and tests with.
# Idempotent: packages already present are skipped, and the package
# lists are refreshed only when something is missing.
set -euo pipefail

# Everything a build or a test uses is named here, even what a fresh
# machine may already have.
packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev libgtest-dev
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libqt5serialport5-dev
  # Qt's offscreen platform and ICO image plug-ins, which the tests load
  libqt5gui5
  libboost-dev libboost-thread-dev libboost-system-dev
  libudev-dev
  # windres, to compile the Windows icon resource in the tests
  binutils-mingw-w64-x86-64
  # The fonts the window's texts are measured in under the offscreen
  # platform: fontconfig stands Liberation Serif in for the form's
  # Times New Roman, and DejaVu serves the rest.
  fontconfig fonts-liberation fonts-dejavu-core
  # The tests run in a fixed time zone
  tzdata
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages Henstorm needs to build, test and play.
# Does nothing when they are all present; uses sudo when not run as root.
#
#   scripts/install-deps.sh          # what the desktop game and its tests need
#   scripts/install-deps.sh --web    # and the browser build and its test: emscripten, the tools
#                                    # that build its libraries from Debian's sources, the font
#                                    # cutter, wasm-opt, the compressors, Chromium
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev libsdl2-gfx-dev
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libpqxx-dev libssl-dev postgresql
  fonts-wqy-microhei fonts-quicksand
  xvfb xauth
  openbox xdotool
  clang libclang-rt-14-dev llvm
)
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten dpkg-dev tcl python3 python3-fonttools binaryen zopfli brotli chromium chromium-driver)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

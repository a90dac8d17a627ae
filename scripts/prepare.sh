#!/usr/bin/env bash
# Shared by ./run and ./test: installs the Debian packages that are missing, then configures and builds
# the project (Release) into build/ and assembles the program folder build/dist/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins libgl-dev libsqlite3-dev
  libminizip-dev
  python3 python3-xlrd python3-openpyxl
  xvfb xauth x11-utils xdotool fonts-wqy-zenhei
  qt6-translations-l10n ccache clang-format
  dbus-daemon dpkg-dev desktop-file-utils appstream lintian
  postgresql-15 libqt6sql6-psql
  qt6-charts-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# NELVO_WERROR=ON (set by ./test) makes every warning an error; unset, the configured choice stays.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${NELVO_WERROR:+-DNELVO_WERROR=$NELVO_WERROR}
cmake --build build -j2

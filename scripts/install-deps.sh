#!/usr/bin/env bash
# Installs every Debian package and npm module the build and the tests need.
# Idempotent: packages already present are skipped, npm ci runs only when the lock changed.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  libgl-dev
  libx11-dev libxi-dev libxtst-dev libicu-dev x11-xkb-utils
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libbrotli-dev libsodium-dev
  clang lld libclang-rt-14-dev clang-format
  emscripten python3
  xvfb xdotool xauth x11-utils
  minisign
  chromium
  nodejs
  fonts-dejavu-core
  librsvg2-bin icnsutils icoutils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # Root installs directly; another user through sudo when it is there, else
  # gets the one command to run.
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing. Install them as root, then run make again:" >&2
      echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo DEBIAN_FRONTEND=noninteractive)
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file, or a patch that npm ci applies to a package, is newer than what
# was installed.
if [ -f package-lock.json ]; then
  stamp=node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ] || [ -n "$(find patches -newer "$stamp" 2>/dev/null)" ]; then
    npm ci --no-audit --no-fund
    touch "$stamp"
  fi
fi

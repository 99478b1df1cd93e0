#!/usr/bin/env bash
# Installs every system and npm package the build and the tests need.
# Idempotent: packages that are already present are skipped.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

apt_packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3 nlohmann-json3-dev libargon2-dev argon2 libssl-dev
  libcurl4-openssl-dev libqrencode-dev libhowardhinnant-date-dev tzdata
  libspdlog-dev libfmt-dev libxlsxwriter-dev libbrotli-dev brotli libtomlplusplus-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libasio-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth dbus-daemon imagemagick librsvg2-bin zbar-tools
  ccache webkit2gtk-driver poppler-utils libreoffice-calc curl jq
  fonts-noto-color-emoji
  clang-14 libclang-rt-14-dev lld-14
  # clang's -fuse-ld=lld runs ld.lld from the PATH, which lld-14 alone names ld.lld-14
  lld
)
missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f "$here/frontend/package-lock.json" ]; then
  if [ ! -d "$here/frontend/node_modules" ] || [ "$here/frontend/package-lock.json" -nt "$here/frontend/node_modules/.package-lock.json" ]; then
    (cd "$here/frontend" && npm ci --no-audit --no-fund)
  fi
fi

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (skips when present).
set -euo pipefail
PKGS="cmake ninja-build g++ pkg-config qt6-base-dev libcurl4-openssl-dev libzip-dev zlib1g-dev
      libgtest-dev python3-pyftpdlib unzip zip socat lrzsz python3-xlrd xvfb xdg-utils
      qt6-translations-l10n openbox xdotool libx11-dev libxcb1-dev clang-format strace"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

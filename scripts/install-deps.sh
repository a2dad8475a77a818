#!/usr/bin/env bash
# Installs the Debian 12 packages Pictra builds, runs and tests with; only what is missing.
# Usage: scripts/install-deps.sh [run|test]   (default: test, which is a superset of run)
set -euo pipefail

run_pkgs=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libwebp-dev
  libheif-dev libavif-dev libjxl-dev liblcms2-dev libacl1-dev libattr1-dev libseccomp-dev
  qt6-base-dev qt6-wayland libgl-dev libxkbcommon-dev shared-mime-info fonts-dejavu-core
  librsvg2-bin gettext qt6-translations-l10n libxcb1-dev
)
test_pkgs=(
  clang clang-format clang-tidy libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
  imagemagick libjpeg-turbo-progs libvips-tools libheif-examples libavif-bin libjxl-tools feh
  xvfb openbox xdotool xclip attr x11-utils libxcb1-dev
  sway grim wtype wl-clipboard jq libwayland-dev util-linux
  dpkg-dev desktop-file-utils appstream groff-base lintian xdg-utils libfile-mimeinfo-perl
  cups printer-driver-cups-pdf ghostscript poppler-utils
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  eog
)

pkgs=("${run_pkgs[@]}")
[ "${1:-test}" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"

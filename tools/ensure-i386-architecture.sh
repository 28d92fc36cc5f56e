#!/usr/bin/env bash
# Adds Debian's i386 architecture, which wine32 (Wine for 32-bit Windows programs) comes from:
# with dpkg when root, else says how.
set -euo pipefail
dpkg --print-foreign-architectures | grep -qx i386 && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "adding the i386 architecture for wine32"
  dpkg --add-architecture i386
  apt-get update -qq
else
  echo "wine32 needs the i386 architecture; add it with:" >&2
  echo "  sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
  exit 1
fi

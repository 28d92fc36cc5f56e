#!/usr/bin/env bash
# Adds Debian's i386 architecture, which wine32 (Wine for 32-bit Windows programs) comes from:
# when root, else says how, as for any missing package.
exec "$(dirname "$0")/ensure-packages.sh" --architecture i386

#!/usr/bin/env bash
# The Wine prefix the Windows tests copy, made once for the test run (Wine's first start in a
# prefix is its slow one), its Windows version win95. Without Wine it makes nothing, and the
# tests skip.
set -euo pipefail
prefix=$1
command -v wine >/dev/null || { echo "no wine: no prefix made"; exit 0; }
rm -rf "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko to offer, no menu entries or file types to make on this machine.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot --init </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine' /v Version /d win95 /f </dev/null >/dev/null 2>&1
wineserver -w
[ -f "$prefix/system.reg" ] || { echo "wineboot made no prefix in $prefix"; exit 1; }
echo "Wine prefix made in $prefix ($(wine --version))"

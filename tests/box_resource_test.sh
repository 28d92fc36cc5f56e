#!/usr/bin/env bash
# box_resource_test.sh rc|desktop|manual ROOT OUT [MANUAL]: the installed resource files, checked
# by the tools made for them. Exits 77 (skipped) when the tool is not installed.
set -euo pipefail
what=$1 root=$2 out=$3
resources=$root/resources

need() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; exit 77; }; }

case $what in
  rc)  # a Windows resource compiler takes the script and both icons
    need x86_64-w64-mingw32-windres
    need cpp
    (cd "$resources" &&
      x86_64-w64-mingw32-windres --preprocessor=cpp tolverin.rc -O coff -o "$out/tolverin.res.o")
    compiled=$(x86_64-w64-mingw32-windres -i "$out/tolverin.res.o" -O rc)
    for name in ICON_1 ICON_2; do
      grep -q "\"$name\" 14 /\* RT_GROUP_ICON" <<<"$compiled" || { echo "$name is not an icon"; exit 1; }
    done
    ;;
  desktop)
    need desktop-file-validate
    desktop-file-validate "$resources/tolverin.desktop"
    ;;
  manual)  # the page the build makes, clean under groff's warnings, naming every setting the
           # host reads
    need groff
    manual=$4
    warnings=$(groff -man -ww -z "$manual" 2>&1)
    [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
    status=0
    for setting in $(grep -rhoE '"TOLVERIN_[A-Z_0-9]+"' "$root/host" | tr -d '"' | sort -u); do
      grep -q "^\.B $setting\$" "$manual" || { echo "tolverin.1 lacks $setting"; status=1; }
    done
    exit $status
    ;;
  *) echo "unknown check: $what"; exit 2 ;;
esac

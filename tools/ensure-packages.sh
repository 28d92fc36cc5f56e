#!/usr/bin/env bash
# ensure-packages.sh [--architecture ARCH] PACKAGE...: installs the Debian packages given that
# are missing, adding the foreign architecture first when it is named and missing (wine32 comes
# from i386): with dpkg and apt-get when root, one line saying what, apt's own lines in a log
# (PACKAGES_LOG, else a temporary file) shown when it fails; when not root, prints the one
# command that does all of it, with su, and with sudo where there is sudo.
set -euo pipefail
architecture=
if [ "${1:-}" = --architecture ]; then
  dpkg --print-foreign-architectures | grep -qx "$2" || architecture=$2
  shift 2
fi
missing=()
for package in "$@"; do
  [[ " ${missing[*]} " == *" $package "* ]] && continue  # named twice by the lists it joins
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && [ -z "$architecture" ] && exit 0
steps=()
[ -n "$architecture" ] && steps+=("dpkg --add-architecture $architecture")
steps+=("apt-get update")
[ ${#missing[@]} -gt 0 ] && steps+=("apt-get install -y --no-install-recommends ${missing[*]}")
install=$(printf '%s && ' "${steps[@]}")
install=${install% && }
if [ "$(id -u)" -ne 0 ]; then
  [ ${#missing[@]} -gt 0 ] && echo "missing packages: ${missing[*]}" >&2
  [ -n "$architecture" ] && echo "missing architecture: $architecture" >&2
  echo "install them as root, then run make again:" >&2
  command -v sudo >/dev/null && echo "  sudo sh -c '$install'" >&2
  echo "  su -c '$install'" >&2
  exit 1
fi
log=${PACKAGES_LOG:-$(mktemp -t tolverin-packages.XXXXXX.log)}
mkdir -p "$(dirname "$log")"
what=${missing[*]:+${#missing[@]} packages: ${missing[*]}}
[ -n "$architecture" ] && what="the $architecture architecture${what:+, then $what}"
echo "installing $what (apt-get's lines go to $log)"
if ! { { [ -z "$architecture" ] || dpkg --add-architecture "$architecture"; } && apt-get update &&
       { [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive apt-get install -y \
           --no-install-recommends "${missing[@]}"; }; } >"$log" 2>&1 </dev/null; then
  tail -n 40 "$log" >&2
  echo "installing packages failed: apt-get's lines are in $log" >&2
  exit 1
fi

#!/usr/bin/env bash
# Installs the Debian packages given that are missing: with apt-get when root, one line saying
# what, apt's own lines in a log (PACKAGES_LOG, else a temporary file) shown when it fails; when
# not root, prints the command that installs them, with sudo where there is sudo and with su.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
install="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}" >&2
  echo "install them as root, then run make again:" >&2
  command -v sudo >/dev/null && echo "  sudo sh -c '$install'" >&2
  echo "  su -c '$install'" >&2
  exit 1
fi
log=${PACKAGES_LOG:-$(mktemp -t tolverin-packages.XXXXXX.log)}
mkdir -p "$(dirname "$log")"
echo "installing ${#missing[@]} packages: ${missing[*]} (apt-get's lines go to $log)"
if ! { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y \
       --no-install-recommends "${missing[@]}"; } >"$log" 2>&1 </dev/null; then
  tail -n 40 "$log" >&2
  echo "installing packages failed: apt-get's lines are in $log" >&2
  exit 1
fi

#!/usr/bin/env bash
# install.sh install|uninstall BUILD PREFIX [DESTDIR]: cmake --install of the tree BUILD under
# PREFIX (staged in DESTDIR), which lists what it wrote in BUILD/install_manifest.txt; or the
# removal of every file that list names, and of the program's own folders left empty. Where
# this user may not write, it says what to run instead and changes nothing.
set -euo pipefail
action=$1 build=$2 prefix=$3 destdir=${4:-}
manifest=$build/install_manifest.txt
# PREFIX=~/.local as a shell that does not expand ~ after = passes it.
[[ $prefix == "~/"* ]] && prefix=$HOME/${prefix#"~/"}

# The nearest folder of the path that exists: what a new file there needs to be writable.
existing() {
  local path=$1
  until [ -e "$path" ]; do path=$(dirname "$path"); done
  echo "$path"
}

# not_writable PATH...: the first path this user may not change, if any.
not_writable() {
  local path
  for path in "$@"; do
    [ -w "$(existing "$(dirname "$path")")" ] || { echo "$path"; return; }
  done
}

refuse() {  # refuse PATH COMMAND: what to run instead
  echo "make $action: $1 is not writable by $(id -un)." >&2
  echo "  Run it as root:     su -c '$2'" >&2
  command -v sudo >/dev/null && echo "               or:     sudo $2" >&2
  [ "$action" = install ] && echo "  Or under your home: make install PREFIX=~/.local" >&2
  exit 1
}

case $action in
  install)
    target=$destdir$prefix
    closed=$(not_writable "$target/bin/tolverin")
    [ -z "$closed" ] ||
      refuse "$(existing "$target")" "cmake --install $build --prefix $prefix"
    DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$build/install.log" 2>&1 ||
      { cat "$build/install.log" >&2; exit 1; }
    grep -v '^-- Up-to-date' "$build/install.log" || true
    # CMake lists the files without DESTDIR: the list says where they were written.
    awk -v destdir="$destdir" '{ print destdir $0 }' "$manifest" >"$manifest.new"
    mv "$manifest.new" "$manifest"
    echo "make install: what it wrote is listed in $manifest; make uninstall removes it"
    ;;
  uninstall)
    [ -f "$manifest" ] || {
      echo "make uninstall: $manifest is missing: no install from $build is known" >&2
      exit 1
    }
    mapfile -t files <"$manifest"
    closed=$(not_writable "${files[@]}")
    [ -z "$closed" ] || refuse "$(dirname "$closed")" "make uninstall"
    for file in "${files[@]}"; do
      rm -f "$file" && echo "removed $file"
      folder=$(dirname "$file")
      # Only the program's own folders go, once empty: bin, man1 and the rest stay.
      [ "$(basename "$folder")" = tolverin ] && rmdir "$folder" 2>/dev/null || true
    done
    rm -f "$manifest"
    ;;
  *) echo "install.sh: install or uninstall, not $action" >&2; exit 2 ;;
esac

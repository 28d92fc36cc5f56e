#!/usr/bin/env bash
# install.sh install|uninstall BUILD PREFIX [DESTDIR]: cmake --install of the tree BUILD under
# PREFIX (staged in DESTDIR), which lists what it wrote in BUILD/install_manifest.txt, and the
# folders it created in BUILD/install_folders.txt; or the removal of every file the first list
# names, and of each folder of the second that is empty then. Where this user may not write, it
# says what to run instead and changes nothing.
set -euo pipefail
action=$1 build=$2 prefix=$3 destdir=${4:-}
manifest=$build/install_manifest.txt
folder_list=$build/install_folders.txt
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
    # The folders this install creates: those of a trial install in a scratch folder that are
    # not there yet, with each missing folder above them (DESTDIR's too). Those of an install
    # before it that was not undone are kept.
    trial=$(mktemp -d)
    DESTDIR=$trial cmake --install "$build" --prefix "$prefix" >/dev/null 2>&1 || true
    created=$(cd "$trial" && find . -mindepth 1 -type d | sed 's|^\.||' |
      while read -r folder; do
        path=$destdir$folder
        until [ -e "$path" ]; do echo "$path"; path=$(dirname "$path"); done
      done)
    rm -rf "$trial"
    earlier=$([ -f "$manifest" ] && cat "$folder_list" 2>/dev/null || true)
    DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >"$build/install.log" 2>&1 ||
      { cat "$build/install.log" >&2; exit 1; }
    # The folders in a folder come before it, so that each is empty by the time its turn comes.
    printf '%s\n' "$earlier" "$created" | sed '/^$/d' | sort -u -r >"$folder_list"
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
    folders=()
    [ ! -f "$folder_list" ] || mapfile -t folders <"$folder_list"
    closed=$(not_writable "${files[@]}" "${folders[@]}")
    [ -z "$closed" ] || refuse "$(dirname "$closed")" "make uninstall"
    for file in "${files[@]}"; do
      rm -f "$file" && echo "removed $file"
    done
    # Only folders the install created go, and only empty: what stands in one now stays.
    for folder in "${folders[@]}"; do
      rmdir "$folder" 2>/dev/null && echo "removed $folder/" || true
    done
    rm -f "$manifest" "$folder_list"
    ;;
  *) echo "install.sh: install or uninstall, not $action" >&2; exit 2 ;;
esac

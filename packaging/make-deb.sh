#!/usr/bin/env bash
# make-deb.sh OUT [JOBS]: the Debian package of the program, in OUT, from a release tree of its
# own in OUT/tree configured for /usr, ncurses linked as a shared library as Debian wants: the
# manual page and the changelog compressed, the executable and the window module stripped, the
# dependencies read from the libraries they link (dpkg-shlibdeps), the control file made from
# packaging/debian (dpkg-gencontrol). The build's lines go to OUT/build.log; prints the
# package's path.
set -euo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
tree=$out/tree
{
  cmake -S "$here/.." -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTOLVERIN_STATIC_CURSES=OFF -DBUILD_TESTING=OFF &&
    cmake --build "$tree" -j "$jobs" --target tolverin tolverin_window_box tolverin_completion tolverin_manual
} >"$out/build.log" 2>&1 || { tail -n 40 "$out/build.log" >&2; echo "make-deb: the build failed" >&2; exit 1; }
work=$out/deb-work  # what dpkg-gencontrol and dpkg-shlibdeps expect: debian/ and the package
stage=$work/debian/tolverin
rm -rf "$work"
mkdir -p "$work/debian"
cp "$here/debian/control" "$here/debian/changelog" "$work/debian/"

DESTDIR=$stage cmake --install "$tree" >/dev/null
doc=$stage/usr/share/doc/tolverin
mkdir -p "$doc"
cp "$here/debian/copyright" "$doc/copyright"
gzip -9n -c "$here/debian/changelog" >"$doc/changelog.gz"
gzip -9nf "$stage/usr/share/man/man1/tolverin.1"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/tolverin"
mapfile -t objects < <(find "$stage" -type f \( -path '*/bin/*' -o -name '*.so' \))
strip --remove-section=.comment --remove-section=.note --strip-unneeded "${objects[@]}"

cd "$work"
mkdir -p "$stage/DEBIAN"  # how dpkg-shlibdeps knows the package a file is in
dpkg-shlibdeps -Tdebian/tolverin.substvars "${objects[@]#"$work"/}"
dpkg-gencontrol -ptolverin -Pdebian/tolverin -Tdebian/tolverin.substvars -Vmisc:Depends=
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/md5sums"
package=$out/tolverin_$(dpkg-parsechangelog -S Version)_$(dpkg --print-architecture).deb
dpkg-deb --root-owner-group --build "$stage" "$package" >/dev/null
echo "$package"

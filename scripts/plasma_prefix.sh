#!/usr/bin/env bash
# Unpacks Debian's plasma-workspace into a private prefix for the tray tests on KDE Plasma:
# its StatusNotifierWatcher (a kded5 module) and its system tray (run by plasmawindowed).
# Installing the package would upgrade core packages of the machine (util-linux, systemd),
# so it is only unpacked, never installed: nothing of the system changes. Quick when the
# prefix for the archive's current version is there already; safe to run again.
# The prefix lives in the tests' cache folder (QUORVIL_TEST_CACHE, by default
# ~/.cache/quorvil-test), shared by every checkout on the machine.
set -euo pipefail
parent=${QUORVIL_TEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvil-test}
package=plasma-workspace

candidate() { apt-cache policy "$package" 2>/dev/null | awk '/Candidate:/ && $2 != "(none)" {print $2}'; }
version=$(candidate)
if [ -z "$version" ]; then
  # No package lists (a fresh machine whose packages were all there): a prefix unpacked
  # before serves; otherwise the lists are fetched once.
  ls "$parent/$package"-*/.unpacked >/dev/null 2>&1 && exit 0
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  version=$(candidate)
  [ -n "$version" ] || { echo "plasma_prefix: apt knows no $package" >&2; exit 1; }
fi
# One folder per version: an archive that moves on gets a new prefix, the old one goes.
prefix="$parent/$package-${version//[:~+]/_}"
[ -f "$prefix/.unpacked" ] && exit 0

mkdir -p "$parent"
rm -rf "$parent/$package"-*
download=$(mktemp -d "$parent/download.XXXXXX")
trap 'rm -rf "$download"' EXIT
# apt's download helper runs as the _apt user where it can; it needs to write the folder.
chmod 777 "$download"
(cd "$download" && apt-get download -qq "$package=$version" >/dev/null 2>&1) || {
  echo "plasma_prefix: cannot download $package $version" >&2
  exit 1
}
mkdir -p "$prefix"
dpkg-deb -x "$download"/*.deb "$prefix"

# kded5 loads every autoloaded module it finds: its plugin folder holds the watcher alone,
# so the tests' kded5 starts nothing else of the workspace.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
mkdir -p "$prefix/kded/kf5/kded"
ln -s "$prefix/usr/lib/$multiarch/qt5/plugins/kf5/kded/statusnotifierwatcher.so" "$prefix/kded/kf5/kded/"
touch "$prefix/.unpacked"
echo "Unpacked $package $version into $prefix"

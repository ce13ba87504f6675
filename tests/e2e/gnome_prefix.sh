#!/usr/bin/env bash
# Unpacks GNOME 43 (gnome-shell, mutter, gnome-settings-daemon, the GNOME portal backend and
# the AppIndicator extension) into a folder of its own, for the end-to-end tests. Installing
# gnome-shell through apt would upgrade installed libraries (its gdk-pixbuf typelib wants a
# newer libgdk-pixbuf than the machine has), which a test machine must not do: the packages
# are downloaded and unpacked instead, and the tests run them from there. Prints the folder.
# Quick when done: the unpacked tree is kept, with the list of packages it was made from.
set -euo pipefail

CACHE=${QUORVIL_TEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvil-test}/gnome43
ROOT="$CACHE/root"
WANTED=(gnome-shell gnome-settings-daemon xdg-desktop-portal-gnome gnome-shell-extension-appindicator)

# What apt would install beyond what the machine has, without the upgrades of installed
# packages: the installed versions serve (the same sonames).
resolve() {
  apt-get install -s --no-install-recommends "${WANTED[@]}" 2>/dev/null |
    awk '/^Inst / && $3 !~ /^\[/ { print $2 "=" substr($3, 2) }' | sort
}

# The settings schemas of both, compiled together: GSETTINGS_SCHEMA_DIR names one folder.
compile_schemas() {
  rm -rf "$CACHE/schemas"
  mkdir -p "$CACHE/schemas"
  cp /usr/share/glib-2.0/schemas/*.xml "$ROOT/usr/share/glib-2.0/schemas/"*.xml "$CACHE/schemas/"
  cp /usr/share/glib-2.0/schemas/*.gschema.override "$CACHE/schemas/" 2>/dev/null || true
  glib-compile-schemas "$CACHE/schemas"
}

# Asking apt takes seconds: the answer only changes with the machine's packages or apt's lists.
if [ -d "$ROOT" ] && [ "$CACHE/packages" -nt /var/lib/dpkg/status ] && [ "$CACHE/packages" -nt /var/lib/apt/lists ]; then
  [ "$CACHE/schemas/gschemas.compiled" -nt /usr/share/glib-2.0/schemas ] || compile_schemas
  echo "$ROOT"; exit 0
fi

list=$(resolve)
[ -n "$list" ] || { echo "gnome_prefix: apt resolves no packages for ${WANTED[*]}" >&2; exit 1; }
if [ -f "$CACHE/packages" ] && [ "$(cat "$CACHE/packages")" = "$list" ] && [ -d "$ROOT" ]; then
  [ "$CACHE/schemas/gschemas.compiled" -nt /usr/share/glib-2.0/schemas ] || compile_schemas
  touch "$CACHE/packages"
  echo "$ROOT"; exit 0
fi

mkdir -p "$CACHE/debs"
# apt-get download writes into the current folder; as root its sandbox user cannot.
(cd "$CACHE/debs" && apt-get download -q=2 -o APT::Sandbox::User=root $list >&2)
rm -rf "$ROOT.new"
mkdir -p "$ROOT.new"
for entry in $list; do
  name=${entry%%=*} version=${entry#*=}
  deb=$(ls "$CACHE/debs/${name}_${version//:/%3a}_"*.deb)
  dpkg-deb -x "$deb" "$ROOT.new"
done
rm -rf "$ROOT"
mv "$ROOT.new" "$ROOT"
compile_schemas
printf '%s\n' "$list" >"$CACHE/packages"
echo "$ROOT"

# The Debian package builds, installs with dpkg, puts quorvil on PATH with its desktop entry
# and icons, and the installed program starts and quits.
source "$(dirname "$0")/lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "needs root to install a package: skipped"; exit 77; }
need_programs cpack dpkg
if dpkg-query -W quorvil >/dev/null 2>&1; then
  echo "a quorvil package is already installed on this machine: skipped"; exit 77
fi

build_dir=$(dirname "$QUORVIL")
(cd "$build_dir" && cpack -G DEB -B "$E2E_TMP/package" >"$E2E_TMP/cpack.log" 2>&1) \
  || { cat "$E2E_TMP/cpack.log"; fail "cpack failed"; }
deb=$(ls "$E2E_TMP"/package/quorvil_*.deb | head -n 1)
[ -f "$deb" ] || fail "no .deb made"
dpkg-deb -c "$deb" > "$E2E_TMP/contents"
for path in ./usr/bin/quorvil ./usr/libexec/quorvil/quorvil-window ./usr/share/applications/com.olmek.Quorvil.desktop \
            ./usr/share/icons/hicolor/scalable/apps/com.olmek.Quorvil.svg \
            ./usr/share/icons/hicolor/48x48/apps/com.olmek.Quorvil.png ./usr/share/doc/quorvil/README.md; do
  grep -q " $path\$" "$E2E_TMP/contents" || fail "package lacks $path"
done

remove_package() { dpkg -r quorvil >/dev/null 2>&1; }
trap 'remove_package; e2e_cleanup' EXIT
dpkg -i "$deb" >"$E2E_TMP/dpkg.log" 2>&1 || { cat "$E2E_TMP/dpkg.log"; fail "dpkg -i failed"; }
[ "$(command -v quorvil)" = /usr/bin/quorvil ] || fail "quorvil is not on PATH"
quorvil --version | grep -q '^Quorvil 1.01$' || fail "installed quorvil --version"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/com.olmek.Quorvil.desktop || fail "desktop entry"
fi

start_xvfb
make_home ''
QUORVIL=/usr/bin/quorvil start_quorvil
wait_for "[ -s '$XDG_DATA_HOME/.quorvil.db' ]" 10 || fail "the installed program did not start"
quorvil --quit || fail "--quit"
wait "$QUORVIL_PID"; status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with $status"
echo "e2e package: passed"

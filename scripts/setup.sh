#!/usr/bin/env bash
# Installs the Debian packages Quorvil needs to build, run and be tested. Quick and silent
# when everything is there already; safe to run again. --test-desktops also unpacks the
# desktops only the end-to-end tests run.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config dpkg-dev file
  qt6-base-dev qt6-svg-dev libqt6svg6
  libsqlite3-dev sqlite3 libtomlplusplus-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev libxtst-dev
  libxcb-xkb-dev libxkbcommon-x11-dev x11-xkb-utils xkb-data
  libcanberra-dev
  fonts-noto-color-emoji xdg-utils desktop-file-utils
  xvfb xdotool xterm xclip x11-utils x11-apps trayer fzf openbox libxcb-damage0-dev valgrind
  libncurses-dev tmux zsh fish strace
  clang libclang-rt-14-dev
  dbus python3-dbus python3-gi
  libwayland-dev libwayland-bin libxkbcommon-dev qt6-wayland sway foot wl-clipboard
  libglib2.0-bin gnome-settings-daemon-common
  syncthing
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 konsole waybar grim
  # Plasma's system tray as plasmawindowed runs it; plasma-workspace itself is only unpacked
  # (scripts/plasma_prefix.sh): installed, it would upgrade core packages.
  kded5 plasma-framework plasma-workspace-data qml-module-org-kde-kirigami2
  qml-module-org-kde-draganddrop qml-module-org-kde-kitemmodels
  dconf-service
)

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The desktops the end-to-end tests run that cannot be installed without upgrading the
# machine's packages: unpacked into a cache folder beside them, for the tests only (running
# Quorvil needs none of it). Quick once done.
[ "${1:-}" = --test-desktops ] || exit 0
gnome_prefix="$(dirname "$0")/../tests/e2e/gnome_prefix.sh"
if ! bash "$gnome_prefix" >/dev/null 2>&1; then
  $sudo apt-get update -qq  # apt's lists may be missing or out of date
  bash "$gnome_prefix" >/dev/null
fi
"$(dirname "$0")/plasma_prefix.sh"

#!/usr/bin/env bash
# Installs what building and testing Zinnetar needs on Debian 12 (run as root,
# or with sudo available), skipping what is already there, and makes the
# 32-bit Wine prefix the tests run in.
set -euo pipefail

packages=(
  cmake make g++ git
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  googletest libgtest-dev libbenchmark-dev
  wine wine32:i386 libpulse0:i386
  xvfb xdotool x11-apps x11-utils x11-xserver-utils imagemagick
  openbox wmctrl
  pulseaudio pulseaudio-utils sox
  pipewire pipewire-pulse wireplumber dbus
  python3 python3-pil python3-numpy fonts-dejavu-core
  procps psmisc
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

echo "setup: checking packages"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture (for 32-bit Wine)"
  as_root dpkg --add-architecture i386
  need_update=1
fi

# One query for all when every package is there (the usual case, and quick);
# else one per package, to name what is missing.
missing=()
if ! statuses=$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null) ||
   [ "$(grep -cx 'install ok installed' <<<"$statuses")" -ne ${#packages[@]} ] ||
   grep -qvx 'install ok installed' <<<"$statuses"; then
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages with apt: ${missing[*]}"
  as_root apt-get update
  as_root apt-get install -y --no-install-recommends "${missing[@]}"
elif [ "${need_update:-0}" = 1 ]; then
  as_root apt-get update
fi

# The Wine prefix lives beside the build, one per checkout, so runs in
# different folders never share one.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/tools/wine-env.sh"
log="$(dirname "$WINEPREFIX")/wineprefix-setup.log"
created=0
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating the 32-bit Wine prefix in $WINEPREFIX (about 15 s; Wine's output goes to $log)"
  mkdir -p "$WINEPREFIX"
  if ! { wineboot -i && wineserver -w; } >"$log" 2>&1 || [ ! -f "$WINEPREFIX/system.reg" ]; then
    cat "$log" >&2
    echo "setup: Wine could not create its prefix in $WINEPREFIX" >&2
    exit 1
  fi
  created=1
fi

# Drive Z: is the Linux root. Whenever a program lists the drives (the save
# dialog does), Wine opens the disk device the root is mounted from, to read
# a volume label from it; nobody but the superuser on a bare machine may read
# that, so Wine prints "Read access denied for device ... FS volume label and
# serial are not available" for every dialog. With the drive's device set to
# the root folder itself, which cannot be opened as a device, Wine goes
# straight to what it does after that refusal (label and serial from the
# drive's own files), with the same answers and without the message.
if [ ! -L "$WINEPREFIX/dosdevices/z::" ]; then
  echo "setup: configuring the Wine prefix: no device read behind drive Z:"
  ln -sfn / "$WINEPREFIX/dosdevices/z::"
fi
if [ "$created" = 1 ]; then
  echo "setup: configuring the Wine prefix: no crash dialog"
  if ! { wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
         wineserver -w; } >>"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: Wine could not be configured in $WINEPREFIX" >&2
    exit 1
  fi
fi

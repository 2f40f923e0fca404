#!/usr/bin/env bash
# The desktop entry and the AppStream metadata validate; the Debian package made from the build
# holds the executable, the desktop entry, the icon and the metadata (and not the simulator),
# and the executable unpacked from it starts.
set -euo pipefail
build="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

desktop-file-validate "$src/packaging/linux/com.ostreva.BmsMonitor.desktop"
appstreamcli validate --no-net "$src/packaging/linux/com.ostreva.BmsMonitor.metainfo.xml"

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/out/*.deb)"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'
dpkg -x "$deb" "$work/root"

for f in usr/bin/Ostreva-BMS usr/bin/ostreva-webview \
         usr/share/applications/com.ostreva.BmsMonitor.desktop \
         usr/share/icons/hicolor/scalable/apps/com.ostreva.BmsMonitor.svg \
         usr/share/metainfo/com.ostreva.BmsMonitor.metainfo.xml; do
  [ -e "$work/root/$f" ] || { echo "missing in the package: $f"; exit 1; }
done
# The history chart's plug-in, where the executable looks for it.
[ -n "$(find "$work/root/usr/lib" -path '*/ostreva-bms/libostreva_history_chart.so' 2>/dev/null)" ] ||
  { echo "missing in the package: the history chart plug-in"; exit 1; }
if dpkg-deb --contents "$deb" | grep -q 'ostreva-sim'; then
  echo "the simulator is in the package"; exit 1
fi
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || { echo "Depends lacks the Qt libraries"; exit 1; }

# Started offscreen in an empty home, the unpacked program runs until it is stopped.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
set +e
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
  timeout 4 "$work/root/usr/bin/Ostreva-BMS" >"$work/app.log" 2>&1
status=$?
set -e
if [ "$status" -ne 124 ]; then
  echo "the unpacked program ended with status $status:"; cat "$work/app.log"; exit 1
fi
grep -q "INITSTATE CALLED" "$work/app.log" || { echo "the unpacked program did not start:"; cat "$work/app.log"; exit 1; }
echo "package ok: $(basename "$deb")"

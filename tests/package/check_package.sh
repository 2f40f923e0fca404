#!/usr/bin/env bash
# The desktop entry and the AppStream metadata validate; the Debian package made from the build
# holds the executable, the desktop entry, the icon, the metadata, the manual page, the
# copyright notice and the changelog (and not the simulator); lintian finds no error in it
# (its warnings are listed); and the executable unpacked from it starts.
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

doc=usr/share/doc/ostreva-bms-monitor
for f in usr/bin/Ostreva-BMS \
         usr/share/applications/com.ostreva.BmsMonitor.desktop \
         usr/share/icons/hicolor/scalable/apps/com.ostreva.BmsMonitor.svg \
         usr/share/metainfo/com.ostreva.BmsMonitor.metainfo.xml \
         usr/share/man/man1/Ostreva-BMS.1.gz "$doc/copyright" "$doc/changelog.Debian.gz"; do
  [ -e "$work/root/$f" ] || { echo "missing in the package: $f"; exit 1; }
done
# The history chart's plug-in and the web view helper, where the executable looks for them.
for f in libostreva_history_chart.so ostreva-webview; do
  [ -n "$(find "$work/root/usr/lib" -path "*/ostreva-bms/$f" 2>/dev/null)" ] ||
    { echo "missing in the package: $f"; exit 1; }
done
[ "$(ls "$work/root/usr/bin")" = "Ostreva-BMS" ] || { echo "more than the program in /usr/bin:"; ls "$work/root/usr/bin"; exit 1; }
# The manual page says what the program takes and where its files live.
man_text="$(zcat "$work/root/usr/share/man/man1/Ostreva-BMS.1.gz")"
for w in "takes no options" preferences.json history.sqlite autostart/com.ostreva.BmsMonitor.desktop; do
  grep -qF -- "$w" <<<"$man_text" || { echo "the manual page does not mention: $w"; exit 1; }
done
# The copyright file credits the Apache-2.0 code the About panel names, machine-readably.
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$work/root/$doc/copyright" &&
  grep -q '^License: Apache-2.0' "$work/root/$doc/copyright" && grep -q 'esphome-jk-bms' "$work/root/$doc/copyright" ||
  { echo "the copyright file lacks the format, the licence or the credit"; exit 1; }

# lintian: errors fail, warnings are listed.
command -v lintian >/dev/null || { echo "lintian is missing (scripts/setup installs it)"; exit 1; }
set +e
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
set -e
grep -E '^[EW]: ' "$work/lintian.log" || true
if [ "$lintian_status" -ne 0 ]; then
  echo "lintian reports errors (status $lintian_status):"; cat "$work/lintian.log"; exit 1
fi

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

#!/usr/bin/env bash
# Starts the real program with the stand-in server on a virtual X display and the accessibility
# bus, and reads its window through AT-SPI (read_tree.py) as a screen reader does.
# usage: atspi_check.sh <build dir> [--dump]
set -euo pipefail
build="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

port=$((20000 + RANDOM % 20000))
"$build/sim/ostreva-sim" --port "$port" >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
prefs="$XDG_CONFIG_HOME/Ostreva/Ostreva-BMS/preferences.json"
mkdir -p "$(dirname "$prefs")" "$HOME"
cat >"$prefs" <<JSON
{
  "battery_configs": "[{\"id\":\"a11y-1\",\"uniqueCode\":\"OSV1001\",\"batteryId\":\"Garage\",\"isSaved\":true,\"connectionMethod\":0,\"dnsUrl\":\"\",\"dnsSaved\":false},{\"id\":\"a11y-2\",\"uniqueCode\":\"OSV1002\",\"batteryId\":\"Shed\",\"isSaved\":true,\"connectionMethod\":0,\"dnsUrl\":\"\",\"dnsSaved\":false}]",
  "baseUrl": "http://127.0.0.1:$port"
}
JSON

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
for _ in $(seq 1 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
# The registry the reader asks for the desktop's programs.
if [ -x /usr/libexec/at-spi2-registryd ]; then
  /usr/libexec/at-spi2-registryd --use-gnome-session=false >/dev/null 2>&1 &
  pids+=($!)
fi

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build/src/app/Ostreva-BMS" >"$work/app.log" 2>&1 &
pids+=($!)
if ! /usr/bin/python3 "$here/read_tree.py" "$@"; then
  echo "--- program log (last lines)"
  tail -20 "$work/app.log"
  exit 1
fi

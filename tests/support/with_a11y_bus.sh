#!/bin/sh
# Runs a command with the accessibility bus started on the current session bus, as a desktop
# with a screen reader has it, and Qt's bridge to it switched on. The bus goes away afterwards.
# usage: with_a11y_bus.sh command [args...]
launcher=/usr/libexec/at-spi-bus-launcher
if [ ! -x "$launcher" ]; then
    echo "at-spi-bus-launcher not installed (at-spi2-core)" >&2
    exit 1
fi
"$launcher" --launch-immediately &
bus_pid=$!
trap 'kill "$bus_pid" 2>/dev/null; wait "$bus_pid" 2>/dev/null' EXIT INT TERM
# The bus launcher claims org.a11y.Bus on the session bus; wait until it answers.
i=0
while [ $i -lt 50 ]; do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; then
        break
    fi
    i=$((i + 1))
    sleep 0.1
done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"

#pragma once

#include "core/json.h"
#include "core/sensor_map.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ostreva {

// What the tray icon shows after a polling cycle: the combined state of charge of the System
// Overview's batteries (all batteries when no overview selection is stored), whether they charge,
// and one tooltip line per battery.
struct TrayStatus {
    bool anyConnected = false; // false: the application icon is shown instead of a glyph
    double soc = 0;            // 0–100
    bool charging = false;     // the combined current is positive
    QString tooltip;
    QStringList batteryNames; // one per configuration, for the menu

    // Below the 20 % reserve: the glyph is drawn red.
    bool belowReserve() const { return anyConnected && soc < 20.0; }

    // `configs` are the stored configurations; `connected` and `readings` the per-battery lists
    // index-aligned with them; `selectedIds` the stored overview selection. `staleAges`, also
    // index-aligned: how old each battery's reading is when it counts as stale (none while it is
    // fresh); its tooltip line then says so.
    static TrayStatus calculate(const std::vector<Json>& configs, const QStringList& selectedIds,
                                const std::vector<bool>& connected, const std::vector<SensorMap>& readings,
                                const QString& gridVoltage,
                                const std::vector<std::optional<qint64>>& staleAges = {});

    // "charging" above +0.1 A, "discharging" below −0.1 A, "idle" between.
    static QString direction(double current);
};

} // namespace ostreva

#pragma once

#include "core/config_entry_copy.h"

#include <QString>

#include <optional>

namespace ostreva {

// What the firmware upgrade screen is opened with.
struct UpgradeRequest {
    QString deviceIp;
    QString firmwareVersion;
    QString firmwareFile;
    // Empty when the upgrade screen should let the user pick the battery.
    QString uniqueCode;
    bool lockedToBattery = true;
};

// The arguments a named route is opened with; each route reads the fields it needs.
struct RouteArgs {
    // Position of the battery in the stored configuration list.
    int position = -1;
    // The battery's stored configuration entry.
    ConfigEntryCopy batteryConfig;
    QString uniqueCode;
    UpgradeRequest upgrade;
    // The grid voltage text the detail screen loaded (the statistics page).
    QString gridVoltage;
    // The battery's set capacity in Ah as last read, when it reported one (the health screen).
    std::optional<double> capacityAh;
};

} // namespace ostreva

// The route names. A screen opens another only by one of these; a route whose screen does not
// exist yet is absent from the navigator, and the buttons that would open it stay hidden.
namespace ostreva::route {
inline const QString home = QStringLiteral("/");
inline const QString settings = QStringLiteral("/settings");
inline const QString detail = QStringLiteral("/detail");
inline const QString parameters = QStringLiteral("/parameters");
inline const QString history = QStringLiteral("/history");
inline const QString statistics = QStringLiteral("/statistics");
inline const QString health = QStringLiteral("/health");
inline const QString alerts = QStringLiteral("/alerts");
inline const QString upgrade = QStringLiteral("/upgrade");
inline const QString wifi = QStringLiteral("/wifi");
inline const QString businessPortal = QStringLiteral("/business");
} // namespace ostreva::route

#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The addresses of the embedded web pages: the statistics dashboard of one battery, which also
// tells the dashboard the user's other batteries, their names and the grid voltage, and the
// address a web page actually loads. Pure rules; the log lines are returned to the caller.
namespace ostreva::statisticsaddress {

// A query key or value as a form encodes it: letters, digits and "-", ".", "_", "~" stay, a space
// becomes "+", every other character is percent-encoded from its UTF-8 bytes.
QString encodeComponent(const QString& text);

struct LogLine {
    enum class Level { info, warning, debug };
    Level level;
    QString text;
};

struct Built {
    QString url;
    QString deviceId;
    QStringList myDevices;    // codes in list order, a repeated code listed again
    Json names;               // code → display name, in the order the codes were first met
    std::vector<LogLine> log; // "[Stats] …" and "⚠️ …" lines, in order
};

// `_openStatistics`: the dashboard address under `origin` (scheme and host, no trailing "/") for
// the battery `batteryConfig`, with the stored battery list as text (none: nothing stored) and
// the grid voltage text as loaded by the detail screen.
Built build(const QString& origin, const Json& batteryConfig, const std::optional<QString>& storedConfigs,
            const QString& gridVoltage);

// `_finalUrl`: the address unchanged when its query already has the key "from"; otherwise the
// existing parameters encoded again, then "from=app".
QString finalUrl(const QString& address);

} // namespace ostreva::statisticsaddress

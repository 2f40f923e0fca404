#pragma once

#include "core/battery_config.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "core/log.h"
#include "core/reading_rules.h"
#include "core/sensor_map.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The rules for reaching a battery's readings and turning a reply into a SensorMap. No I/O:
// apart from reading the clock (refreshStamp without an argument) and the log lines named with
// each rule, these are pure functions. The fleet poller uses them with their defaults; the
// other readers pass their own options.
namespace ostreva::TelemetryClient {

// Milliseconds since the epoch, sent as the query value "refresh".
qint64 refreshStamp();
qint64 refreshStamp(const QDateTime& now);

// baseUrl + "/data.php?token=…&unique_code=…&refresh=…", or none when the code or the base
// address is empty. The token comes from the build settings held by `endpoints`.
std::optional<QString> directServerUrl(const Endpoints& endpoints, const QString& baseUrl,
                                       const QString& uniqueCode, qint64 stamp);

// The module telemetry address (port 7000, path "/data"), or none when the address text is
// empty. With stripDataSuffix (the fleet poller) a "/data" ending of the text is removed first.
std::optional<QString> moduleUrl(const QString& address, qint64 stamp, bool stripDataSuffix);

// Every whole word "nan", in any letter case, replaced by "0".
QString replaceNanWords(const QString& body);

// The keys of the reading unwrapped from `body` whose value was a "nan" word (and so reads as 0
// after cleaning): no real reading. Empty when the body holds no such word.
QSet<QString> nanKeys(const QString& body, ConnectionMethod method, const QString& code);

// The cleaned (unless replaceNan is false) and decoded JSON value of a reply body; none when
// the text is not JSON, with the parser's message in *error.
std::optional<Json> decodePayload(const QString& body, QString* error = nullptr, bool replaceNan = true);

// The decoded JSON value of a reply body that carries readings: every whole word "nan" is read
// as null (a value not reported, see readings::isNotReported), never as a number. None when the
// text is not JSON, with the parser's message in *error.
std::optional<Json> decodeReading(const QString& body, QString* error = nullptr);

struct Unwrapped {
    SensorMap map = emptySensorMap();
    bool usable = false;
};

// Why a reply gave no usable reading.
enum class UnwrapFailure {
    directNoSensor,    // direct server: no "sensor" object
    directSensorEmpty, // direct server: an empty "sensor" object
    directNoReadings,  // direct server: "sensor" without the main readings (see directNeedsReadings)
    customNotObject,   // module: not an object, or an empty one
    customNoReadings,  // module: neither "state_of_charge" nor "total_voltage"
};

// Any JSON value as the text a screen shows: text as it is, null as nothing, anything else in
// its JSON form (3, 1.5, true).
QString valueText(const Json& v);

struct UnwrapOptions {
    // Top-level payload keys copied into a map taken from "sensor", in this order (replacing a
    // key of the same name already there).
    QStringList copiedKeys{QStringLiteral("firmware_version"), QStringLiteral("ts"),
                           QStringLiteral("last_update")};
    // Copies each key as its valueText rather than as its JSON value.
    bool copyAsText = false;
    // A direct-server "sensor" map needs "state_of_charge" or "total_voltage" to be usable.
    bool directNeedsReadings = false;
    // The warning lines of an unusable reply (the map as far as it was unwrapped); the fleet
    // poller's lines when empty.
    std::function<QStringList(UnwrapFailure, const QString& code, const QString& body, const SensorMap& map)>
        warnings;
    // Where the warning lines go.
    const QLoggingCategory& (*category)() = &lcFleet;
};

// The unwrapping of a decoded payload into a SensorMap. `code` and `body` (the reply text
// before the "nan" replacement) only appear in the warning lines. An unusable reply still
// gives the map as far as it was unwrapped.
Unwrapped unwrapSensorMap(const Json& payload, ConnectionMethod method, const QString& code,
                          const QString& body, const UnwrapOptions& options = {});
// The same, with the map moved out of the payload's "sensor" object rather than copied: for a
// payload that is not needed afterwards apart from its other top-level keys, which stay as they were.
Unwrapped takeSensorMap(Json& payload, ConnectionMethod method, const QString& code, const QString& body,
                        const UnwrapOptions& options = {});

// The time of a reading (local time): the payload's "ts" (seconds since the epoch, or a
// "yyyy-MM-dd HH:mm:ss" UTC text, or ISO 8601), or `now` when there is none, it does not parse,
// or it lies more than maxFutureSecs after now. A time in the past is used unchanged.
QDateTime readingTime(const Json& payload, const QDateTime& now, qint64 maxFutureSecs = 600);

} // namespace ostreva::TelemetryClient

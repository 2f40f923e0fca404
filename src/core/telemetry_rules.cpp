#include "core/telemetry_rules.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <exception>
#include <limits>

namespace ostreva::TelemetryClient {

qint64 refreshStamp() {
    return refreshStamp(QDateTime::currentDateTimeUtc());
}

qint64 refreshStamp(const QDateTime& now) {
    return now.toMSecsSinceEpoch();
}

std::optional<QString> directServerUrl(const Endpoints& endpoints, const QString& baseUrl,
                                       const QString& uniqueCode, qint64 stamp) {
    if (uniqueCode.isEmpty() || baseUrl.isEmpty())
        return std::nullopt;
    return endpoints.telemetry(baseUrl, uniqueCode, stamp);
}

std::optional<QString> moduleUrl(const QString& address, qint64 stamp, bool stripDataSuffix) {
    if (address.isEmpty())
        return std::nullopt;
    return Endpoints::moduleTelemetry(address, stamp, stripDataSuffix);
}

namespace {
// A whole word "nan": not preceded or followed by a letter, digit or underscore.
const QRegularExpression& nanWord() {
    static const QRegularExpression re(QStringLiteral("\\bnan\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Whether the text may hold a whole word "nan": the three letters in any case with no letter,
// digit or underscore of ASCII on either side. Every match of nanWord() is such a place, so a
// text without one needs no replacement; this look costs far less than the expression and
// almost every reply is without one.
bool mayHoldNanWord(QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    // A candidate starts at an "n" or an "N"; the search for one letter is vectorised, and the
    // letter is rare enough in a reply that the checks around it cost little.
    for (const QChar first : {QChar(u'n'), QChar(u'N')}) {
        for (qsizetype i = text.indexOf(first); i >= 0 && i + 2 < n; i = text.indexOf(first, i + 1)) {
            // Setting bit 5 turns "N" into "n" and "A" into "a", and no other code unit into either.
            if ((p[i + 1] | 0x20) != u'a' || (p[i + 2] | 0x20) != u'n')
                continue;
            if ((i == 0 || !isWordChar(p[i - 1])) && (i + 3 == n || !isWordChar(p[i + 3])))
                return true;
        }
    }
    return false;
}
} // namespace

QString replaceNanWords(const QString& body) {
    if (!mayHoldNanWord(body))
        return body;
    QString out = body;
    out.replace(nanWord(), QStringLiteral("0"));
    return out;
}

std::optional<Json> decodePayload(const QString& body, QString* error, bool replaceNan) {
    return readJson(replaceNan ? replaceNanWords(body) : body, error);
}

std::optional<Json> decodeReading(const QString& body, QString* error) {
    if (!mayHoldNanWord(body) || !body.contains(nanWord()))
        return readJson(body, error);
    QString marked = body;
    marked.replace(nanWord(), QStringLiteral("null"));
    return readJson(marked, error);
}

QSet<QString> nanKeys(const QString& body, ConnectionMethod method, const QString& code) {
    QSet<QString> keys;
    if (!mayHoldNanWord(body) || !body.contains(nanWord()))
        return keys;
    // Decoded once more with each word as null: the keys that hold null then are the ones the
    // cleaned body gave 0.
    QString marked = body;
    marked.replace(nanWord(), QStringLiteral("null"));
    const auto payload = decodePayload(marked, nullptr, false);
    if (!payload)
        return keys;
    UnwrapOptions quiet;
    quiet.warnings = [](UnwrapFailure, const QString&, const QString&, const SensorMap&) {
        return QStringList();
    };
    const Unwrapped unwrapped = unwrapSensorMap(*payload, method, code, marked, quiet);
    if (!unwrapped.map.is_object())
        return keys;
    for (auto it = unwrapped.map.begin(); it != unwrapped.map.end(); ++it)
        if (it.value().is_null())
            keys.insert(fromStd(it.key()));
    return keys;
}

QString valueText(const Json& v) {
    if (v.is_string())
        return jsonString(v);
    if (v.is_null())
        return {};
    return dumpJson(v);
}

namespace {

QStringList fleetWarnings(UnwrapFailure failure, const QString& code, const QString& body) {
    switch (failure) {
    case UnwrapFailure::directNoSensor:
    case UnwrapFailure::directSensorEmpty:
    case UnwrapFailure::directNoReadings:
        return {QStringLiteral("[_fetch] Warning: Unexpected Direct Server data structure for ") + code +
                QStringLiteral(". Body=") + body};
    case UnwrapFailure::customNotObject:
        return {QStringLiteral("[_fetch] Warning: Unexpected Custom DNS data structure for ") + code +
                QStringLiteral(". Body=") + body};
    case UnwrapFailure::customNoReadings:
        break;
    }
    return {QStringLiteral("[_fetch] Warning: Custom DNS payload empty/unexpected for ") + code +
            QStringLiteral(". Body=") + body};
}

bool hasMainReadings(const SensorMap& map) {
    return map.contains("state_of_charge") || map.contains("total_voltage");
}

} // namespace

namespace {

// The unwrapping of both entry points; with `take`, the map is moved out of the payload's
// "sensor" object instead of copied.
Unwrapped unwrap(const Json& payload, Json* take, ConnectionMethod method, const QString& code,
                 const QString& body, const UnwrapOptions& options) {
    Unwrapped out;
    const bool isObject = payload.is_object();
    const auto sensor = isObject ? payload.find("sensor") : payload.end();
    const bool sensorIsObject = isObject && sensor != payload.end() && sensor->is_object();

    const auto fromSensor = [&] {
        // A copied key named "sensor" would read the object after it was taken: copy it then.
        if (take && !options.copiedKeys.contains(QLatin1String("sensor")))
            out.map = std::move(take->at("sensor"));
        else
            out.map = *sensor;
        for (const QString& key : options.copiedKeys) {
            const std::string k = key.toStdString();
            auto it = payload.find(k);
            if (it != payload.end())
                out.map[k] = options.copyAsText ? Json(toStd(valueText(*it))) : *it;
        }
    };
    const auto fail = [&](UnwrapFailure failure) {
        const QStringList lines = options.warnings ? options.warnings(failure, code, body, out.map)
                                                   : fleetWarnings(failure, code, body);
        for (const QString& line : lines)
            qCWarning(options.category).noquote() << line;
        return out;
    };

    if (method == ConnectionMethod::directServer) {
        if (!sensorIsObject)
            return fail(UnwrapFailure::directNoSensor);
        const bool sensorEmpty = sensor->empty();
        fromSensor();
        if (sensorEmpty)
            return fail(UnwrapFailure::directSensorEmpty);
        if (options.directNeedsReadings && !hasMainReadings(out.map))
            return fail(UnwrapFailure::directNoReadings);
    } else {
        if (!isObject || payload.empty())
            return fail(UnwrapFailure::customNotObject);
        if (sensorIsObject)
            fromSensor();
        else
            out.map = payload; // copying its own keys into it would change nothing
        if (!hasMainReadings(out.map))
            return fail(UnwrapFailure::customNoReadings);
    }
    out.usable = true;
    return out;
}

} // namespace

Unwrapped unwrapSensorMap(const Json& payload, ConnectionMethod method, const QString& code,
                          const QString& body, const UnwrapOptions& options) {
    return unwrap(payload, nullptr, method, code, body, options);
}

Unwrapped takeSensorMap(Json& payload, ConnectionMethod method, const QString& code, const QString& body,
                        const UnwrapOptions& options) {
    return unwrap(payload, &payload, method, code, body, options);
}

namespace {

// Seconds since the epoch as a UTC time, or none when out of the range a date can hold.
std::optional<QDateTime> fromEpochSeconds(const Json& ts) {
    // About ±2 million years; beyond that the milliseconds would not fit.
    constexpr qint64 limit = qint64(1) << 46;
    qint64 secs = 0;
    if (ts.is_number_unsigned()) {
        const auto u = ts.get<std::uint64_t>();
        if (u > std::uint64_t(limit))
            return std::nullopt;
        secs = qint64(u);
    } else {
        secs = ts.get<std::int64_t>();
        if (secs > limit || secs < -limit)
            return std::nullopt;
    }
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// A "ts" text as a time in UTC (or in the zone it names, or local when it names none).
std::optional<QDateTime> fromText(const QString& text) {
    QString utc = text;
    const qsizetype space = utc.indexOf(QLatin1Char(' '));
    if (space >= 0)
        utc[space] = QLatin1Char('T');
    utc += QLatin1Char('Z');
    QDateTime t = QDateTime::fromString(utc, Qt::ISODateWithMs);
    if (t.isValid())
        return t;
    t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (t.isValid())
        return t;
    return std::nullopt;
}

QDateTime asLocal(const QDateTime& t) {
    return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
}

} // namespace

QDateTime readingTime(const Json& payload, const QDateTime& now, qint64 maxFutureSecs) {
    std::optional<QDateTime> parsed;
    if (payload.is_object()) {
        auto it = payload.find("ts");
        if (it != payload.end()) {
            if (it->is_number_integer())
                parsed = fromEpochSeconds(*it);
            else if (it->is_string())
                parsed = fromText(jsonString(*it));
        }
    }
    // Compared as instants; converted to local time once, for the result.
    if (!parsed || parsed->toMSecsSinceEpoch() > now.toMSecsSinceEpoch() + maxFutureSecs * 1000)
        return asLocal(now);
    return asLocal(*parsed);
}

} // namespace ostreva::TelemetryClient

/*
 * Builds the address of the statistics dashboard for one battery and adds the "from=app" mark to
 * page addresses that lack it. build() reads the stored battery list into codes and names, fills
 * in missing names, then writes the result as an encoded query, collecting its log lines in the
 * returned value instead of printing them. finalUrl() takes an address apart and writes it again
 * with the same encodeComponent(). Since build() already adds the key "from", finalUrl() leaves
 * its addresses unchanged.
 */
#include "core/statistics_address.h"

#include "core/config_entry.h"

#include <QUrl>

namespace ostreva::statisticsaddress {

namespace {

// The trimmed text of the first of `keys` that is present, else empty.
QString firstText(const Json& object, std::initializer_list<const char*> keys) {
    // A key whose text is blank still ends the search, so the result can be empty although a later
    // key holds text.
    for (const char* key : keys)
        if (auto text = configentry::shownText(object, key))
            return text->trimmed();
    return {};
}

QString deviceName(const QString& code) {
    return QStringLiteral("Device ") + code;
}

bool hasName(const Json& names, const QString& code) {
    return names.contains(toStd(code));
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A form-encoded query component back to text: "+" is a space.
QString decodeComponent(QString text) {
    // The plus signs go first: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". Decoding first would
    // turn the encoded plus into a space as well.
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

QString encodeComponent(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QString out;
    // Three characters per byte is the longest result, reached when every byte is percent-encoded.
    out.reserve(bytes.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        // Plain char may be signed; without the cast a byte from 0x80 up could be negative and
        // index outside the hex table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            // One byte gives two hex digits, high half first: "é" is the bytes C3 A9 and becomes
            // "%C3%A9".
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    return out;
}

Built build(const QString& origin, const Json& batteryConfig, const std::optional<QString>& storedConfigs,
            const QString& gridVoltage) {
    Built b;
    b.names = Json::object();
    const QString current = firstText(batteryConfig, {"uniqueCode", "batteryId"});
    b.deviceId = current;

    const auto setName = [&b](const QString& code, const QString& name) {
        b.names[toStd(code)] = toStd(name);
    };

    // Every stored battery, in list order.
    const QString text = storedConfigs.value_or(QStringLiteral("[]"));
    // An absent list was read as "[]" and so logs nothing. Text that does not parse, or is not an
    // array, only adds a warning, and the address is still built for the current battery.
    const Json list = parseJson(text);
    if (list.is_discarded()) {
        b.log.push_back(
            {LogLine::Level::warning,
             QStringLiteral(
                 "⚠️ Error building device list: FormatException: the stored text is not valid JSON")});
    } else if (!list.is_array()) {
        b.log.push_back({LogLine::Level::warning,
                         QStringLiteral("⚠️ Error building device list: expected a list, found ") +
                             QString::fromLatin1(list.type_name())});
    } else {
        for (const Json& entry : list) {
            if (!entry.is_object())
                continue;
            const QString code = firstText(entry, {"uniqueCode", "batteryId"});
            // An entry without a code cannot be named in the address, so it is skipped without a
            // log line.
            if (code.isEmpty())
                continue;
            const QString name = firstText(entry, {"batteryId", "name"});
            b.myDevices << code;
            // For a repeated code the later entry's name replaces the earlier one.
            setName(code, name.isEmpty() ? deviceName(code) : name);
        }
    }

    if (!current.isEmpty() && !hasName(b.names, current))
        setName(current, deviceName(current));
    if (!b.myDevices.contains(current))
        b.myDevices << current;

    const QString label = firstText(batteryConfig, {"label", "name", "friendlyName"});
    if (!label.isEmpty() && label != current && !hasName(b.names, current))
        setName(current, label);

    // Runs after all names are set and replaces those that tell the user nothing. An entry holding
    // only batteryId "B1" has "B1" as both code and name, and ends as "Device B1".
    for (const QString& code : std::as_const(b.myDevices)) {
        const std::string key = toStd(code);
        const QString name = hasName(b.names, code) ? jsonString(b.names[key]).trimmed() : QString();
        if (name.isEmpty() || name == code)
            setName(code, deviceName(code));
    }

    // Taken once the names are final, because the same text goes into the log and into
    // "my_device_names".
    const QString namesText = dumpJson(b.names);
    const auto info = [&b](const QString& text) { b.log.push_back({LogLine::Level::info, text}); };
    info(QStringLiteral("[Stats] Names map => ") + namesText);

    const QString grid = gridVoltage.trimmed();
    info(QStringLiteral("[Stats] _openStatistics → _gridVoltage = ") + quoted(gridVoltage) +
         QStringLiteral(" / gridStr = ") + quoted(grid));
    info(grid.isEmpty() ? QStringLiteral("[Stats] No grid_voltage added (empty string)")
                        : QStringLiteral("[Stats] Added grid_voltage to query params: ") + quoted(grid));
    info(QStringLiteral("[Stats] Mobile/desktop app → using my_devices + my_device_names"));

    QStringList query;
    // Key and value are encoded here, so callers pass plain text; encoding a value beforehand
    // would encode its percent signs again.
    const auto add = [&query](const QString& key, const QString& value) {
        query << encodeComponent(key) + QLatin1Char('=') + encodeComponent(value);
    };
    add(QStringLiteral("device_id"), current);
    // Text of spaces only counts as no grid voltage, and the parameter is left out.
    if (!grid.isEmpty())
        add(QStringLiteral("grid_voltage"), grid);
    add(QStringLiteral("from"), QStringLiteral("app"));
    // The joining commas are encoded with the codes: "A,B" is sent as "A%2CB".
    const QString devices = b.myDevices.join(QLatin1Char(','));
    if (!devices.isEmpty())
        add(QStringLiteral("my_devices"), devices);
    add(QStringLiteral("my_device_names"), namesText);

    b.url = origin + QStringLiteral("/history/dashboard.php?") + query.join(QLatin1Char('&'));
    info(QStringLiteral("[Stats] URL: ") + b.url);
    b.log.push_back({LogLine::Level::debug, QStringLiteral("[Stats] Opening statistics address ") + b.url});
    info(QStringLiteral("[Stats] The statistics page opens in the embedded web view"));
    return b;
}

QString finalUrl(const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return address;
    QStringList pairs;
    // The query is split while still encoded, so a "%26" inside a value is not taken for a
    // separator.
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) {
        for (const QString& part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // Only the first "=" separates: "a=b=c" has the value "b=c" and is written as
            // "a=b%3Dc". A part without "=" gets an empty value, so "x" becomes "x=".
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            const QString key = decodeComponent(eq < 0 ? part : part.left(eq));
            const QString value = eq < 0 ? QString() : decodeComponent(part.mid(eq + 1));
            // Compared after decoding and with letter case. The pairs gathered so far are dropped,
            // and the caller gets its own text back, not a re-encoded one.
            if (key == QLatin1String("from"))
                return address;
            pairs << encodeComponent(key) + QLatin1Char('=') + encodeComponent(value);
        }
    }
    pairs << QStringLiteral("from=app");
    // The query has to stand before the fragment, so both are removed and put back in order:
    // "/p?a=1#top" becomes "/p?a=1&from=app#top".
    QString out = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded) +
                  QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    if (url.hasFragment())
        out += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
    return out;
}

} // namespace ostreva::statisticsaddress

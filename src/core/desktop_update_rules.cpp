#include "core/desktop_update_rules.h"

#include "core/json.h"

#include <algorithm>
#include <cmath>

namespace ostreva::desktopupdate {

namespace {

// A part of a version as its whole number; 0 when it is not one ("3-beta", "", "x").
qint64 partNumber(const QString& part) {
    // Blanks around the digits are ignored, and a number too large for 64 bits also counts as 0.
    bool ok = false;
    const qint64 n = part.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// A manifest value as text: text as it is, null as nothing, anything else in its JSON form. Text
// longer than `maxChars` is cut there and ends in "…"; only that much of it is converted.
QString valueText(const Json& v, int maxChars) {
    QString text;
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // A character takes at most four bytes of UTF-8 (and two UTF-16 units).
        const std::size_t bytes = std::min(s.size(), std::size_t(maxChars) * 4 + 4);
        text = QString::fromUtf8(s.data(), qsizetype(bytes));
        if (bytes < s.size())
            text.append(QChar(0xfffd)); // marks the cut below, whatever the kept part holds
    } else if (!v.is_null()) {
        text = dumpJson(v);
    }
    if (text.size() > maxChars) {
        text.truncate(maxChars);
        if (text.back().isHighSurrogate())
            text.chop(1);
        text.append(QChar(0x2026));
    }
    return text;
}

// A list of notes, at most one more than is shown; false when the value is there and is not a
// list.
bool readNotes(const Json& object, const char* key, QStringList* out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_array())
        return false;
    for (const Json& item : *it) {
        if (out->size() > maxShownNotes)
            break;
        out->append(valueText(item, maxNoteChars));
    }
    return true;
}

QStringList shownLines(const QStringList& items) {
    if (items.isEmpty())
        return {QStringLiteral("- None")};
    QStringList lines;
    for (const QString& item : items.mid(0, maxShownNotes))
        lines.append(QStringLiteral("- ") + item);
    if (items.size() > maxShownNotes)
        lines.append(notesCutLine());
    return lines;
}

} // namespace

QString notesCutLine() {
    return QStringLiteral("… The list is longer: only its first %1 entries are shown.").arg(maxShownNotes);
}

// Parts are compared as numbers from left to right, and the first difference decides: "1.10.0" is
// newer than "1.9.5" because 10 > 9. Equal versions are not newer, and a fourth part is ignored.
VersionComparison _isNewer(const QString& latest, const QString& current) {
    const QStringList a = latest.split(QLatin1Char('.'));
    const QStringList b = current.split(QLatin1Char('.'));
    for (const auto* v : {&a, &b}) {
        if (v->size() < 3)
            return {false, QStringLiteral("RangeError: version \"%1\" has fewer than three parts")
                               .arg(v->join(QLatin1Char('.')))};
    }
    for (int i = 0; i < 3; ++i) {
        const qint64 x = partNumber(a[i]);
        const qint64 y = partNumber(b[i]);
        if (x != y)
            return {x > y, {}};
    }
    return {false, {}};
}

DesktopManifest parseDesktopManifest(const QByteArray& body) {
    DesktopManifest m;
    const Json j = readJson(body).value_or(Json(Json::value_t::discarded));
    if (j.is_discarded() || !j.is_object()) {
        m.error = j.is_discarded() ? QStringLiteral("FormatException: the manifest is not valid JSON")
                                   : QStringLiteral("FormatException: the manifest is not a JSON object");
        return m;
    }
    if (const auto it = j.find("version"); it != j.end()) {
        // Read a little past the limit, so that surrounding blanks still trim away.
        const QString version = valueText(*it, maxVersionChars * 4).trimmed();
        if (version.size() > maxVersionChars) {
            m.error = QStringLiteral("FormatException: the version is longer than %1 characters")
                          .arg(maxVersionChars);
            return m;
        }
        m.version = version;
    }
    if (!readNotes(j, "new_features", &m.newFeatures))
        m.error = QStringLiteral("TypeError: \"new_features\" is not a list");
    else if (!readNotes(j, "improvements", &m.improvements))
        m.error = QStringLiteral("TypeError: \"improvements\" is not a list");
    return m;
}

// Both keys are written even for empty lists, under the names changelogLines looks up.
QString releaseNotesJson(const QStringList& newFeatures, const QStringList& improvements) {
    Json j = Json::object();
    j["new_features"] = Json::array();
    for (const QString& s : newFeatures)
        j["new_features"].push_back(toStd(s));
    j["improvements"] = Json::array();
    for (const QString& s : improvements)
        j["improvements"].push_back(toStd(s));
    return dumpJson(j);
}

// Text that is not a JSON object is not reported; both sections then show "- None".
ChangelogLines changelogLines(const QString& releaseNotes) {
    QStringList features, improvements;
    const Json j = parseJson(releaseNotes);
    if (!j.is_discarded() && j.is_object()) {
        if (!readNotes(j, "new_features", &features))
            features.clear();
        if (!readNotes(j, "improvements", &improvements))
            improvements.clear();
    }
    return {shownLines(features), shownLines(improvements)};
}

QString downloadTimedOutError(std::chrono::milliseconds limit) {
    const qint64 ms = limit.count();
    QString span;
    if (ms >= 60000 && ms % 60000 == 0)
        span = QStringLiteral("%1 minutes").arg(ms / 60000);
    else if (ms >= 1000 && ms % 1000 == 0)
        span = QStringLiteral("%1 seconds").arg(ms / 1000);
    else
        span = QStringLiteral("%1 ms").arg(ms);
    return QStringLiteral("the download did not finish within ") + span;
}

QString installerReplyError(int status, qint64 received, qint64 announced) {
    if (status != 200)
        return QStringLiteral("the server answered HTTP %1 instead of the installer").arg(status);
    if (announced >= 0 && received < announced)
        return QStringLiteral("the download ended after %1 of %2 bytes").arg(received).arg(announced);
    return {};
}

// A total below 1, as for an unknown size, gives 0 and avoids the division. More bytes than
// announced stay at 1.
double downloadFraction(qint64 received, qint64 total) {
    if (total < 1)
        return 0.0;
    return std::clamp(double(received) / double(total), 0.0, 1.0);
}

// Rounds to the nearest percent, so 0.994 shows "99%" and 0.996 already shows "100%" before the
// download is complete.
QString progressText(double fraction) {
    return QString::number(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0)) + QLatin1Char('%');
}

} // namespace ostreva::desktopupdate

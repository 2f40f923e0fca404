/*
 * Turns a fault written as text, such as "late:500", into a Fault, and maps fault kinds to their
 * names and back. Both lookups search the same table, so a new kind needs a row there to be
 * recognised and printed. parseFaultText() settles the kind first, then checks the argument by the
 * rules of that kind, and fills the caller's Fault only once everything has passed.
 */
#include "simulator.h"

#include <QStringList>

namespace ostreva::sim {

// The names of the fault kinds, as written on the command line and in tests ("CODE=kind:arg").

struct FaultName {
    FaultKind kind;
    const char* name;
};
static constexpr FaultName kFaultNames[] = {
    {FaultKind::None, "none"},
    {FaultKind::Status, "status"},
    {FaultKind::Late, "late"},
    {FaultKind::Drip, "drip"},
    {FaultKind::NanWords, "nan"},
    {FaultKind::Sentinels, "sentinel"},
    {FaultKind::BrokenJson, "broken"},
    {FaultKind::JsonArray, "array"},
    {FaultKind::EmptySensor, "empty-sensor"},
    {FaultKind::Latin1, "latin1"},
    {FaultKind::Oversized, "oversized"},
    {FaultKind::DropMidBody, "drop"},
    {FaultKind::StaleTs, "stale"},
    {FaultKind::OtaNot200, "ota-fail"},
    {FaultKind::OtaHang, "ota-hang"},
    {FaultKind::OtaClose, "ota-close"},
};

FaultKind faultKindFromName(const QString& name) {
    const QString n = name.trimmed().toLower();
    for (const auto& f : kFaultNames)
        if (n == QLatin1String(f.name))
            return f.kind;
    // Unknown text and the word "none" give the same result, so a caller that must tell them apart
    // has to look at the text again, as parseFaultText() does.
    return FaultKind::None;
}

QString faultKindName(FaultKind kind) {
    for (const auto& f : kFaultNames)
        if (f.kind == kind)
            return QString::fromLatin1(f.name);
    return QStringLiteral("none");
}

bool parseFaultText(const QString& text, Fault* fault, QString* error) {
    const QString kindText = text.section(QLatin1Char(':'), 0, 0);
    // Everything after the first colon: "late:5:6" gives "5:6", which fails the number check
    // below, while "late:" gives nothing and keeps the defaults of Fault.
    const QString arg = text.section(QLatin1Char(':'), 1);
    Fault f;
    f.kind = faultKindFromName(kindText);
    if (f.kind == FaultKind::None && kindText.trimmed().toLower() != QLatin1String("none")) {
        if (error)
            *error = QStringLiteral("unknown fault kind \"%1\"").arg(kindText);
        return false;
    }
    if (!arg.isEmpty()) {
        bool ok = false;
        const qint64 n = arg.toLongLong(&ok);
        if (!ok || n < 0) {
            if (error)
                *error = QStringLiteral("fault argument \"%1\" is not a whole number").arg(arg);
            return false;
        }
        switch (f.kind) {
        case FaultKind::Status:
        case FaultKind::OtaNot200:
            if (n < 100 || n > 599) {
                if (error)
                    *error = QStringLiteral("status %1 is not between 100 and 599").arg(n);
                return false;
            }
            f.status = int(n);
            break;
        case FaultKind::Late:
            // Capped at one day, 86,400,000 ms, which also keeps the value within an int.
            f.delayMs = int(std::min<qint64>(n, 24 * 3600 * 1000));
            break;
        case FaultKind::Oversized:
            f.sizeBytes = std::min<qint64>(n, qint64(1) << 30);
            break;
        default:
            break;
        }
    }
    *fault = f;
    return true;
}

} // namespace ostreva::sim

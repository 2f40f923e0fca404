#include "core/reading_age.h"

#include <algorithm>

namespace ostreva::readingage {

std::optional<qint64> staleAgeSecs(const std::optional<QDateTime>& lastUpdate, const QDateTime& now,
                                   std::chrono::milliseconds staleAfter, bool fromBeforeSleep) {
    if (!lastUpdate || !lastUpdate->isValid())
        return std::nullopt;
    // Compared as instants, so that a reading kept in local time and a clock in UTC agree. A
    // reading time ahead of the clock counts as taken now.
    const qint64 ageMs = std::max<qint64>(0, now.toMSecsSinceEpoch() - lastUpdate->toMSecsSinceEpoch());
    if (!fromBeforeSleep && ageMs <= qint64(staleAfter.count()))
        return std::nullopt;
    return ageMs / 1000;
}

QString lastReadingText(qint64 ageSecs) {
    ageSecs = std::max<qint64>(0, ageSecs);
    QString amount;
    if (ageSecs < 60)
        amount = QString::number(ageSecs) + QStringLiteral(" s");
    else if (ageSecs < 3600)
        amount = QString::number(ageSecs / 60) + QStringLiteral(" min");
    else if (ageSecs < 86400)
        amount = QString::number(ageSecs / 3600) + QStringLiteral(" h");
    else if (ageSecs < 2 * 86400)
        amount = QStringLiteral("1 day");
    else
        amount = QString::number(ageSecs / 86400) + QStringLiteral(" days");
    return QStringLiteral("Last reading ") + amount + QStringLiteral(" ago");
}

} // namespace ostreva::readingage

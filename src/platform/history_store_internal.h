#pragma once

// What the history store's files share (opening and writing, the upkeep, the import): the file's
// columns as its SQL names them, and an import under way. Not for use outside the history store.

#include "core/history_row.h"
#include "platform/history_store.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace ostreva::historysql {

using history::columnCount;
using history::columnInfo;
using history::packCellDeviations;

inline QString valueColumns() {
    QStringList names;
    for (int c = 0; c < columnCount; ++c)
        names << QLatin1String(columnInfo(c).sqlName);
    return names.join(u',');
}

// The cell columns, added in place to a file of the version before them (schema version 1).
inline const QString cellColumns = QStringLiteral("cell_low,cell_high,cells");
inline constexpr int schemaVersion = 1;

inline QString valueMarks() {
    QString marks;
    for (int c = 0; c < columnCount; ++c)
        marks += QStringLiteral(",?");
    return marks + QStringLiteral(",?,?,?");
}

inline QVariant bound(const std::optional<qint64>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::LongLong));
}

inline QVariant bound(const std::optional<int>& v) {
    return v ? QVariant(qint64(*v)) : QVariant(QMetaType(QMetaType::LongLong));
}

// Binds a row's values and cells in column order.
inline void bindValues(QSqlQuery& q, const history::HistoryRow& row) {
    for (const auto& v : row.values)
        q.addBindValue(bound(v));
    q.addBindValue(bound(row.lowestCell));
    q.addBindValue(bound(row.highestCell));
    const QByteArray cells = packCellDeviations(row.cellDeviationMv);
    q.addBindValue(cells.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(cells));
}

} // namespace ostreva::historysql

namespace ostreva {

// An import under way: its one statement, prepared once, and what it has done so far.
struct HistoryStore::Import {
    explicit Import(const QSqlDatabase& db) : insert(db) {}
    QSqlQuery insert;
    ImportResult result;
    bool failed = false;
};

} // namespace ostreva

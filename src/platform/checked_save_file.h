#pragma once

#include "core/write_result.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace ostreva {

// Replaces a file whole or not at all. Every write and the final flush are checked: after the
// first failure nothing more is written, the temporary file is dropped and the old file stays
// as it was. (QSaveFile alone renames its temporary file even when the flush at commit fails,
// which on a full disk replaces a good file by an empty one.)
class CheckedSaveFile {
public:
    explicit CheckedSaveFile(const QString& path);

    // Creates the temporary file; false (with the reason kept) when it cannot.
    bool open();
    // Appends `bytes` unless an earlier step failed; false once anything failed.
    bool write(const QByteArray& bytes);
    bool write(const char* data, qint64 size);
    // Flushes and renames into place, or drops the temporary file when any step failed.
    WriteResult commit();

    // The system's own text of the first failure, for the log ("No space left on device").
    const QString& errorText() const { return m_errorText; }

private:
    void fail();

    QSaveFile m_file;
    qint64 m_bytes = 0;
    bool m_failed = false;
    QString m_reason;
    QString m_errorText;
};

} // namespace ostreva

/*
 * Saves a file through QSaveFile while remembering the first failure. The calls run open(),
 * write() as often as needed, then commit(); once a step has failed, later writes do nothing and
 * commit() returns the stored reason.
 */
#include "platform/checked_save_file.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace ostreva {

namespace {

bool isNoSpace(const QString& errorText) {
    if (errorText == qt_error_string(ENOSPC))
        return true;
#ifdef EDQUOT
    if (errorText == qt_error_string(EDQUOT))
        return true;
#endif
    return false;
}

} // namespace

CheckedSaveFile::CheckedSaveFile(const QString& path) : m_file(path) {}

bool CheckedSaveFile::open() {
    if (!m_file.open(QIODevice::WriteOnly))
        fail();
    return !m_failed;
}

bool CheckedSaveFile::write(const QByteArray& bytes) {
    return write(bytes.constData(), bytes.size());
}

bool CheckedSaveFile::write(const char* data, qint64 size) {
    if (m_failed || !m_file.isOpen())
        return false;
    // Counted before the write, so that fail() compares the free space with a total that includes
    // the bytes just attempted.
    m_bytes += size;
    if (m_file.write(data, size) != size)
        fail();
    return !m_failed;
}

WriteResult CheckedSaveFile::commit() {
    if (!m_failed && m_file.isOpen() && !m_file.flush())
        fail();
    if (m_failed) {
        if (m_file.isOpen()) {
            m_file.cancelWriting();
            m_file.commit(); // after cancelWriting: drops the temporary file, renames nothing
        }
        return WriteResult::failed(m_reason);
    }
    if (!m_file.commit()) {
        fail();
        return WriteResult::failed(m_reason);
    }
    return {};
}

void CheckedSaveFile::fail() {
    // A later failure must not replace the text of the first, which names the cause.
    if (m_failed)
        return;
    m_failed = true;
    m_errorText = m_file.errorString();
    bool full = isNoSpace(m_errorText);
    if (!full && m_file.error() == QFileDevice::WriteError) {
        // The system's text for "no space" differs between platforms; the free space says it too.
        const QStorageInfo volume(QFileInfo(m_file.fileName()).absolutePath());
        // With 4096 bytes attempted and 1000 free, the volume counts as full; the minimum of 1
        // covers a failure before any bytes were counted.
        full = volume.isValid() && volume.bytesAvailable() < qMax<qint64>(m_bytes, 1);
    }
    m_reason = full ? QStringLiteral("disk full") : m_errorText;
}

} // namespace ostreva

#pragma once

// A real filesystem of a few hundred KB for one test, that the test can fill up: a tmpfs mounted
// on a temporary folder (tests run as root), unmounted when the object goes away.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace ostreva::testsupport {

class SmallTmpfs {
public:
    explicit SmallTmpfs(int sizeKb = 256) {
        if (!m_dir.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(sizeKb) + "k,mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallTmpfs() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool isMounted() const { return m_mounted; }
    // Why it could not be mounted.
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free byte with a file of its own, until the system refuses one more byte.
    // True when the filesystem is full.
    bool fill() {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
        return filler.error() != QFileDevice::NoError;
    }
    // Gives the space back.
    void makeRoom() { QFile::remove(fillerPath()); }

    // Remounts it read-only, or writable again. True when the system did.
    bool setReadOnly(bool readOnly) {
        return ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs",
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
    }

    // The files present, other than the filler.
    QStringList files() const {
        QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    QString fillerPath() const { return m_dir.filePath(QStringLiteral(".filler")); }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

} // namespace ostreva::testsupport

// Skips the test when no tmpfs could be mounted (not root, no mount namespace).
#define OSTREVA_REQUIRE_TMPFS(fs)                                                                            \
    do {                                                                                                     \
        if (!(fs).isMounted())                                                                               \
            QSKIP("cannot mount a tmpfs here (the test needs root)");                                        \
    } while (false)

/*
 * Switches starting at login on and off by writing, reading and deleting one desktop entry file.
 * The file itself is the only record of the setting: nothing is cached, so isEnabled() reads it
 * afresh on each call. The entry's text is made and judged by the desktopentry functions, while
 * this code handles the path, the folder and the reporting of failures to the log and the caller.
 */
#include "platform/autostart_entry.h"

#include "core/desktop_entry.h"
#include "core/log.h"
#include "platform/checked_save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ostreva {

namespace {

// An entry is a few hundred bytes; anything much larger is not read.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

} // namespace

QString AutostartEntry::defaultPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/com.ostreva.BmsMonitor.desktop");
}

AutostartEntry::AutostartEntry(QString path) : m_path(std::move(path)) {}

bool AutostartEntry::isEnabled() const {
    QFile file(m_path);
    // An entry that is missing or cannot be opened counts as switched off.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return desktopentry::entryStartsProgram(file.read(kMaxEntryBytes));
}

WriteResult AutostartEntry::enable(const QString& program) const {
    const QByteArray text = desktopentry::autostartEntry(program);
    // Tested before the folder is made, so a program path that cannot be written leaves the disk
    // untouched.
    if (text.isEmpty())
        return WriteResult::failed(
            QStringLiteral("the program's path cannot be written in an autostart entry"));
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcApp).noquote() << QStringLiteral("[Autostart] Cannot create ") + folder;
        return WriteResult::failed(QStringLiteral("cannot create the folder ") + folder);
    }
    CheckedSaveFile file(m_path);
    // The results of open() and write() can be ignored: CheckedSaveFile remembers the first
    // failure, and commit() returns it.
    file.open();
    file.write(text);
    const WriteResult result = file.commit();
    if (result)
        qCInfo(lcApp).noquote() << QStringLiteral("[Autostart] Wrote ") + m_path;
    else
        qCWarning(lcApp).noquote() << QStringLiteral("[Autostart] Cannot write ") + m_path +
                                          QStringLiteral(": ") + file.errorText();
    return result;
}

WriteResult AutostartEntry::disable() const {
    QFile file(m_path);
    // exists() follows a symbolic link and is false when its target is gone; the second test lets
    // such a dangling link be removed too.
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink())
        return {};
    if (!file.remove()) {
        qCWarning(lcApp).noquote() << QStringLiteral("[Autostart] Cannot remove ") + m_path +
                                          QStringLiteral(": ") + file.errorString();
        return WriteResult::failed(file.errorString());
    }
    qCInfo(lcApp).noquote() << QStringLiteral("[Autostart] Removed ") + m_path;
    return {};
}

} // namespace ostreva

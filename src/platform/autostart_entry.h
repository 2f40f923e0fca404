#pragma once

#include "core/write_result.h"

#include <QString>

namespace ostreva {

// The program's entry in the desktop session's autostart folder (XDG autostart): while it is
// there, the session starts the program at login.
class AutostartEntry {
public:
    // $XDG_CONFIG_HOME/autostart/com.ostreva.BmsMonitor.desktop, or ~/.config/autostart/... when
    // XDG_CONFIG_HOME is unset, empty or not an absolute path.
    static QString defaultPath();

    explicit AutostartEntry(QString path);

    const QString& path() const { return m_path; }
    // Whether the entry is there and the session starts it (not hidden, not switched off).
    bool isEnabled() const;
    // Writes the entry, whole or not at all, so that the session starts `program`.
    WriteResult enable(const QString& program) const;
    // Removes the entry; nothing to do when there is none.
    WriteResult disable() const;

private:
    QString m_path;
};

} // namespace ostreva

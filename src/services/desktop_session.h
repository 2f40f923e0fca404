#pragma once

#include "core/write_result.h"

#include <QString>
#include <memory>

namespace ostreva {

class AutostartEntry;

// The program's place in the desktop session: whether the session starts it at login.
class DesktopSession {
public:
    // The entry in the user's autostart folder, starting this very executable.
    DesktopSession();
    // For tests: the entry at `entryPath`, starting `program`.
    DesktopSession(QString entryPath, QString program);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Whether the session starts the program (read from the autostart folder each time, so a
    // change made in the desktop's own settings shows too).
    bool startsWithSession() const;
    // Writes or removes the autostart entry.
    WriteResult setStartWithSession(bool on);

private:
    std::unique_ptr<AutostartEntry> m_entry;
    QString m_program; // empty: the running executable
};

} // namespace ostreva

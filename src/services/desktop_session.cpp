/*
 * Switches the program's start at login on or off through a single autostart entry, keeping no
 * on/off flag of its own.
 */
#include "services/desktop_session.h"

#include "platform/autostart_entry.h"

#include <QCoreApplication>

namespace ostreva {

DesktopSession::DesktopSession() : DesktopSession(AutostartEntry::defaultPath(), {}) {}

DesktopSession::DesktopSession(QString entryPath, QString program)
    : m_entry(std::make_unique<AutostartEntry>(std::move(entryPath))), m_program(std::move(program)) {}

// Defined here because the header only declares AutostartEntry, and unique_ptr needs the complete
// type to delete it.
DesktopSession::~DesktopSession() = default;

bool DesktopSession::startsWithSession() const {
    return m_entry->isEnabled();
}

WriteResult DesktopSession::setStartWithSession(bool on) {
    if (!on)
        return m_entry->disable();
    // The installed program as it runs now: /usr/bin/Ostreva-BMS from the package.
    return m_entry->enable(m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program);
}

} // namespace ostreva

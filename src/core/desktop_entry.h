#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ostreva::desktopentry {

// The argument the autostart entry adds after the program: it tells a start by the desktop
// session from one by the user. Not an option for users to type.
inline constexpr QLatin1StringView sessionStartMarker{"--autostart"};

// Whether the program was started by the desktop session's autostart entry (`arguments` as
// QCoreApplication::arguments() gives them, the program first).
bool startedBySession(const QStringList& arguments);

// `program` as one quoted argument of an Exec key, escaped for the key's value: empty when the
// path holds a character that no Exec key can carry (a control character).
QString quotedExecArgument(const QString& program);

// The whole autostart entry that starts `program` with the marker; empty when `program` cannot
// be written in an Exec key.
QByteArray autostartEntry(const QString& program);

// Whether an autostart entry's text starts its program: false when the entry is hidden (the
// desktop's own way of switching an entry off) or marked as not enabled.
bool entryStartsProgram(const QByteArray& text);

} // namespace ostreva::desktopentry

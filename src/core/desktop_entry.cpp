/*
 * Writes the text of an autostart entry and reads such a text back to see whether it is switched
 * on. autostartEntry puts the program through quotedExecArgument and adds the session marker,
 * which startedBySession later looks for among the arguments of the running program. The functions
 * work on text alone and touch no file.
 */
#include "core/desktop_entry.h"

#include <QList>

namespace ostreva::desktopentry {

bool startedBySession(const QStringList& arguments) {
    return arguments.mid(1).contains(sessionStartMarker);
}

QString quotedExecArgument(const QString& program) {
    // Quoting first: inside double quotes '"', '`', '$' and '\' take a backslash. Then the
    // escapes of a string value, which a reader undoes before the quoting: every backslash is
    // doubled. Last the field codes: a literal '%' is written "%%".
    QString quoted;
    quoted.reserve(program.size() + 8);
    for (const QChar c : program) {
        // A control character refuses the whole path, since leaving it out would name another
        // program.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    QString value;
    value.reserve(quoted.size() + 8);
    value += u'"';
    // A "$" in the path arrives here as "\$" and leaves as "\\$"; one backslash in the path ends
    // up as four.
    for (const QChar c : quoted) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'%')
            value += QStringLiteral("%%");
        else
            value += c;
    }
    value += u'"';
    return value;
}

QByteArray autostartEntry(const QString& program) {
    const QString exec = quotedExecArgument(program);
    // Even an empty path gives two quotes, so an empty result can only mean a refusal.
    if (exec.isEmpty())
        return {};
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Ostreva-BMS Monitor\n"
                                        "Comment=Watch your lithium battery packs live and get alerts\n"
                                        "Exec=") +
                         exec + u' ' + sessionStartMarker +
                         QStringLiteral("\n"
                                        "Icon=com.ostreva.BmsMonitor\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool entryStartsProgram(const QByteArray& text) {
    bool inMainGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // A "Hidden=true" under another group's header has no effect.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    // A text with neither key, even an empty one, counts as starting the program.
    return true;
}

} // namespace ostreva::desktopentry

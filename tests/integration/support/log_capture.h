/*
 * Installs a process-wide Qt message handler for the object's lifetime and appends each message
 * text to one static list, which the static queries search. The constructor empties that list,
 * while the destructor only puts the earlier handler back.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

// Captures every log line while it lives, for tests that check what was (or was not) logged.
class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and the lines
        // must be static.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { s_lines << msg; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }
    static bool has(const QString& line) { return s_lines.contains(line); }
    static bool hasPrefix(const QString& prefix) {
        return std::any_of(s_lines.begin(), s_lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }
    static int countPrefix(const QString& prefix) {
        return int(std::count_if(s_lines.begin(), s_lines.end(), [&](const QString& l) { return l.startsWith(prefix); }));
    }
    static void clear() { s_lines.clear(); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};


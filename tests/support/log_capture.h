#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace ostreva::testsupport {

// Keeps every log line written while it lives, from any thread, for tests that check what was
// (or was not) logged. Warnings and worse still reach the handler it replaced, so the test log
// shows them and an expected message can still be ignored.
class LogCapture {
public:
    LogCapture() {
        clear();
        s_previous = qInstallMessageHandler(&LogCapture::keep);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QStringList lines() {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }
    // The warnings among them.
    static QStringList warnings() {
        QMutexLocker lock(&s_mutex);
        QStringList kept;
        for (qsizetype i = 0; i < s_lines.size(); ++i)
            if (s_types[i] == QtWarningMsg)
                kept << s_lines[i];
        return kept;
    }
    static bool has(const QString& line) { return lines().contains(line); }
    static bool hasPrefix(const QString& prefix) { return countPrefix(prefix) > 0; }
    static int countPrefix(const QString& prefix) {
        const QStringList all = lines();
        return int(
            std::count_if(all.begin(), all.end(), [&](const QString& l) { return l.startsWith(prefix); }));
    }
    static void clear() {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
        s_types.clear();
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        {
            QMutexLocker lock(&s_mutex);
            s_lines << message;
            s_types << type;
        }
        if (s_previous && type != QtDebugMsg && type != QtInfoMsg)
            s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QList<QtMsgType> s_types;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace ostreva::testsupport

// Most tests name it without its namespace.
using ostreva::testsupport::LogCapture;

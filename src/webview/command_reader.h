#pragma once

#include <QObject>
#include <QString>

namespace ostreva {

// Reads the application's commands from standard input, one per line, on a thread of its own
// (a blocking read works the same on every platform), and hands each line to the event loop.
// The end of the input means the application is gone.
class CommandReader : public QObject {
    Q_OBJECT
public:
    explicit CommandReader(QObject* parent = nullptr);
    void start();

signals:
    void lineRead(const QString& line);
    void inputClosed();
};

} // namespace ostreva

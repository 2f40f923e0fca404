/*
 * A detached thread blocks on standard input and queues each line to the thread the reader lives
 * in, where its signals are emitted.
 */
#include "command_reader.h"

#include <QMetaObject>
#include <QPointer>
#include <iostream>
#include <string>
#include <thread>

namespace ostreva {

CommandReader::CommandReader(QObject* parent) : QObject(parent) {}

void CommandReader::start() {
    QPointer<CommandReader> self(this);
    std::thread([self] {
        std::string line;
        while (std::getline(std::cin, line)) {
            // Trimming also drops the carriage return that a CRLF line may leave.
            const QString text = QString::fromUtf8(line.data(), qsizetype(line.size())).trimmed();
            QMetaObject::invokeMethod(
                self,
                [self, text] {
                    if (self)
                        emit self->lineRead(text);
                },
                Qt::QueuedConnection);
        }
        // Posted to the same object after the lines, so they are delivered before inputClosed.
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    emit self->inputClosed();
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace ostreva

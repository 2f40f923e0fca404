#include "services/web_view_client.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace ostreva {

WebViewClient::WebViewClient(QString program, QObject* parent)
    : QObject(parent), m_program(std::move(program)) {
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the web view helper did not start in time")); });
}

WebViewClient::~WebViewClient() {
    stopHelper();
}

void WebViewClient::start(const Request& request) {
    // One client serves one start: a second call, or a call after a failure, does nothing, so a
    // retry needs a new client.
    if (m_process || m_failed)
        return;
    const QFileInfo program(m_program);
    if (m_program.isEmpty() || !program.isFile() || !program.isExecutable()) {
        fail(QStringLiteral("the web view helper was not found at ") + m_program);
        return;
    }
    m_process = new QProcess(this);
    m_process->setProgram(program.absoluteFilePath());
    // The helper's own diagnostics (the web engine is talkative) are not this program's log.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &WebViewClient::readReports);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other process errors are left alone here; a crash also arrives through finished(), which
        // words it better.
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("the web view helper could not be started: ") + m_process->errorString());
    });
    // Even a normal exit with code 0 counts as a failure, because the page is gone while the
    // client still expects it.
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        m_running = false;
        fail(status == QProcess::CrashExit
                 ? QStringLiteral("the web view helper crashed")
                 : QStringLiteral("the web view helper ended (exit code %1)").arg(code));
    });

    // Set before the first send(), which drops commands while this is false. QProcess buffers what
    // is written while the process is still starting.
    m_running = true;
    m_startTimer.start(m_startLimit);
    m_process->start(QIODevice::ReadWrite);
    send(QStringLiteral("agent"), request.userAgent);
    send(QStringLiteral("title"), request.title);
    send(request.mode == Mode::embedded ? QStringLiteral("embed") : QStringLiteral("window"));
    send(QStringLiteral("load"), request.address);
}

void WebViewClient::showEmbedded() {
    send(QStringLiteral("show"));
}

void WebViewClient::reload() {
    send(QStringLiteral("reload"));
}

void WebViewClient::send(const QString& command, const QString& argument) {
    if (!m_process || !m_running)
        return;
    // One command per line: a line break inside a value would start another command.
    QString line = command;
    // An empty value sends the bare command, so an empty title goes out as "title" with no
    // trailing space.
    if (!argument.isEmpty()) {
        QString value = argument;
        value.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        line += QLatin1Char(' ') + value;
    }
    m_process->write(line.toUtf8() + '\n');
}

void WebViewClient::readReports() {
    // Output can arrive in fragments; an incomplete line stays in the process buffer until its
    // line break comes.
    while (m_process && m_process->canReadLine())
        handleReport(QString::fromUtf8(m_process->readLine()).trimmed());
}

void WebViewClient::handleReport(const QString& line) {
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString report = space < 0 ? line : line.left(space);
    const QString argument = space < 0 ? QString() : line.mid(space + 1);
    if (m_failed)
        return;
    if (report == QLatin1String("ready")) {
        m_startTimer.stop();
    } else if (report == QLatin1String("window")) {
        bool ok = false;
        const quint64 id = argument.toULongLong(&ok);
        if (ok && id != 0)
            emit windowReady(id);
        else
            fail(QStringLiteral("the web view helper reported no window"));
    } else if (report == QLatin1String("loaded")) {
        m_loadedOnce = true;
        emit loaded();
    } else if (report == QLatin1String("failed")) {
        const QString error = argument.isEmpty() ? QStringLiteral("the page could not be loaded") : argument;
        if (m_loadedOnce)
            emit navigationFailed(error);
        else
            fail(error);
    } else if (report == QLatin1String("back")) {
        emit backRequested();
    }
}

void WebViewClient::fail(const QString& error) {
    if (m_failed)
        return;
    m_failed = true;
    m_startTimer.stop();
    emit failed(error);
}

void WebViewClient::stopHelper() {
    QProcess* process = m_process;
    if (!process)
        return;
    m_process = nullptr;
    // From here on the exit is expected and must not reach fail() on a client that is being
    // destroyed.
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    // Ask it to end, and make sure it does: the process object outlives this client until then.
    process->write("quit\n");
    process->closeWriteChannel();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Without the new parent, the process object would be deleted together with this client,
        // cutting the polite exit short.
        process->setParent(app);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        // The process is the timer's context, so the kill is dropped if the helper ends and is
        // deleted within the three seconds.
        QTimer::singleShot(3000, process, [process] { process->kill(); });
    } else {
        delete process; // kills it
    }
}

} // namespace ostreva

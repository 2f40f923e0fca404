// ostreva-webview: shows one web page for the battery monitor in a process of its own.
//
// Commands arrive on standard input, one per line; reports leave on standard output, one per
// line. See web_view_host.h for both lists.
#include "command_reader.h"
#include "web_view_host.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The web engine needs shared OpenGL contexts before the application object exists. This is
    // the reason the web view lives in this process and not in the application's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostreva-BMS"));
    QApplication::setOrganizationName(QStringLiteral("Ostreva"));
    QApplication::setQuitOnLastWindowClosed(false);

    ostreva::WebViewHost host;
    ostreva::CommandReader reader;
    QObject::connect(&reader, &ostreva::CommandReader::lineRead, &host, &ostreva::WebViewHost::handleCommand);
    // The application closed our input: it has ended or dropped its screen.
    QObject::connect(&reader, &ostreva::CommandReader::inputClosed, &app, &QCoreApplication::quit);
    QObject::connect(&host, &ostreva::WebViewHost::quitRequested, &app, &QCoreApplication::quit);
    reader.start();
    host.report(QStringLiteral("ready"));
    return app.exec();
}

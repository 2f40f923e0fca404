// The layering rules of the code base, checked on the sources themselves: screens reach the
// machine through services, one class owns the stored battery list, one fleet poller serves the
// application, nothing outside the tests runs a nested event loop, and screens reach each other
// only through named routes.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Source {
    QString path; // relative to the source root
    QString text;
};

QList<Source> sourcesUnder(const QString& folder) {
    const QDir root(QStringLiteral(OSTREVA_SOURCE_DIR));
    QList<Source> out;
    QDirIterator it(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            out.push_back({root.relativeFilePath(f.fileName()), QString::fromUtf8(f.readAll())});
    }
    return out;
}

// "path:line: text" for every line of the files under `folder` that matches `pattern`, except
// in the files `allowed` names.
QStringList offending(const QString& folder, const QRegularExpression& pattern,
                      const QStringList& allowed = {}) {
    QStringList hits;
    for (const Source& s : sourcesUnder(folder)) {
        if (allowed.contains(s.path))
            continue;
        const QStringList lines = s.text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (pattern.match(lines[i]).hasMatch())
                hits << s.path + QLatin1Char(':') + QString::number(i + 1) + QStringLiteral(": ") +
                            lines[i].trimmed();
    }
    return hits;
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT
private slots:
    void sourcesAreFound() { QVERIFY(sourcesUnder(QStringLiteral("src/ui")).size() > 10); }

    void rules_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("allowed");
        QTest::newRow("screens include no platform header")
            << "src/ui"
            << "^\\s*#\\s*include\\s*[\"<](src/)?platform/" << QStringList();
        QTest::newRow("one owner of the stored battery list")
            << "src"
            << "battery_configs\"|prefkeys::batteryConfigs"
            << QStringList{QStringLiteral("src/services/battery_config_store.cpp"),
                           QStringLiteral("src/services/battery_config_store.h"),
                           QStringLiteral("src/core/pref_keys.h")};
        QTest::newRow("one fleet poller, made by the application's services")
            << "src"
            << "make_unique<FleetPoller>|new FleetPoller\\b"
            << QStringList{QStringLiteral("src/services/app_services.cpp")};
        QTest::newRow("the home screen has no std::function hooks") << "src/ui/home"
                                                                    << "std::function" << QStringList();
        QTest::newRow("one owner of the stored alert rules")
            << "src"
            << "notification_rules\"|prefkeys::notificationRules"
            << QStringList{QStringLiteral("src/services/alerts/notification_rule_store.cpp"),
                           QStringLiteral("src/core/pref_keys.h")};
        // The web engine lives in the helper program only: the application never links it, and
        // never sets the OpenGL attribute the engine needs (it slows every start).
        QTest::newRow("only the web view helper uses the web engine")
            << "src"
            << "QWebEngine|QtWebEngine|AA_ShareOpenGLContexts"
            << QStringList{QStringLiteral("src/webview/main.cpp"),
                           QStringLiteral("src/webview/web_view_host.cpp"),
                           QStringLiteral("src/webview/web_view_host.h")};
        // Outside addresses are build settings (the generated header), never written in a
        // source: not even as a default argument. An address after "//" counts, a version
        // number after "/" ("Chrome/120.0.0.0") does not.
        QTest::newRow("no address written in the sources")
            << "src"
            << "^[^/]*\"[^\"]*(?:(?<=//)|(?<![\\w./]))\\d{1,3}(?:\\.\\d{1,3}){3}(?![\\w.])" << QStringList();
        // What is fixed for a build comes from the build settings, never from the environment.
        QTest::newRow("no environment variable of the program's own")
            << "src"
            << "(qEnvironmentVariable\\w*|qgetenv|getenv)\\(\\s*(QStringLiteral\\()?\"OSTREVA"
            << QStringList();
        QTest::newRow("no nested event loop outside the tests")
            << "src"
            << "QCoro::waitFor|QEventLoop|->exec\\(\\)" << QStringList();
        // A screen opens another through the route table, never by its header; the shared
        // widgets include no screen at all.
        const QDir ui(QStringLiteral(OSTREVA_SOURCE_DIR "/src/ui"));
        for (const QString& feature : ui.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString own =
                feature == QStringLiteral("widgets") ? QString() : feature + QStringLiteral("/|");
            QTest::addRow("ui/%s includes no other screen folder", qPrintable(feature))
                << QStringLiteral("src/ui/") + feature
                << QStringLiteral("^\\s*#\\s*include\\s*[\"<](src/)?ui/(?!") + own +
                       QStringLiteral("widgets/)[^/]+/")
                << QStringList();
        }
    }
    void rules() {
        QFETCH(QString, folder);
        QFETCH(QString, pattern);
        QFETCH(QStringList, allowed);
        const QStringList hits = offending(folder, QRegularExpression(pattern), allowed);
        if (!hits.isEmpty())
            QFAIL(qPrintable(hits.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "test_layering.moc"

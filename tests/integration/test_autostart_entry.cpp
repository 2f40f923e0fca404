// The autostart entry as the desktop reads it: written for a program at an odd path, it passes
// desktop-file-validate and a real launcher (GLib's, which sessions use) starts that very
// program with the session's marker; switched off, the file is gone.
#include "core/desktop_entry.h"
#include "platform/autostart_entry.h"
#include "services/desktop_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ostreva;

namespace {

// Runs `program` with `args`; its exit code, or -1 when it could not start or took too long.
int run(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestAutostartEntry : public QObject {
    Q_OBJECT
private slots:
    void theLauncherStartsTheProgram_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "bin";
        QTest::newRow("spaces") << "My Programs/Ostreva BMS";
        QTest::newRow("dollar, quotes, backtick, backslash") << "a $HOME \"q\" `x` b\\s it's";
    }
    void theLauncherStartsTheProgram() {
        QFETCH(QString, folder);
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        QVERIFY2(!validate.isEmpty() && !gio.isEmpty(),
                 "scripts/setup installs desktop-file-utils and libglib2.0-bin");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A stand-in program that writes down how it was started.
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString program = dir.filePath(folder + QStringLiteral("/Ostreva-BMS"));
        const QString record = dir.filePath(QStringLiteral("started"));
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$OSTREVA_TEST_RECORD.part\"\n"
                         "mv \"$OSTREVA_TEST_RECORD.part\" \"$OSTREVA_TEST_RECORD\"\n");
            QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        }
        const QString entry = dir.filePath(QStringLiteral("config/autostart/com.ostreva.BmsMonitor.desktop"));
        DesktopSession session(entry, program);
        QVERIFY(!session.startsWithSession());
        QVERIFY(session.setStartWithSession(true));
        QVERIFY(session.startsWithSession());

        QString report;
        QCOMPARE(run(validate, {entry}, &report), 0);
        QVERIFY2(report.trimmed().isEmpty(), qPrintable(report));

        qputenv("OSTREVA_TEST_RECORD", QFile::encodeName(record));
        QCOMPARE(run(gio, {QStringLiteral("launch"), entry}, &report), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000); // the launcher does not wait for it
        QFile started(record);
        QVERIFY(started.open(QIODevice::ReadOnly));
        const QStringList argv = QString::fromUtf8(started.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(argv, (QStringList{program, QString(desktopentry::sessionStartMarker)}));

        QVERIFY(session.setStartWithSession(false));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!session.startsWithSession());
        QVERIFY(session.setStartWithSession(false)); // nothing to remove is no failure
    }

    // The folder follows XDG_CONFIG_HOME; unset, empty or relative, it is ~/.config.
    void defaultPath_data() {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << QByteArray("/srv/conf")
                             << "/srv/conf/autostart/com.ostreva.BmsMonitor.desktop";
        QTest::newRow("empty") << QByteArray("")
                               << QDir::homePath() + "/.config/autostart/com.ostreva.BmsMonitor.desktop";
        QTest::newRow("relative") << QByteArray("conf")
                                  << QDir::homePath() + "/.config/autostart/com.ostreva.BmsMonitor.desktop";
    }
    void defaultPath() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, expected);
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome);
        const QString path = AutostartEntry::defaultPath();
        if (had)
            qputenv("XDG_CONFIG_HOME", before);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(path, expected);
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "test_autostart_entry.moc"

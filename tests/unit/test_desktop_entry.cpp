// The autostart entry's text: the program's path as one Exec argument, however odd the path,
// the marker that tells a start by the session, and the desktop's ways of switching an entry off.
#include "core/desktop_entry.h"

#include <QTest>

using namespace ostreva;

class TestDesktopEntry : public QObject {
    Q_OBJECT
private slots:
    void quotedExecArgument_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/Ostreva-BMS"
                               << "\"/usr/bin/Ostreva-BMS\"";
        QTest::newRow("space") << "/opt/My Apps/Ostreva-BMS"
                               << "\"/opt/My Apps/Ostreva-BMS\"";
        // Quoting escapes first ('\$'), then the string value doubles that backslash.
        QTest::newRow("dollar") << "/opt/$HOME/x"
                                << "\"/opt/\\\\$HOME/x\"";
        QTest::newRow("double quote") << "/opt/a\"b/x"
                                      << "\"/opt/a\\\\\"b/x\"";
        QTest::newRow("backtick") << "/opt/a`b/x"
                                  << "\"/opt/a\\\\`b/x\"";
        QTest::newRow("backslash: four of them") << "/opt/a\\b/x"
                                                 << "\"/opt/a\\\\\\\\b/x\"";
        QTest::newRow("percent is no field code") << "/opt/100%/x"
                                                  << "\"/opt/100%%/x\"";
        QTest::newRow("single quote and others need no escape") << "/opt/it's;(a)&b/x"
                                                                << "\"/opt/it's;(a)&b/x\"";
        QTest::newRow("newline cannot be written") << "/opt/a\nb/x" << QString();
        QTest::newRow("tab cannot be written") << "/opt/a\tb/x" << QString();
    }
    void quotedExecArgument() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktopentry::quotedExecArgument(program), exec);
        const QByteArray entry = desktopentry::autostartEntry(program);
        if (exec.isEmpty())
            QVERIFY(entry.isEmpty());
        else
            QVERIFY(entry.contains(("\nExec=" + exec + " --autostart\n").toUtf8()));
    }

    void startedBySession_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("bySession");
        QTest::newRow("the user's start") << QStringList{"/usr/bin/Ostreva-BMS"} << false;
        QTest::newRow("the entry's start") << QStringList{"/usr/bin/Ostreva-BMS", "--autostart"} << true;
        QTest::newRow("among Qt's own options")
            << QStringList{"Ostreva-BMS", "-style", "Fusion", "--autostart"} << true;
        QTest::newRow("the program's own name does not count") << QStringList{"--autostart"} << false;
        QTest::newRow("only the whole word") << QStringList{"Ostreva-BMS", "--autostarted"} << false;
    }
    void startedBySession() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, bySession);
        QCOMPARE(desktopentry::startedBySession(arguments), bySession);
    }

    void entryStartsProgram_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("starts");
        QTest::newRow("our own entry")
            << desktopentry::autostartEntry(QStringLiteral("/usr/bin/Ostreva-BMS")) << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n")
                                << false;
        QTest::newRow("switched off by the desktop")
            << QByteArray("[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("Hidden in another group counts not")
            << QByteArray("[Desktop Entry]\nExec=x\n[Desktop Action New]\nHidden=true\n") << true;
        QTest::newRow("Hidden=false") << QByteArray("[Desktop Entry]\nHidden = false\n") << true;
    }
    void entryStartsProgram() {
        QFETCH(QByteArray, text);
        QFETCH(bool, starts);
        QCOMPARE(desktopentry::entryStartsProgram(text), starts);
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "test_desktop_entry.moc"

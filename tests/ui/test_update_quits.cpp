// A signed installer that was started ends the program: the whole program runs in a child
// process with its tray, and the process has to exit, whether its window is shown or closed
// into the tray. On an X display (the second run of this test) the desktop's tray is a real
// one, started here. The X run is the one that shows the fault: there the quit asks the shown
// window to close, and a root that hides into the tray cancels it; offscreen it went through.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestUpdateQuits : public QObject {
    Q_OBJECT

    static bool onX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

private slots:
    void initTestCase() {
        if (!onX())
            return;
        // The tray of a plain X session; the child waits until it is there.
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty())
            QSKIP("no trayer: scripts/setup installs it");
        m_tray.setProgram(trayer);
        m_tray.setArguments({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"),
                             QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200")});
        m_tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tray.start();
        QVERIFY(m_tray.waitForStarted());
    }
    void cleanupTestCase() {
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.terminate();
            m_tray.waitForFinished(5000);
        }
    }

    void updateEndsTheProgram_data() {
        QTest::addColumn<bool>("toTray");
        QTest::newRow("window shown") << false;
        QTest::newRow("window closed into the tray") << true;
    }
    void updateEndsTheProgram() {
        QFETCH(bool, toTray);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString temp = home.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(UPDATE_QUIT_CHILD),
                    {temp, onX() ? QStringLiteral("system-tray") : QStringLiteral("assume-tray"),
                     toTray ? QStringLiteral("to-tray") : QStringLiteral("stay")});
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(120000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString why = out + QString::fromLocal8Bit(child.readAllStandardError()).right(3000);
        QVERIFY2(ended, qPrintable(why));
        QVERIFY2(out.contains(QStringLiteral("notice shown\n")), qPrintable(why));
        if (onX())
            QVERIFY2(out.contains(QStringLiteral("system tray present\n")), qPrintable(why));
        if (toTray) // the tray was in effect: closing the window hid it and the program ran on
            QVERIFY2(out.contains(QStringLiteral("window in the tray\n")), qPrintable(why));
        QVERIFY2(out.contains(QStringLiteral("installer started\n")), qPrintable(why));
        QVERIFY2(QFile::exists(QDir(temp).filePath(QStringLiteral("ostreva-test-installer.ran"))),
                 qPrintable(why));
        // The event loop ended by itself, not by the child's own guard.
        QVERIFY2(!out.contains(QStringLiteral("still running")), qPrintable(why));
        QVERIFY2(out.contains(QStringLiteral("exited 0\n")), qPrintable(why));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

private:
    QProcess m_tray;
};

QTEST_MAIN(TestUpdateQuits)
#include "test_update_quits.moc"

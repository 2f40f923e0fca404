// One program per user: a second start of the real executable asks the first to show its
// window and ends with status 0; a socket left by a killed program does not block the next.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QProcess* start(QObject* parent) {
        auto* p = new QProcess(parent);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(OSTREVA_APP_PATH), {});
        return p;
    }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("run/ostreva-bms-monitor.sock")); }

    // A second start hands over to `first` and ends at once with status 0.
    void handsOver(QProcess* first) {
        QObject scope;
        QByteArray firstOutput;
        QProcess* second = start(&scope);
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(!second->readAll().contains("INITSTATE CALLED"), "the second start built a window");
        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first->readAll())
                                     .contains("[SingleInstance] Another start asked to show the window."),
                                 10000);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void secondStartRaisesTheFirst() {
        QObject scope;
        QProcess* first = start(&scope);
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 20000);
        handsOver(first);
        QCOMPARE(first->state(), QProcess::Running);

        // Killed, the first leaves its socket behind; the next start takes over the name.
        first->kill();
        QVERIFY(first->waitForFinished());
        QVERIFY(QFile::exists(socketPath()));
        QProcess* third = start(&scope);
        QByteArray thirdOutput;
        QTRY_VERIFY_WITH_TIMEOUT((thirdOutput += third->readAll()).contains("INITSTATE CALLED"), 20000);
        handsOver(third);
        third->kill();
        third->waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"

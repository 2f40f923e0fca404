// The business import on a desktop without a keyring: the login still works for the import,
// and "Remember me" says that the password could not be remembered instead of writing it
// anywhere else.
#include "core/json.h"
#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/prefs_store.h"
#include "services/business_import.h"
#include "simulator.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"
#include "ui/settings/business_login_dialog.h"
#include "ui/settings/settings_business_flow.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace ostreva;

// Runs a device import from the settings page in a process whose session bus address leads
// nowhere, then checks what the import leaves behind. main() sets that address before the
// application object exists and runs the one slot. The slot fills in the login dialog through its
// real fields, waits for importFinished, and then looks at the snack bar, the preference file and
// the captured log. The log capture starts before the simulator and the page, so their lines are
// searched too.
class TestSettingsBusinessNoKeyring : public QObject {
    Q_OBJECT
private slots:
    void rememberMeWithoutKeyring() {
        ExpandablePanel::animationMs = 0;
        LogCapture log;
        sim::SimOptions o;
        o.packs = 2;
        o.modules = false;
        sim::Simulator sim(o);
        QVERIFY(sim.start());

        testsupport::ScreenFixture f(
            {.settings = testsupport::settingsFor(sim.serverAddress(), sim.accessToken(), buildSettings()),
             .preferenceFile = true,
             .systemDark = false});
        const QString path = f.path;
        QStackedWidget& stack = f.stack;
        QPointer<SettingsPage> page = f.showOverHome<SettingsPage>({820, 900}, QStringLiteral("/settings"));
        QTRY_VERIFY(page->isLoaded());

        // The spy must exist before the import starts, since it counts only what is emitted after
        // it was made.
        QSignalSpy done(&page->businessFlow(), &SettingsBusinessFlow::importFinished);
        page->businessFlow()._importDevicesFromQuillar();
        QTRY_VERIFY(page->findChild<BusinessLoginDialog*>());
        auto* d = page->findChild<BusinessLoginDialog*>();
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("businessUsernameField")),
                         sim.businessUsername());
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("businessPasswordField")),
                         sim.businessPassword());
        d->findChild<QCheckBox*>(QStringLiteral("rememberMeCheck"))->setChecked(true);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("dialogAccept")), Qt::LeftButton);
        // wait() sees only later emissions, so an import that is already finished is recognised by
        // the count first.
        QVERIFY(done.count() == 1 || done.wait(20000));

        const auto snacks =
            stack.findChildren<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
        QVERIFY(!snacks.isEmpty());
        QCOMPARE(snacks.last()->text(),
                 QStringLiteral(
                     "Business devices imported successfully.\nThe password could not be remembered: no "
                     "keyring is available on this computer."));
        QCOMPARE(page->configs().size(), size_t(2));
        // Opened afresh, so these checks see what reached the disk and not the page's own state.
        auto stored = PrefsStore::openFile(path);
        QVERIFY(!stored->contains(prefkeys::businessImportUsername.qname()));
        QVERIFY(!stored->contains(prefkeys::businessImportUntilMs.qname()));
        QVERIFY(!stored->contains(prefkeys::businessImportPassword.qname()));
        // The raw text is searched as well, because the key checks above would miss a password
        // stored under some other key.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(file.readAll()).contains(sim.businessPassword()));
        for (const QString& line : LogCapture::lines())
            QVERIFY2(!line.contains(sim.businessPassword()), qPrintable(line));
    }
};

// Takes the place of QTEST_MAIN, which would leave no room to change the environment before
// QApplication is constructed.
int main(int argc, char** argv) {
    // No session bus, so no keyring.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostreva-no-bus");
    QApplication app(argc, argv);
    TestSettingsBusinessNoKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_business_no_keyring.moc"

// Saves on a real full filesystem: a tmpfs of a few hundred KB, filled by the test. Whatever the
// user saved, the old file stays as it was and the screen says that it could not be saved.
#include "app/routes.h"
#include "core/battery_config.h"
#include "core/history_rules.h"
#include "core/pref_keys.h"
#include "platform/history_store.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/history/history_recorder.h"
#include "support/build_settings_for.h"
#include "support/screen_fixture.h"
#include "support/small_tmpfs.h"
#include "ui/history/history_page.h"
#include "ui/settings/battery_config_item_widget.h"
#include "ui/settings/settings_battery_panel.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/navigator.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace ostreva;
using testsupport::SmallTmpfs;

namespace {

const QString kFailure = QStringLiteral("Could not save settings: disk full");

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the callers.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using testsupport::settle;

QString snack(QWidget* window) {
    return testsupport::newestSnack(*window);
}

// The settings screen over a preference file of twenty validated batteries on the tmpfs.
struct SettingsFixture : testsupport::ScreenFixture {
    // The base class gets the preference path on the tmpfs and the seed function. Dialog answers
    // are reset here and again in the destructor, so one left unused by a data row does not reach
    // the next.
    explicit SettingsFixture(const SmallTmpfs& fs)
        : ScreenFixture({.settings = testsupport::withServer(QStringLiteral("http://127.0.0.1:9")),
                         .preferencePath = fs.filePath(QStringLiteral("preferences.json")),
                         .seed = twentyBatteries,
                         .systemDark = false}) {
        page = showOverHome<SettingsPage>({820, 1100}, QStringLiteral("/settings"));
        Dialogs::resetForTest();
    }
    ~SettingsFixture() { Dialogs::resetForTest(); }

    // Writes id-1 to id-20 with the codes OSV1001 to OSV1020 as one JSON string under a single
    // key. The grid voltage is stored as 230, the value the test later expects to see still shown
    // as saved.
    static void twentyBatteries(PrefsStore& prefs) {
        Json list = Json::array();
        for (int i = 1; i <= 20; ++i)
            list.push_back(BatteryConfig(QStringLiteral("id-%1").arg(i),
                                         QStringLiteral("OSV%1").arg(1000 + i),
                                         QStringLiteral("Pack %1").arg(i), true,
                                         ConnectionMethod::directServer, {}, false)
                               .toJson());
        prefs.set(prefkeys::batteryConfigs, dumpJson(list));
        prefs.set(prefkeys::gridVoltage, QStringLiteral("230"));
    }

    // Clicks the header only when the panel is collapsed, so a second call leaves it open. The
    // title must match a panel on the page, as the pointer is used unchecked.
    void openPanel(const QString& title) {
        settle();
        ExpandablePanel* p = page->panelByTitle(title);
        if (!p->isExpanded())
            QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
        settle();
    }
    // The index counts from 0 and must be below the number of cards. The panel is opened first,
    // then the card's editor if it is still closed.
    BatteryConfigItemWidget* openCard(int i) {
        openPanel(QStringLiteral("Battery Configurations"));
        BatteryConfigItemWidget* card = page->findChild<SettingsBatteryPanel*>()->cards()[size_t(i)];
        // The click goes to a fixed point near the header's left end instead of the centre, which
        // is QTest's default.
        if (!card->isEditorOpen())
            QTest::mouseClick(card->header(), Qt::LeftButton, {}, QPoint(60, 20));
        settle();
        return card;
    }

    // A QPointer turns null by itself if the page is destroyed.
    QPointer<SettingsPage> page;
};

} // namespace

// QtTest runs the private slots, and the _data slot feeds its rows to the test of the same name.
// As the class is declared in a .cpp file, the moc output has to be included at the end.
class TestFullDiskSaves : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ExpandablePanel::animationMs = 0; }
    void settingsSaveSaysItFailed_data();
    void settingsSaveSaysItFailed();
    void historyExportSaysItFailed();
};

// Each value picks a branch of the test by exact text. A value that matches none of the first
// three falls into the last branch, which deletes a battery.
void TestFullDiskSaves::settingsSaveSaysItFailed_data() {
    QTest::addColumn<QString>("save");
    QTest::newRow("grid voltage") << "grid voltage";
    QTest::newRow("dark mode") << "dark mode";
    QTest::newRow("battery name") << "battery name";
    QTest::newRow("delete a battery") << "delete a battery";
}

void TestFullDiskSaves::settingsSaveSaysItFailed() {
    QFETCH(QString, save);
    // Declared before the fixture and so destroyed after it: the screen and its store are gone
    // before the filesystem they write to.
    SmallTmpfs fs(256);
    OSTREVA_REQUIRE_TMPFS(fs);
    SettingsFixture f(fs);
    QVERIFY(f.page->isLoaded());
    QCOMPARE(f.page->configs().size(), size_t(20));
    const QByteArray before = readAll(f.path);
    // Guards the later comparison: two failed reads would both be empty and would count as an
    // unchanged file.
    QVERIFY(before.size() > 2000);

    // Filled only now, because the seeded preferences had to be written first.
    QVERIFY(fs.fill());
    if (save == QLatin1String("grid voltage")) {
        f.openPanel(QStringLiteral("Grid Voltage"));
        auto* edit = f.page->findChild<QLineEdit*>(QStringLiteral("gridVoltageField"));
        // Without clearing, the typed digits would join the text already in the field.
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("240"));
        QTest::mouseClick(f.page->findChild<QPushButton*>(QStringLiteral("saveGridVoltageButton")),
                          Qt::LeftButton);
    } else if (save == QLatin1String("dark mode")) {
        QTest::mouseClick(f.page->findChild<QAbstractButton*>(QStringLiteral("darkModeSwitch")),
                          Qt::LeftButton);
    } else if (save == QLatin1String("battery name")) {
        BatteryConfigItemWidget* card = f.openCard(0);
        auto* name = card->findChild<QLineEdit*>(QStringLiteral("batteryIdField"));
        auto* button = card->findChild<QPushButton*>(QStringLiteral("batteryIdButton"));
        QCOMPARE(button->text(), QStringLiteral("Edit")); // a saved name is opened for editing first
        QTest::mouseClick(button, Qt::LeftButton);
        name->setText(QStringLiteral("Garage"));
        // The same button now saves the name. It is looked up afresh, so the test does not depend
        // on the widget from before the first click.
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("batteryIdButton")), Qt::LeftButton);
    } else {
        BatteryConfigItemWidget* card = f.openCard(0);
        // The answer must be waiting before the click that asks for confirmation.
        Dialogs::answerNext(QDialog::Accepted);
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("deleteBottomButton")),
                          Qt::LeftButton);
    }
    // The failure is the message left on screen, after whatever the step says of itself.
    QTRY_COMPARE(snack(&f.stack), kFailure);
    // QTRY_COMPARE stops at the first match. Comparing again after settling catches a later
    // message that would cover the failure.
    settle();
    QCOMPARE(snack(&f.stack), kFailure);
    QCOMPARE(readAll(f.path), before);
    // A temporary or half-written file left behind would appear here as a second name.
    QCOMPARE(fs.files(), QStringList{QStringLiteral("preferences.json")});
    // The panel must go on showing the stored 230, not the 240 that was typed.
    if (save == QLatin1String("grid voltage"))
        QCOMPARE(f.page->panelByTitle(QStringLiteral("Grid Voltage"))->subtitle(),
                 QStringLiteral("Saved: 230 V"));
    if (save == QLatin1String("delete a battery"))
        QCOMPARE(f.nav.depth(), 2); // still on the settings screen

    // With room again, the next save goes through and says nothing of a failure.
    fs.makeRoom();
    QCoro::waitFor(f.page->_saveSettings());
    // The bytes must differ from the old file, except in the dark mode row, where equal bytes are
    // accepted. The last write must have succeeded in every row.
    QVERIFY(readAll(f.path) != before || save == QLatin1String("dark mode"));
    QVERIFY(f.prefs->lastWriteOk());
}

void TestFullDiskSaves::historyExportSaysItFailed() {
    using namespace history;
    SmallTmpfs fs(256);
    OSTREVA_REQUIRE_TMPFS(fs);
    // The history database lives outside the tmpfs, so filling that leaves only the export short
    // of room.
    QTemporaryDir dir;
    constexpr qint64 now = 1'780'315'200'000; // 2026-06-01 12:00 UTC
    testsupport::ScreenFixture f;
    AppServices& app = *f.app;
    app.history().enable(dir.filePath(QStringLiteral("history.sqlite")));
    // The lambda can use now without capturing it because it is constexpr.
    app.history().setClock([] { return QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()); });
    // A few rows: the whole export fits in the file's write buffer, so only the final flush
    // meets the full disk.
    std::vector<HistoryRow> rows;
    // Runs from ten minutes before now up to, but not including, now: 600,000 / 60,000 = 10 rows.
    for (qint64 t = now - 600'000; t < now; t += 60'000) {
        HistoryRow r;
        r.code = QStringLiteral("OSV1001");
        r.timeMs = t;
        r.values[size_t(Column::Soc)] = 500;
        rows.push_back(r);
    }
    app.history().store()->writeCycle(rows, now);
    QStackedWidget& stack = f.stack;
    Navigator& nav = f.nav;
    stack.resize(900, 640);
    registerRoutes(nav, f.ctx);
    RouteArgs args;
    args.uniqueCode = QStringLiteral("OSV1001");
    args.batteryConfig = Json::parse(R"({"uniqueCode":"OSV1001","name":"Garage"})");
    auto* page = new HistoryPage(f.ctx, args);
    nav.push(page, route::history);
    stack.show();

    const QString out = fs.filePath(QStringLiteral("history.csv"));
    {
        // The inner scope closes the file, so its contents are flushed before the disk is filled.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier export\r\n");
    }
    QVERIFY(fs.fill());
    Dialogs::resetForTest();
    // Queued before the click, since the export asks for a file name.
    Dialogs::answerNextFileName(out);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("historyExport")), Qt::LeftButton);
    QTRY_COMPARE(snack(&stack), QStringLiteral("Export failed: disk full"));
    QCOMPARE(readAll(out), QByteArray("an earlier export\r\n"));
    QCOMPARE(fs.files(), QStringList{QStringLiteral("history.csv")});

    fs.makeRoom();
    Dialogs::answerNextFileName(out);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("historyExport")), Qt::LeftButton);
    QTRY_COMPARE(snack(&stack), QStringLiteral("Saved history.csv"));
    // One header line and the ten rows written above, each ended by a newline.
    QCOMPARE(readAll(out).count('\n'), 1 + 10);
    // Pops until the navigator refuses, then swaps the remaining page for an empty label. The
    // short wait lets deferred deletions run while the fixture's services still exist.
    while (nav.pop()) {
    }
    nav.replace(new QLabel);
    QTest::qWait(0);
}

QTEST_MAIN(TestFullDiskSaves)
#include "test_full_disk_saves.moc"

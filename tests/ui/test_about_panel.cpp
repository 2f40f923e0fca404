// The "About Us" section: its texts, the version line and the licence link.
#include "ui/settings/about_us_panel_content.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace ostreva;

namespace {
const QString kLicence = QStringLiteral("https://www.apache.org/licenses/LICENSE-2.0");

// Collects label texts at any depth, since findChildren searches recursively; button captions are
// not among them.
QStringList texts(const QWidget& w) {
    QStringList out;
    for (auto* l : w.findChildren<QLabel*>())
        out << l->text();
    return out;
}
} // namespace

class TestAboutPanel : public QObject {
    Q_OBJECT
private slots:
    // The expected text of the first row comes from buildVersion() itself, so that row checks the
    // prefix and the switch away from the loading text, not a particular version number.
    void version_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the build's version")
            << true << QStringLiteral("Version: ") + AboutUsPanelContent::buildVersion();
        QTest::newRow("cannot be read") << false << QStringLiteral("Version: Error");
    }
    void version() {
        QFETCH(bool, readable);
        QFETCH(QString, shown);
        AboutUsPanelContent content(kLicence);
        // Replacing the source after construction still takes effect because the panel reads it
        // later, from the event loop. An empty optional stands for a version that cannot be read.
        if (!readable)
            content.versionSource = [] { return std::optional<QString>(); };
        auto* line = content.findChild<QLabel*>(QStringLiteral("aboutVersion"));
        // Must be compared before anything runs the event loop; the QTRY_COMPARE below does run
        // it, and by then the loading text is replaced.
        QCOMPARE(line->text(), QStringLiteral("Version: Loading..."));
        QTRY_COMPARE(line->text(), shown);
        // Without this, an empty build version would let the first row pass on a bare "Version: ".
        QVERIFY(!AboutUsPanelContent::buildVersion().isEmpty());
    }

    void everyText() {
        AboutUsPanelContent content(kLicence);
        const QStringList all = texts(content);
        // Each entry has to equal the whole text of one label, so a changed space or bullet fails,
        // and the message names the missing text.
        for (const QString& t :
             {QStringLiteral("OSTREVA Battery Monitor"), QStringLiteral("Open Source Attribution"),
              QStringLiteral("License: Apache License 2.0"), QStringLiteral("Disclaimer"),
              QStringLiteral("Responsibility & Liability"),
              QStringLiteral(
                  "This app is an independent project and is not affiliated with or endorsed by the original "
                  "author of esphome-jk-bms."),
              QStringLiteral("• Our app will NOT and DEFINITELY NOT alter any parameters inside the BMS; we "
                             "only DISPLAY "
                             "the data."),
              QStringLiteral(
                  "• Always rely on your BMS and hardware safety features for critical decisions.")})
            QVERIFY2(all.contains(t), qPrintable(t));
        // Only fragments are checked here, which leaves the wording around them free to change.
        const QString credit = content.findChild<QLabel*>(QStringLiteral("aboutAttribution"))->text();
        QVERIFY(credit.contains(QStringLiteral("'esphome-jk-bms'")));
        QVERIFY(credit.contains(QStringLiteral("syssi")));
        auto* bold = content.findChild<QLabel*>(QStringLiteral("aboutDisplayOnly"));
        QVERIFY(bold->font().bold() && bold->font().underline());
        auto* link = content.findChild<QPushButton*>(QStringLiteral("licenceLink"));
        QCOMPARE(link->text(), QStringLiteral("View Apache License 2.0"));
        QVERIFY(link->font().underline());
    }

    void licenceLink_data() {
        QTest::addColumn<bool>("browser");
        QTest::newRow("opens in the browser") << true;
        QTest::newRow("no browser: nothing happens") << false;
    }
    void licenceLink() {
        QFETCH(bool, browser);
        QWidget window;
        auto* content = new AboutUsPanelContent(kLicence, &window);
        QList<QUrl> opened;
        // Records the address instead of launching anything, so the test neither needs a browser
        // nor leaves one open.
        content->openUrl = [&](const QUrl& url) {
            opened << url;
            return browser;
        };
        window.show();
        QTest::mouseClick(content->findChild<QPushButton*>(QStringLiteral("licenceLink")), Qt::LeftButton);
        // Comparing the whole list also catches a second attempt after a failed one.
        QCOMPARE(opened, QList<QUrl>{QUrl(kLicence)});
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // A snack bar is looked for under the window, the panel's parent, so one placed outside
        // the panel itself is found too.
        QCOMPARE(window.findChildren<QLabel*>(QStringLiteral("snackBar")).size(), 0);
    }
};

QTEST_MAIN(TestAboutPanel)
#include "test_about_panel.moc"

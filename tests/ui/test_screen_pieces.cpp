#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/title_bar.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ostreva;

// The pieces every screen builds its frame from: the title bar's options and the transient
// message's tones.
class TestScreenPieces : public QObject {
    Q_OBJECT
private slots:
    void init() { Dialogs::resetForTest(); }

    // A long battery name ends in an ellipsis instead of pushing the buttons off the bar; the
    // whole name stays the title and the tool tip.
    void elidedTitleKeepsTheButtonsOnTheBar() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        const QString name = QStringLiteral("Battery - ") + QString(80, QLatin1Char('W'));
        auto* bar = new TitleBar(QString(), &window);
        bar->setHome([] {});
        bar->setTitleElided(true);
        auto* last =
            bar->addAction(icons::settings, QStringLiteral("Settings"), QStringLiteral("settingsAction"));
        bar->setTitle(name);
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(360, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->width(), 360);
        QCOMPARE(bar->title(), name);
        auto* title = bar->findChild<QLabel*>(QStringLiteral("titleBarTitle"));
        QCOMPARE(title->toolTip(), plainToolTip(name));
        QVERIFY2(
            last->geometry().right() <= bar->width(),
            qPrintable(
                QStringLiteral("button ends at %1 of %2").arg(last->geometry().right()).arg(bar->width())));
        QVERIFY(title->width() < title->fontMetrics().horizontalAdvance(name));
    }

    // Where the title stands: after the leading button, or in the middle of the whole bar.
    void titleAlignment_data() {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("centredOnTheBar");
        QTest::newRow("start") << int(TitleBar::TitleAlignment::Start) << false;
        QTest::newRow("bar centre") << int(TitleBar::TitleAlignment::BarCentre) << true;
    }
    void titleAlignment() {
        QFETCH(int, alignment);
        QFETCH(bool, centredOnTheBar);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new TitleBar(QStringLiteral("Notification Automation"), &window);
        int backs = 0;
        auto* back = bar->setBack([&backs] { ++backs; });
        bar->setTitleAlignment(TitleBar::TitleAlignment(alignment));
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(480, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(back->objectName(), QStringLiteral("backAction"));
        QCOMPARE(back->toolTip(), QStringLiteral("Back"));
        back->click();
        QCOMPARE(backs, 1);
        auto* title = bar->findChild<QLabel*>(QStringLiteral("titleBarTitle"));
        const QRect room = title->contentsRect().translated(title->pos());
        QCOMPARE(qAbs(room.center().x() - bar->rect().center().x()) <= 1, centredOnTheBar);
    }

    // A failure is red, a notice dark grey; a failure shown after another message replaces it.
    void snackTone_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QColor>("background");
        QTest::newRow("notice") << false << QColor(0x32, 0x32, 0x32);
        QTest::newRow("error") << true << QColor(0xd3, 0x2f, 0x2f);
    }
    void snackTone() {
        QFETCH(bool, error);
        QFETCH(QColor, background);
        QWidget window;
        auto* content = new QLabel(QStringLiteral("content"), &window);
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        showSnackBar(content, QStringLiteral("first"));
        const QString text = QStringLiteral("Could not save settings: disk full");
        if (error)
            showSnackBar(content, text, SnackTone::Error);
        else
            showSnackBar(content, text);
        QCOMPARE(shownSnackBarText(content), text);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto snacks = window.findChildren<QLabel*>(QStringLiteral("snackBar"));
        QCOMPARE(snacks.size(), 1);
        const QImage image = snacks.first()->grab().toImage();
        // Inside the padding, clear of the rounded corners and of the text.
        QCOMPARE(QColor(image.pixel(image.width() / 2, 4)), background);
    }
};

QTEST_MAIN(TestScreenPieces)
#include "test_screen_pieces.moc"

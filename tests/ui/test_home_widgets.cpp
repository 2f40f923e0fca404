// The drawn widgets of the home screen: gauge, status dot, power flow and summary panel.
// Set OSTREVA_SHOTS=<folder> to also write what they look like as PNG files.
#include "ui/widgets/connection_status_indicator.h"
#include "ui/widgets/power_flow_indicator.h"
#include "ui/widgets/radial_gauge.h"
#include "ui/widgets/summary_panel.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <functional>
#include <limits>

using namespace ostreva;

namespace {
// Calls `f` on every paint event of `watched`.
class PaintSpy : public QObject {
public:
    PaintSpy(QWidget* watched, std::function<void()> f) : m_f(std::move(f)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            m_f();
        return false;
    }

private:
    std::function<void()> m_f;
};
} // namespace

class TestHomeWidgets : public QObject {
    Q_OBJECT
private slots:
    void gaugeColour_data();
    void gaugeColour();
    void gaugeTextReads_data();
    void gaugeTextReads();
    void gaugeNeedleEases();
    void gaugeCentreText_data();
    void gaugeCentreText();
    void gaugeTicks();
    void dotStatus_data();
    void dotStatus();
    void flowDuration_data();
    void flowDuration();
    void flowColour_data();
    void flowColour();
    void flowAnimationRules();
    void batteryIcon();
    void flowPainterRepaintRule();
    void flowLeavesNoStaleDot_data();
    void flowLeavesNoStaleDot();
    void summaryRows();
    void summaryFiguresSelectable();
    void renderSheet();
};

void TestHomeWidgets::gaugeColour_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QColor>("expected");
    const QColor red = RadialGauge::bandColor(0, true), orange = RadialGauge::bandColor(30, true),
                 light = RadialGauge::bandColor(60, true), green = RadialGauge::bandColor(90, true);
    QVERIFY(red != orange && orange != light && light != green);
    QTest::newRow("20 red") << 20.0 << true << red;
    QTest::newRow("20.5 orange") << 20.5 << true << orange;
    QTest::newRow("40 orange") << 40.0 << true << orange;
    QTest::newRow("80 light green") << 80.0 << true << light;
    QTest::newRow("81 green") << 81.0 << true << green;
    QTest::newRow("not connected grey") << 90.0 << false << QColor(0x9e, 0x9e, 0x9e);
}

void TestHomeWidgets::gaugeColour() {
    QFETCH(double, value);
    QFETCH(bool, connected);
    QFETCH(QColor, expected);
    RadialGauge g;
    g.setConnected(connected);
    g.setValue(value, false);
    QCOMPARE(g.color(), expected);
}

// The value's text keeps the band's hue but reads on the card in both themes (3:1: it is large
// text); a band colour that already reads is drawn as it is.
void TestHomeWidgets::gaugeTextReads_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("dark");
    for (const bool dark : {false, true}) {
        const char* theme = dark ? "dark" : "light";
        QTest::addRow("%s red", theme) << 10.0 << true << dark;
        QTest::addRow("%s orange", theme) << 30.0 << true << dark;
        QTest::addRow("%s light green", theme) << 60.0 << true << dark;
        QTest::addRow("%s green", theme) << 90.0 << true << dark;
        QTest::addRow("%s grey", theme) << 90.0 << false << dark;
    }
}

void TestHomeWidgets::gaugeTextReads() {
    QFETCH(double, value);
    QFETCH(bool, connected);
    QFETCH(bool, dark);
    RadialGauge g;
    g.setConnected(connected);
    g.setValue(value, false);
    const QColor card = themeColors(dark).surface;
    const QColor band = g.color(), text = g.textColor(card);
    QVERIFY2(contrastRatio(text, card) >= 3.0,
             qPrintable(QStringLiteral("%1 on %2").arg(text.name(), card.name())));
    if (contrastRatio(band, card) >= 3.0)
        QCOMPARE(text, band);
    else
        QVERIFY(qAbs(text.toHsl().hslHue() - band.toHsl().hslHue()) <= 3 ||
                band.toHsl().hslSaturation() == 0);
}

void TestHomeWidgets::gaugeNeedleEases() {
    RadialGauge hidden;
    hidden.setValue(57.5, true);
    QCOMPARE(hidden.needleValue(), 57.5); // not on screen: no animation
    QCOMPARE(hidden.text(), QStringLiteral("58%"));

    RadialGauge shown;
    shown.resize(160, 160);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    shown.setValue(80, true);
    QCOMPARE(shown.value(), 80.0);     // the band and text move at once …
    QVERIFY(shown.needleValue() < 80); // … the needle eases there
    QTRY_COMPARE(shown.needleValue(), 80.0);

    // A change of one percent moves the tip about 4 px: a handful of frames, not one for each
    // of the animation's ticks, and the last one with the needle at its place.
    int paints = 0;
    double paintedAt = 0;
    PaintSpy spy(&shown, [&] {
        ++paints;
        paintedAt = shown.needleValue();
    });
    shown.setValue(81, true);
    QVERIFY(shown.needleValue() < 81);
    QTRY_COMPARE(paintedAt, 81.0);
    QTest::qWait(100);
    QVERIFY2(paints >= 3 && paints <= 15, qPrintable(QString::number(paints)));
}

void TestHomeWidgets::gaugeCentreText_data() {
    QTest::addColumn<bool>("given");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("needle");
    QTest::newRow("rounded") << true << 57.5 << "58%" << 57.5;
    QTest::newRow("zero is a value") << true << 0.0 << "0%" << 0.0;
    QTest::newRow("above the scale: text as is, needle at the end") << true << 140.0 << "140%" << 100.0;
    QTest::newRow("below the scale") << true << -5.0 << "-5%" << 0.0;
    QTest::newRow("nothing ever read") << false << 0.0 << "--" << 0.0;
}

void TestHomeWidgets::gaugeCentreText() {
    QFETCH(bool, given);
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, needle);
    RadialGauge g;
    g.setValue(33, false);
    if (given)
        g.setValue(value, false);
    else
        g.clearValue();
    QCOMPARE(g.text(), text);
    QCOMPARE(g.needleValue(), needle);
    QCOMPARE(g.hasValue(), given);
}

namespace {
// Marks along an arc of the drawn gauge: the number of separate runs of ink met when walking
// from the 0 end of the scale to the 100 end at `radius` from the centre.
int inkRunsAlongScale(const QImage& img, double radius) {
    const QPointF c(img.width() / 2.0, img.height() / 2.0);
    const QColor bg = img.pixelColor(1, 1);
    int runs = 0;
    bool inInk = false;
    for (double deg = 226; deg >= -46; deg -= 0.1) {
        const double rad = deg * M_PI / 180.0;
        const QPoint p(int(std::lround(c.x() + radius * std::cos(rad))),
                       int(std::lround(c.y() - radius * std::sin(rad))));
        const QColor px = img.pixelColor(p);
        const bool ink = std::abs(px.red() - bg.red()) + std::abs(px.green() - bg.green()) +
                             std::abs(px.blue() - bg.blue()) >
                         45;
        if (ink && !inInk)
            ++runs;
        inInk = ink;
    }
    return runs;
}
} // namespace

void TestHomeWidgets::gaugeTicks() {
    // The detail screen's 250 px gauge with nothing read: only the ring and the scale are drawn.
    QWidget host;
    host.setAutoFillBackground(true);
    host.resize(250, 250);
    auto* g = new RadialGauge(&host);
    g->setGeometry(0, 0, 250, 250);
    g->setConnected(true);
    const QImage img = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Just inside the ring, where major and minor ticks both reach: every tick.
    const double side = 250, band = std::max(6.0, side * 0.085), r = side / 2.0 - band / 2.0 - 1.0;
    const double outer = r - band / 2.0 - 3.0;
    const int majors = 100 / RadialGauge::kMajorStep + 1;
    QCOMPARE(RadialGauge::kMinorTicks, 3);
    QCOMPARE(inkRunsAlongScale(img, outer - side * 0.015), majors + (majors - 1) * RadialGauge::kMinorTicks);
    // Further in, only the longer major ticks.
    QCOMPARE(inkRunsAlongScale(img, outer - side * 0.042), majors);
}

void TestHomeWidgets::dotStatus_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("ageSeconds"); // -1: no time
    QTest::addColumn<int>("expected");
    QTest::newRow("poll failed") << false << 10 << int(DotStatus::appOffline);
    QTest::newRow("no time") << true << -1 << int(DotStatus::moduleOffline);
    QTest::newRow("fresh") << true << 5 << int(DotStatus::online);
    QTest::newRow("exactly an hour") << true << 3600 << int(DotStatus::online);
    QTest::newRow("an hour and a second") << true << 3601 << int(DotStatus::moduleOffline);
}

void TestHomeWidgets::dotStatus() {
    QFETCH(bool, connected);
    QFETCH(int, ageSeconds);
    QFETCH(int, expected);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    std::optional<QDateTime> last;
    if (ageSeconds >= 0)
        last = now.addSecs(-ageSeconds);
    QCOMPARE(int(dotStatusFor(connected, last, now)), expected);
}

void TestHomeWidgets::flowDuration_data() {
    QTest::addColumn<double>("power");
    QTest::addColumn<int>("ms");
    QTest::newRow("440") << 440.0 << 5000;
    QTest::newRow("441") << 441.0 << 4000;
    QTest::newRow("880") << 880.0 << 4000;
    QTest::newRow("-1000") << -1000.0 << 3000;
    QTest::newRow("1760") << 1760.0 << 2000;
    QTest::newRow("1761") << 1761.0 << 500;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 500;
}

void TestHomeWidgets::flowDuration() {
    QFETCH(double, power);
    QFETCH(int, ms);
    QCOMPARE(PowerFlowIndicator::_mapPowerToDuration(power), ms);
}

void TestHomeWidgets::flowColour_data() {
    QTest::addColumn<double>("soc");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("20 red") << 20.0 << QColor(0xe5, 0x39, 0x35);
    QTest::newRow("35 orange") << 35.0 << QColor(0xfb, 0x8c, 0x00);
    QTest::newRow("35.1 green") << 35.1 << QColor(0x43, 0xa0, 0x47);
}

void TestHomeWidgets::flowColour() {
    QFETCH(double, soc);
    QFETCH(QColor, expected);
    QCOMPARE(PowerFlowIndicator::socColor(soc), expected);
}

void TestHomeWidgets::flowAnimationRules() {
    qint64 clock = 1000;
    PowerFlowIndicator f;
    f.setClock([&clock] { return clock; });

    // Current 0: no dot, no animation.
    f.setInputs(50, 0, 500, true);
    QVERIFY(!f.isAnimating());
    QVERIFY(!f.showsDot());
    QCOMPARE(f.cycleMs(), 4000);

    // Discharging at 300 W: 5 s cycle, the dot runs out of the battery.
    f.setInputs(50, -5, -300, true);
    QVERIFY(f.isAnimating());
    clock += 1250;
    QCOMPARE(f.animationValue(), 0.25);
    QCOMPARE(f.dotPosition(), 0.25);

    // Only the current flips: the animation runs on and the dot reverses at once.
    f.setInputs(50, 5, -300, true);
    QVERIFY(f.isAnimating());
    QCOMPARE(f.dotPosition(), 0.75);

    // A new power restarts the cycle at 0 with the new speed.
    f.setInputs(50, 5, 1000, true);
    QCOMPARE(f.cycleMs(), 3000);
    QCOMPARE(f.animationValue(), 0.0);
    clock += 1500 + 3000;
    QCOMPARE(f.animationValue(), 0.5); // it repeats

    // No data: stopped.
    f.setInputs(50, 5, 1000, false);
    QVERIFY(!f.isAnimating());
    QCOMPARE(f.animationValue(), 0.0);

    // A module that reports current but no power: the dot must not freeze when current appears.
    PowerFlowIndicator g;
    g.setClock([&clock] { return clock; });
    g.setInputs(60, 0, 0, true);
    QVERIFY(!g.isAnimating());
    g.setInputs(60, 3, 0, true);
    QVERIFY(g.isAnimating());
    g.setInputs(60, 0, 0, true);
    QVERIFY(!g.isAnimating());
}

static QImage paintBattery(const BatteryIconPainter& painter) {
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    painter.paint(p, QSizeF(40, 40));
    return img;
}

void TestHomeWidgets::batteryIcon() {
    const QColor c(0x43, 0xa0, 0x47);
    // Half full: the lower part of the body is filled, the upper part is not.
    const QImage half = paintBattery(BatteryIconPainter(50, c, true));
    QCOMPARE(half.pixelColor(16, 33).rgb(), c.rgb());
    QCOMPARE(half.pixelColor(16, 12).alpha(), 0);
    // Outline in the colour.
    QCOMPARE(half.pixelColor(0, 20).rgb(), c.rgb());
    // Out of range: clamped to full.
    const QImage over = paintBattery(BatteryIconPainter(150, c, true));
    QCOMPARE(over.pixelColor(16, 8).rgb(), c.rgb());
    // No data: grey outline, no fill.
    const QImage none = paintBattery(BatteryIconPainter(50, c, false));
    QCOMPARE(none.pixelColor(16, 33).alpha(), 0);
    QCOMPARE(none.pixelColor(0, 20).rgb(), QColor(0x9e, 0x9e, 0x9e).rgb());

    QVERIFY(!BatteryIconPainter(50, c, true).shouldRepaint(BatteryIconPainter(50, c, true)));
    QVERIFY(BatteryIconPainter(51, c, true).shouldRepaint(BatteryIconPainter(50, c, true)));
    QVERIFY(BatteryIconPainter(50, Qt::red, true).shouldRepaint(BatteryIconPainter(50, c, true)));
    QVERIFY(BatteryIconPainter(50, c, false).shouldRepaint(BatteryIconPainter(50, c, true)));
}

void TestHomeWidgets::flowPainterRepaintRule() {
    const PowerFlowPainter a(0.5, Qt::gray, Qt::green, true);
    QVERIFY(!PowerFlowPainter(0.5, Qt::black, Qt::green, true).shouldRepaint(a)); // line colour ignored
    QVERIFY(PowerFlowPainter(0.6, Qt::gray, Qt::green, true).shouldRepaint(a));
    QVERIFY(PowerFlowPainter(0.5, Qt::gray, Qt::red, true).shouldRepaint(a));
    QVERIFY(PowerFlowPainter(0.5, Qt::gray, Qt::green, false).shouldRepaint(a));
}

// The dot stands half beyond the line at either end. When it jumps from one end (a new power
// restarts the cycle, or the current turns round) and then moves on, the screen holds no dot
// pixels past the line's ends: what the window shows (its backing store, not a fresh render) is
// read after the frames.
void TestHomeWidgets::flowLeavesNoStaleDot_data() {
    QTest::addColumn<double>("nextCurrent");
    QTest::addColumn<double>("nextPower");
    QTest::addColumn<bool>("ownBackground");
    QTest::newRow("new power, plain parent") << -5.0 << -600.0 << false;
    QTest::newRow("new power, own background") << -5.0 << -600.0 << true;
    QTest::newRow("current turns round") << 5.0 << -300.0 << false;
}

void TestHomeWidgets::flowLeavesNoStaleDot() {
    QFETCH(double, nextCurrent);
    QFETCH(double, nextPower);
    QFETCH(bool, ownBackground);
    qint64 clock = 0;
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Qt::white);
    window.setPalette(pal);
    window.resize(320, 44);
    auto* f = new PowerFlowIndicator(&window);
    f->setGeometry(0, 0, 320, 44);
    if (ownBackground)
        f->setBackground(Qt::white);
    f->setClock([&clock] { return clock; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Discharging: the dot runs to the inverter's end and stands there, half past the line.
    f->setInputs(80, -5, -300, true);
    QCoreApplication::processEvents();
    clock = 4990;
    f->tick();
    QVERIFY(f->dotPosition() > 0.99);
    // It jumps to the other end, then moves to the middle over a few frames.
    f->setInputs(80, nextCurrent, nextPower, true);
    QCoreApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
        clock += f->cycleMs() / 10;
        f->tick();
        QCoreApplication::processEvents();
    }
    QVERIFY(f->dotPosition() > 0.3 && f->dotPosition() < 0.7);

    const QImage shown =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(320, 44));
    const QColor dot = PowerFlowIndicator::socColor(80);
    const auto isDot = [&](QRgb p) {
        return std::abs(qRed(p) - dot.red()) + std::abs(qGreen(p) - dot.green()) +
                   std::abs(qBlue(p) - dot.blue()) <
               120;
    };
    const auto isLine = [](QRgb p) {
        return std::abs(qRed(p) - 0x9e) < 30 && std::abs(qRed(p) - qBlue(p)) < 10;
    };
    // The line's ends, found on its middle row (the dot in the middle covers only its middle).
    const int mid = 22;
    int first = -1, last = -1;
    for (int x = 0; x < shown.width(); ++x)
        if (isLine(shown.pixel(x, mid))) {
            if (first < 0)
                first = x;
            last = x;
        }
    QVERIFY2(first > 40 && last > first + 100,
             qPrintable(QStringLiteral("line %1..%2").arg(first).arg(last)));
    // The gaps between the line and the two icons (8 pixels wide) hold no dot.
    QStringList stale;
    for (int y = mid - 8; y <= mid + 8; ++y)
        for (int x : {first - 6, first - 5, first - 4, first - 3, first - 2, first - 1, last + 1, last + 2,
                      last + 3, last + 4, last + 5, last + 6})
            if (isDot(shown.pixel(x, y)))
                stale << QStringLiteral("(%1,%2)").arg(x).arg(y);
    if (const QString dir = qEnvironmentVariable("OSTREVA_SHOTS"); !dir.isEmpty())
        shown.save(dir +
                   QStringLiteral("/power_flow_after_jump_%1.png")
                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',')));
    QVERIFY2(stale.isEmpty(),
             qPrintable(QStringLiteral("dot pixels past the line's ends: ") + stale.join(u' ')));
}

void TestHomeWidgets::summaryRows() {
    SummaryPanel panel;
    auto text = [&panel](const char* name) {
        auto* l = panel.findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<missing>");
    };
    // No grid voltage stored.
    panel.setFigures({});
    QCOMPARE(text("summaryGridLabel"), QStringLiteral("Grid @ "));
    QCOMPARE(text("summaryGridValue"), QStringLiteral("0.00 A"));
    QVERIFY(!panel.socGauge()->isConnected());

    panel.setFigures({52.0, -10.0, 460.0, 2.0, 64.4, true, QStringLiteral("230"), 2, 2}, false);
    QCOMPARE(text("summaryVoltageValue"), QStringLiteral("52.0 V"));
    QCOMPARE(text("summaryCurrentValue"), QStringLiteral("-10.00 A"));
    QCOMPARE(text("summaryPowerValue"), QStringLiteral("460.00 W"));
    QCOMPARE(text("summaryGridLabel"), QStringLiteral("Grid @ 230"));
    QCOMPARE(text("summaryGridValue"), QStringLiteral("2.00 A"));
    QVERIFY(panel.socGauge()->isConnected());
    QCOMPARE(panel.socGauge()->text(), QStringLiteral("64%"));
    QVERIFY(panel.flow()->isAnimating());
    auto* reporting = panel.findChild<QLabel*>(QStringLiteral("summaryReporting"));
    QVERIFY(reporting->isHidden()); // every selected pack is in the figures

    // A selected pack is missing from the figures; then none of them is.
    panel.setFigures({52.0, -10.0, 460.0, 2.0, 64.4, true, QStringLiteral("230"), 2, 3}, false);
    QVERIFY(!reporting->isHidden());
    QCOMPARE(reporting->text(), QStringLiteral("2 of 3 packs reporting"));
    panel.setFigures({0, 0, 0, 0, 0, false, QStringLiteral("230"), 0, 1}, false);
    QCOMPARE(reporting->text(), QStringLiteral("0 of 1 pack reporting"));
    panel.setFigures({});
    QVERIFY(reporting->isHidden());
}

// The figures can be selected with the mouse; the pointer coming over one makes it so, and it
// looks the same before and after (a figure that moved or changed on hover would be a fault).
void TestHomeWidgets::summaryFiguresSelectable() {
    SummaryPanel panel;
    panel.resize(420, 220);
    panel.setFigures({52.0, -10.0, 460.0, 2.0, 64.4, true, QStringLiteral("230"), 2, 2}, false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    for (const char* name :
         {"summaryVoltageValue", "summaryCurrentValue", "summaryPowerValue", "summaryGridValue"}) {
        auto* value = panel.findChild<QLabel*>(QLatin1String(name));
        QVERIFY2(value, name);
        const QImage before = value->grab().toImage();
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), value->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(value, &enter);
        QVERIFY2(value->textInteractionFlags() & Qt::TextSelectableByMouse, name);
        QCOMPARE(value->grab().toImage(), before);
        // A new figure after the hover shows as before.
        panel.setFigures({51.5, -9.5, 455.0, 1.5, 60.0, true, QStringLiteral("230"), 2, 2}, false);
        QVERIFY(!value->text().isEmpty());
    }
    QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("summaryPowerValue"))->text(),
             QStringLiteral("455.00 W"));
}

void TestHomeWidgets::renderSheet() {
    const QString dir = qEnvironmentVariable("OSTREVA_SHOTS");
    for (bool dark : {false, true}) {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        applyTheme(*app, dark);
        QWidget sheet;
        sheet.resize(760, 560);
        auto place = [&sheet](QWidget* w, int x, int y, int wd, int ht) {
            w->setParent(&sheet);
            w->setGeometry(x, y, wd, ht);
        };
        const double socs[] = {12, 30, 64, 95};
        for (int i = 0; i < 4; ++i) {
            auto* g = new RadialGauge;
            g->setConnected(true);
            g->setValue(socs[i], false);
            place(g, 10 + i * 170, 10, 160, 160);
        }
        auto* grey = new RadialGauge;
        grey->setValue(47, false);
        place(grey, 10, 180, 160, 160);
        auto* big = new RadialGauge;
        big->setConnected(true);
        big->setValue(100, false);
        place(big, 180, 180, 250, 250);
        for (int i = 0; i < 3; ++i) {
            auto* d = new ConnectionStatusIndicator;
            d->setStatus(DotStatus(i));
            place(d, 450 + i * 30, 190, 18, 18);
        }
        auto* f1 = new PowerFlowIndicator;
        f1->setInputs(18, 10, 520, true);
        place(f1, 440, 230, 300, 44);
        auto* f2 = new PowerFlowIndicator;
        f2->setInputs(70, -8, -400, false);
        place(f2, 440, 280, 300, 44);
        auto* summary = new SummaryPanel;
        summary->setFigures({52.3, -12.5, -650.4, 2.83, 58, true, QStringLiteral("230"), 2, 3}, false);
        place(summary, 10, 400, 500, 150);
        const QImage img = sheet.grab().toImage();
        QVERIFY(!img.isNull());
        if (!dir.isEmpty())
            QVERIFY(img.save(
                dir + (dark ? QStringLiteral("/widgets-dark.png") : QStringLiteral("/widgets-light.png"))));
    }
}

QTEST_MAIN(TestHomeWidgets)
#include "test_home_widgets.moc"

// Every screen of the program, as a screen reader, a user with a larger system font and a user
// who needs strong contrast find it: each control named, each label readable against what is
// actually drawn behind it in both themes, no text cut off with the font 1.5 × larger. Set
// OSTREVA_SHOTS=<folder> to also write a picture of each screen walked.
#include "ui/every_screen.h"

#include "app/routes.h"
#include "core/history_rules.h"
#include "platform/history_store.h"
#include "services/history/history_recorder.h"
#include "support/accessible_tree.h"
#include "support/screen_fixture.h"
#include "ui/health/daily_energy_chart.h"
#include "ui/health/health_page.h"
#include "ui/history/history_page.h"
#include "ui/home/battery_card.h"
#include "ui/home/home_selection_dialog.h"
#include "ui/home/home_summary_tile.h"
#include "ui/settings/business_login_dialog.h"
#include "ui/widgets/accessible_widgets.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/theme.h"
#include "ui/wifi/wifi_result_dialog.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>
#include <QToolButton>

using namespace ostreva;
using namespace ostreva::testsupport;

namespace {

// The widgets of `screen` a user sees, of type T.
template <typename T> QList<T*> shown(QWidget* screen) {
    QList<T*> out;
    for (T* w : screen->findChildren<T*>())
        if (w->isVisible() && w->width() > 0 && w->height() > 0)
            out << w;
    return out;
}

QString textOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (auto* t = qobject_cast<QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        return b->text();
    }
    return {};
}

// The text as shown: rich text reduced to its words, the mnemonic marks taken out.
QString plainTextOf(QWidget* w) {
    QString t = textOf(w);
    if (auto* l = qobject_cast<QLabel*>(w);
        l &&
        (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(t)))) {
        QTextDocument doc;
        doc.setHtml(t);
        t = doc.toPlainText();
    }
    if (qobject_cast<QAbstractButton*>(w))
        t.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return t.trimmed();
}

// The labels and text buttons of `screen` a user can see now: shown, with text, and not inside
// a folded part (a closed panel's body has no height).
QList<QWidget*> textsOn(QWidget* screen) {
    QList<QWidget*> texts;
    for (QLabel* l : shown<QLabel>(screen))
        texts << l;
    for (QAbstractButton* b : shown<QAbstractButton>(screen))
        texts << b;
    QList<QWidget*> out;
    for (QWidget* w : texts) {
        if (plainTextOf(w).isEmpty())
            continue;
        bool folded = false;
        for (QWidget* p = w->parentWidget(); p && p != screen; p = p->parentWidget())
            folded = folded || p->width() <= 0 || p->height() <= 0;
        if (!folded)
            out << w;
    }
    return out;
}

// Runs `check` on the screen as it opened and then with each of its panels open in turn (the
// settings screen opens one at a time).
void forEachView(QWidget* screen, const std::function<void()>& check) {
    check();
    for (auto* panel : screen->findChildren<ExpandablePanel*>()) {
        if (!panel->isVisible())
            continue;
        panel->setExpanded(true, false);
        QTest::qWait(50);
        check();
    }
}

// Scrolls every scroll area around `w` so that `w` is in view, as a user would.
void bringIntoView(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p))
            area->ensureWidgetVisible(w, 0, 0);
    }
}

// The part of `w` the window shows, in window coordinates: clipped by every ancestor.
QRect visiblePart(QWidget* w) {
    QWidget* window = w->window();
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return r & window->rect();
}

// The colour most pixels of `img` have.
QColor dominant(const QImage& img) {
    QHash<QRgb, int> count;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++count[img.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

// The pixel of `img` that stands out most from `behind`.
QColor mostDistinct(const QImage& img, const QColor& behind) {
    QColor best = behind;
    double most = 1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            if (const double r = contrastRatio(c, behind); r > most) {
                most = r;
                best = c;
            }
        }
    return best;
}

double pointSize(const QWidget* w) {
    const QFont f = w->font();
    if (f.pointSizeF() > 0)
        return f.pointSizeF();
    return f.pixelSize() * 72.0 / w->logicalDpiY();
}

// Large text (18 pt, or 14 pt bold) needs 3:1, all other text 4.5:1.
double requiredRatio(const QWidget* w) {
    const double pt = pointSize(w);
    const bool bold = w->font().weight() >= QFont::DemiBold;
    return pt >= 18 || (bold && pt >= 14) ? 3.0 : 4.5;
}

void maybeSave(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("OSTREVA_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window->grab().save(QDir(dir).filePath(QString(name).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                           QStringLiteral(".png")));
}

// Whether `w`'s text fits the place it is given. A wrapped label needs the height its text
// takes at its width; any other text its full length and one line's height.
QString cutOff(QWidget* w) {
    const QString text = plainTextOf(w);
    const QFontMetrics fm = w->fontMetrics();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->wordWrap()) {
            const int needed = l->heightForWidth(l->width());
            if (needed > l->height() + 1)
                return QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(l->height());
            return {};
        }
        const QSize hint = l->sizeHint();
        if (hint.width() > l->width() + 1 || hint.height() > l->height() + 1)
            return QStringLiteral("needs %1×%2, has %3×%4")
                .arg(hint.width())
                .arg(hint.height())
                .arg(l->width())
                .arg(l->height());
        return {};
    }
    auto* b = qobject_cast<QAbstractButton*>(w);
    int needed = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        needed = std::max(needed, fm.horizontalAdvance(line));
    if (!b->icon().isNull())
        needed += b->iconSize().width() + 4;
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    if (auto* t = qobject_cast<QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
        needed = std::max(fm.horizontalAdvance(text), b->iconSize().width());
    // A tool button narrower than it asks for shortens its text with an ellipsis. Its own size
    // hint leaves out the side padding of its style sheet, which narrows the text's room further:
    // that padding is counted here.
    if (qobject_cast<QToolButton*>(b)) {
        int padding = 0;
        static const QRegularExpression sidePadding(
            QStringLiteral("QToolButton\\s*\\{[^}]*padding:\\s*(\\d+)px(?:\\s+(\\d+)px)?"));
        if (const auto m = sidePadding.match(b->styleSheet()); m.hasMatch())
            padding = 2 * (m.captured(2).isEmpty() ? m.captured(1) : m.captured(2)).toInt();
        const int asks = std::max(b->sizeHint().width(), needed + padding);
        if (asks > b->width())
            return QStringLiteral("shortened: needs %1 px of width, has %2").arg(asks).arg(b->width());
    }
    if (needed > b->width() || fm.height() * lines > b->height())
        return QStringLiteral("text needs %1×%2, has %3×%4")
            .arg(needed)
            .arg(fm.height() * lines)
            .arg(b->width())
            .arg(b->height());
    return {};
}

// Whether `w` lies inside every ancestor up to the window or to a scroll area that can scroll
// to it.
QString clipped(QWidget* w) {
    QWidget* window = w->window();
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
            area && area->viewport() == p) {
            // Inside a scroll area: what the viewport does not show must be reachable by scrolling.
            auto* scroll = qobject_cast<QScrollArea*>(area);
            QWidget* content = scroll ? scroll->widget() : nullptr;
            if (!content)
                return {};
            if (content->width() > p->width() + 1 &&
                area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                return describe(area) + QStringLiteral(" is too narrow and cannot scroll sideways");
            if (content->height() > p->height() + 1 &&
                area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                return describe(area) + QStringLiteral(" is too low and cannot scroll");
            return {};
        }
        const QRect inP(w->mapTo(p, QPoint(0, 0)), w->size());
        if (!p->rect().contains(inP.adjusted(1, 1, -1, -1)))
            return p == window ? QStringLiteral("outside the window")
                               : QStringLiteral("cut by ") + describe(p);
        if (p == window)
            break;
    }
    return {};
}

// Every name in the visible tree under `iface`, with its role.
void collectNames(QAccessibleInterface* iface, QList<std::pair<QString, QAccessible::Role>>& names,
                  int depth = 0) {
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible)
        return;
    names.append({iface->text(QAccessible::Name), iface->role()});
    for (int i = 0; i < iface->childCount(); ++i)
        collectNames(iface->child(i), names, depth + 1);
}
QStringList namesUnder(QWidget* w, QAccessible::Role role = QAccessible::NoRole) {
    QList<std::pair<QString, QAccessible::Role>> all;
    collectNames(QAccessible::queryAccessibleInterface(w), all);
    QStringList out;
    for (const auto& [name, r] : all)
        if (role == QAccessible::NoRole || r == role)
            out << name;
    return out;
}

// The texts whose size the program sets itself, as one view shows them: each by its name, with
// its size in points and why it does not fit (empty when it does).
struct Measured {
    double points = 0;
    QString cut;
};
using Measures = QMap<QString, Measured>;

void measureLabels(QWidget* root, const QString& name, Measures& out) {
    int i = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || (w->objectName() != name && !w->property(qPrintable(name)).toBool()))
            continue;
        bringIntoView(w);
        Measured m;
        m.points = pointSize(w);
        m.cut = cutOff(w);
        if (m.cut.isEmpty())
            m.cut = clipped(w);
        out.insert(i ? QStringLiteral("%1 %2").arg(name).arg(i) : name, m);
        ++i;
    }
}

// A card's name is drawn in full when the name is short.
void measureCardNames(QWidget* root, const QString& shortName, Measures& out) {
    for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("cardName"))) {
        if (!w->isVisible())
            continue;
        Measured m;
        m.points = pointSize(w);
        const QFontMetrics fm = w->fontMetrics();
        if (fm.horizontalAdvance(shortName) > w->width() || fm.height() > w->height())
            m.cut = QStringLiteral("\"%1\" needs %2×%3, has %4×%5")
                        .arg(shortName)
                        .arg(fm.horizontalAdvance(shortName))
                        .arg(fm.height())
                        .arg(w->width())
                        .arg(w->height());
        out.insert(QStringLiteral("cardName"), m);
        return;
    }
}

// The gauges' drawn value: its size, and whether it stays inside the ring's middle.
void measureGauges(QWidget* root, Measures& out) {
    for (RadialGauge* g : root->findChildren<RadialGauge*>()) {
        if (!g->isVisible())
            continue;
        const QString key = g->form() == RadialGauge::Form::Summary ? QStringLiteral("gauge (summary)")
                                                                    : QStringLiteral("gauge");
        if (out.contains(key))
            continue;
        const QFont f = g->textFont();
        Measured m;
        m.points = f.pixelSize() * 72.0 / g->logicalDpiY();
        const double w = QFontMetricsF(f).horizontalAdvance(g->text());
        if (w > g->textRoom())
            m.cut = QStringLiteral("\"%1\" needs %2 px, the ring holds %3")
                        .arg(g->text())
                        .arg(w)
                        .arg(g->textRoom());
        out.insert(key, m);
        // How much of the room it takes, to tell a value held back by the ring from one that
        // does not grow.
        out.insert(key + QStringLiteral(" share"), Measured{w / g->textRoom(), {}});
    }
}

// How a control's outline is found in a picture of it.
enum class Outline {
    Edge,     // a border along the widget's edges (fields, outlined buttons)
    Whole,    // the widget's shape itself (a switch's track)
    Indicator // the box or ring before a check box's or radio button's text
};

// The contrast of `w`'s outline against what surrounds it, as `window` shows it: the colour
// along the outline that stands out most from the colour around it. `why` names both.
double outlineContrast(QWidget* window, QWidget* w, Outline kind, QString& why) {
    QRect part(QPoint(0, 0), w->size());
    if (kind == Outline::Indicator) {
        QStyleOptionButton opt;
        opt.initFrom(w);
        part = w->style()->subElementRect(qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonIndicator
                                                                         : QStyle::SE_CheckBoxIndicator,
                                          &opt, w);
    }
    const QRect inWindow(w->mapTo(window, part.topLeft()), part.size());
    const int m = 3;
    const QRect grabbed = inWindow.adjusted(-m, -m, m, m) & window->rect();
    const QImage img = window->grab(grabbed).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inner = inWindow.translated(-grabbed.topLeft());
    QHash<QRgb, int> around;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!inner.contains(x, y))
                ++around[img.pixel(x, y)];
    QRgb outside = 0;
    int most = -1;
    for (auto it = around.cbegin(); it != around.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            outside = it.key();
        }
    // Along the edges' middle halves (away from rounded corners), a few pixels deep; or all of it.
    auto onOutline = [&](int x, int y) {
        if (!inner.contains(x, y))
            return false;
        if (kind != Outline::Edge)
            return true;
        const int dx = std::min(x - inner.left(), inner.right() - x);
        const int dy = std::min(y - inner.top(), inner.bottom() - y);
        const bool midRow = std::abs(y - inner.center().y()) < inner.height() / 4;
        const bool midColumn = std::abs(x - inner.center().x()) < inner.width() / 4;
        return (dx < 3 && midRow) || (dy < 3 && midColumn);
    };
    double best = 1;
    QColor drawn(outside);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (onOutline(x, y))
                if (const double r = contrastRatio(QColor(img.pixel(x, y)), QColor(outside)); r > best) {
                    best = r;
                    drawn = QColor(img.pixel(x, y));
                }
    why = QStringLiteral("%1 on %2").arg(drawn.name(), QColor(outside).name());
    return best;
}

// An outlined button: no fill of its own, a border in its style sheet.
bool isOutlinedButton(QWidget* w) {
    const QString sheet = w->styleSheet();
    return qobject_cast<QPushButton*>(w) && sheet.contains(QStringLiteral("transparent")) &&
           QRegularExpression(QStringLiteral("QPushButton\\s*\\{[^}]*border:\\s*1px solid"))
               .match(sheet)
               .hasMatch();
}

constexpr qint64 kNow = 1'780'315'200'000; // 2026-06-01 12:00 UTC

// A screen fixture whose history holds five hours of one battery, the last reading at 11:59:50.
struct HistoryFixture : ScreenFixture {
    HistoryFixture() {
        using namespace history;
        app->history().enable(dir.filePath(QStringLiteral("history.sqlite")));
        app->history().setClock([] { return QDateTime::fromMSecsSinceEpoch(kNow, QTimeZone::utc()); });
        stack.resize(900, 640);
        registerRoutes(nav, ctx);
        std::vector<HistoryRow> rows;
        for (qint64 t = kNow - 5 * hourMs; t < kNow; t += 10'000) {
            HistoryRow r;
            r.code = QStringLiteral("OSV1001");
            r.timeMs = t;
            r.values[size_t(Column::Soc)] = 500 + (t - kNow) / 60'000; // 20.0 % rising to 49.9 %
            r.values[size_t(Column::Power)] = 12'000;                  // 1200.0 W
            r.values[size_t(Column::Temp1)] = 254;                     // 25.4 °C
            rows.push_back(r);
        }
        app->history().store()->writeCycle(rows, kNow);
    }
    ~HistoryFixture() {
        while (nav.pop()) {
        }
        nav.replace(new QLabel);
        QTest::qWait(0);
    }
    RouteArgs args() const {
        RouteArgs a;
        a.uniqueCode = QStringLiteral("OSV1001");
        a.batteryConfig = Json::parse(R"({"uniqueCode":"OSV1001","name":"Garage"})");
        a.capacityAh = 280;
        return a;
    }
};

} // namespace

class TestScreenReadability : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> m_sim;

    static void everyScreenRows() {
        QTest::addColumn<QString>("screen");
        for (const QString& s : everyScreen())
            QTest::newRow(qPrintable(s)) << s;
    }

private slots:
    void initTestCase() {
        sim::SimOptions o;
        o.packs = 2;
        o.token = kEveryScreenToken;
        m_sim = std::make_unique<sim::Simulator>(o);
        QVERIFY(m_sim->start());
    }

    // No control a user acts on goes without a name, on any screen.
    void everyControlIsNamed_data() { everyScreenRows(); }
    void everyControlIsNamed() {
        QFETCH(QString, screen);
        EveryScreenRoot r(*m_sim, false);
        QWidget* page = r.open(screen);
        QVERIFY(page);
        QStringList unnamed;
        collectUnnamed(QAccessible::queryAccessibleInterface(page), unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
        if (screen != QStringLiteral("detail"))
            return;
        // The live battery's cells, as a screen reader finds them on the detail screen.
        auto* cells = page->findChild<DetailCellList*>();
        QVERIFY(cells);
        const QString summary = QAccessible::queryAccessibleInterface(cells)->text(QAccessible::Name);
        const auto m =
            QRegularExpression(QStringLiteral("Cell voltages, (\\d+) cells, lowest Cell \\d+ \\d\\.\\d{3} V, "
                                              "highest Cell \\d+ \\d\\.\\d{3} V"))
                .match(summary);
        QVERIFY2(m.hasMatch(), qPrintable(summary));
        const QStringList each = namesUnder(cells).filter(
            QRegularExpression(QStringLiteral("^Cell \\d+: \\d\\.\\d{3} V(, lowest|, highest)?$")));
        QCOMPARE(each.size(), m.captured(1).toInt());
        QCOMPARE(each.filter(QStringLiteral(", lowest")).size(), 1);
        QCOMPARE(each.filter(QStringLiteral(", highest")).size(), 1);
    }

    // The cell list says each cell's number and voltage, which is lowest and highest, and which
    // the battery did not report; the list as a whole says the same in one sentence.
    void cellListSaysEachCell_data() {
        QTest::addColumn<QList<double>>("volts"); // below 0: not reported
        QTest::addColumn<qint64>("minCell");
        QTest::addColumn<qint64>("maxCell");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("summary");
        QTest::newRow("lowest and highest")
            << QList<double>{3.301, 3.289, 3.342} << qint64(2) << qint64(3)
            << QStringList{"Cell 1: 3.301 V", "Cell 2: 3.289 V, lowest", "Cell 3: 3.342 V, highest"}
            << "Cell voltages, 3 cells, lowest Cell 2 3.289 V, highest Cell 3 3.342 V";
        QTest::newRow("one not reported")
            << QList<double>{3.301, -1, 3.342, 3.3} << qint64(4) << qint64(3)
            << QStringList{"Cell 1: 3.301 V", "Cell 2: not reported", "Cell 3: 3.342 V, highest",
                           "Cell 4: 3.300 V, lowest"}
            << "Cell voltages, 4 cells, lowest Cell 4 3.300 V, highest Cell 3 3.342 V, 1 not reported";
        // The module names an unreported cell as the lowest: nothing is said to be lowest.
        QTest::newRow("lowest not reported")
            << QList<double>{-1, 3.31} << qint64(1) << qint64(2)
            << QStringList{"Cell 1: not reported", "Cell 2: 3.310 V, highest"}
            << "Cell voltages, 2 cells, highest Cell 2 3.310 V, 1 not reported";
        QTest::newRow("no cells") << QList<double>{} << qint64(0) << qint64(0) << QStringList{}
                                  << "Cell voltages, Cell count is 0.";
    }
    void cellListSaysEachCell() {
        QFETCH(QList<double>, volts);
        QFETCH(qint64, minCell);
        QFETCH(qint64, maxCell);
        QFETCH(QStringList, cells);
        QFETCH(QString, summary);
        installAccessibleWidgets();
        // The cells as the detail screen builds them from a reading.
        Json readings = Json::object();
        for (int i = 0; i < volts.size(); ++i) {
            Json& v = readings["cell_voltage_" + std::to_string(i + 1)];
            if (volts[i] >= 0)
                v = volts[i];
        }
        const Json config{{"uniqueCode", "OSV1002"}, {"connectionMethod", 1}};
        const auto entries = detailview::cellEntries(readings, config);
        QCOMPARE(qsizetype(entries.size()), volts.size());
        DetailCellList list;
        list.setCells(entries, detailview::shownExtreme(entries, minCell),
                      detailview::shownExtreme(entries, maxCell), qint64(volts.size()));
        list.setExpanded(true);
        list.resize(400, 400);
        list.show();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&list);
        QCOMPARE(iface->role(), QAccessible::List);
        QCOMPARE(iface->text(QAccessible::Name), summary);
        // Walked as a screen reader walks it: every cell box in order, and no dash read out.
        QStringList found;
        for (const QString& n : namesUnder(&list))
            if (n.startsWith(QStringLiteral("Cell ")) && n.contains(QLatin1Char(':')))
                found << n;
        QCOMPARE(found, cells);
        QVERIFY(!namesUnder(&list).contains(QStringLiteral("—")));
    }

    // The history and health charts say what they show: the range and the latest values.
    void chartsSayTheirRangeAndLatestValues() {
        installAccessibleWidgets();
        HistoryFixture f;
        f.nav.pushNamed(route::history, f.args());
        f.stack.show();
        auto* history = qobject_cast<HistoryPage*>(f.nav.top());
        QVERIFY(history);
        QTRY_VERIFY(history->chartModel());
        QStringList charts = namesUnder(history, QAccessible::Chart);
        QCOMPARE(charts.size(), 1);
        const QRegularExpression socLine(QStringLiteral("State of charge from \\d+ \\w+ \\d\\d:\\d\\d to 1 "
                                                        "Jun \\d\\d:\\d\\d, latest: State of charge 50%"));
        QVERIFY2(socLine.match(charts.first()).hasMatch(), qPrintable(charts.first()));
        // Another quantity with the charge beside it: both latest values, each in its unit.
        history->setSeries(HistoryPage::Series::Power, true);
        charts = namesUnder(history, QAccessible::Chart);
        QVERIFY2(charts.first().endsWith(QStringLiteral("latest: Power %1 W, State of charge 50%")
                                             .arg(QLocale().toString(1200.0, 'f', 0))),
                 qPrintable(charts.first()));
        history->setSeries(HistoryPage::Series::Temperatures, false);
        charts = namesUnder(history, QAccessible::Chart);
        QVERIFY2(charts.first().endsWith(QStringLiteral("latest: Sensor 1 25.4 °C")),
                 qPrintable(charts.first()));

        f.nav.pushNamed(route::health, f.args());
        auto* health = qobject_cast<HealthPage*>(f.nav.top());
        QVERIFY(health);
        auto* energy = health->findChild<DailyEnergyChart*>();
        QVERIFY(energy);
        QTRY_VERIFY(!energy->days().empty());
        charts = namesUnder(health, QAccessible::Chart);
        QCOMPARE(charts.size(), 1);
        // 1.2 kW for the five hours before noon: 6 kWh charged that day.
        QVERIFY2(QRegularExpression(QStringLiteral("Daily energy from 1 Jun to 1 Jun, latest day: charged "
                                                   "6\\.0 kWh, discharged 0\\.0 kWh"))
                     .match(charts.first())
                     .hasMatch(),
                 qPrintable(charts.first()));
        energy->setDays({});
        QCOMPARE(namesUnder(health, QAccessible::Chart), QStringList{"Daily energy, no days recorded"});
    }

    // A card whose battery is not connected says so in red that reads on the card in either
    // theme, and keeps reading when the theme is switched while it shows.
    void notConnectedCardReadsInBothThemes_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light, then dark") << false;
        QTest::newRow("dark, then light") << true;
    }
    void notConnectedCardReadsInBothThemes() {
        QFETCH(bool, dark);
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        auto restore = qScopeGuard([app] { applyTheme(*app, false); });
        applyTheme(*app, dark);
        BatteryCard card(0);
        BatteryCardView v;
        v.name = QStringLiteral("Shed");
        v.connected = false;
        v.hasReading = true;
        v.soc = 40;
        v.estimate = QStringLiteral("Not Connected");
        card.setView(v, false);
        card.resize(360, 420);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto* estimate = card.findChild<QLabel*>(QStringLiteral("cardEstimate"));
        QVERIFY(estimate);
        for (const bool now : {dark, !dark}) {
            if (now != dark)
                applyTheme(*app, now);
            QCoreApplication::processEvents();
            const QImage img = card.grab(QRect(estimate->mapTo(&card, QPoint(0, 0)), estimate->size()))
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);
            const QColor text = estimate->palette().color(QPalette::WindowText);
            const QColor behind = dominant(img);
            QVERIFY2(text.red() > 2 * text.green() && text.red() > 2 * text.blue(), qPrintable(text.name()));
            QVERIFY2(contrastRatio(text, behind) >= requiredRatio(estimate),
                     qPrintable(QStringLiteral("%1 on %2 (%3 theme): %4:1")
                                    .arg(text.name(), behind.name(), now ? "dark" : "light")
                                    .arg(contrastRatio(text, behind), 0, 'f', 2)));
        }
    }

    // Each label and text button, scrolled into view, against the colour drawn behind it.
    void textStandsOutFromItsBackground_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("dark");
        for (const QString& s : everyScreen()) {
            QTest::newRow(qPrintable(s + QStringLiteral(" light"))) << s << false;
            QTest::newRow(qPrintable(s + QStringLiteral(" dark"))) << s << true;
        }
    }
    void textStandsOutFromItsBackground() {
        QFETCH(QString, screen);
        QFETCH(bool, dark);
        EveryScreenRoot r(*m_sim, dark);
        QWidget* page = r.open(screen);
        QVERIFY(page);
        QCOMPARE(appliedThemeIsDark(), dark);
        maybeSave(r.root.get(), screen + (dark ? QStringLiteral(" dark") : QStringLiteral(" light")));
        QStringList failures;
        int measured = 0;
        forEachView(page, [&] {
            for (QWidget* w : textsOn(page)) {
                if (!w->isEnabled())
                    continue;
                bringIntoView(w);
                const QRect part = visiblePart(w);
                if (part.width() < 4 || part.height() < 4)
                    continue;
                // Covered by a sheet over it: not what the user reads now.
                QWidget* top = r.root->childAt(part.center());
                if (top && top != w && !w->isAncestorOf(top) && !top->isAncestorOf(w))
                    continue;
                const QImage img = r.root->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
                const QColor behind = dominant(img);
                // A label's text is in its palette; a button's colour can change with its state
                // (checked, under the pointer), so there it is the drawn pixel standing out most.
                QColor text = w->palette().color(w->foregroundRole());
                if (qobject_cast<QAbstractButton*>(w))
                    text = mostDistinct(img, behind);
                const double ratio = contrastRatio(text, behind);
                ++measured;
                if (ratio + 0.005 < requiredRatio(w)) {
                    const QString line =
                        QStringLiteral("%1 \"%2\": %3 on %4 is %5:1, needs %6:1")
                            .arg(describe(w), plainTextOf(w).left(40), text.name(), behind.name())
                            .arg(ratio, 0, 'f', 2)
                            .arg(requiredRatio(w), 0, 'f', 1);
                    failures << line;
                }
            }
        });
        failures.removeDuplicates();
        QVERIFY(measured > 0);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // The outlines of the controls (text fields, switches, check boxes, radio buttons, outlined
    // buttons) stand out 3:1 from what is around them in both themes, on every screen and dialog
    // that has them.
    void controlOutlinesStandOut_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        for (const char* kind : {"text field", "switch", "check box", "radio button", "outlined button"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 light").arg(QLatin1String(kind)))) << kind << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 dark").arg(QLatin1String(kind)))) << kind << true;
        }
    }
    void controlOutlinesStandOut() {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        auto restore = qScopeGuard([app] { applyTheme(*app, false); });
        const Outline how =
            kind == QStringLiteral("switch") ? Outline::Whole
            : kind.startsWith(QStringLiteral("text")) || kind.startsWith(QStringLiteral("outlined"))
                ? Outline::Edge
                : Outline::Indicator;
        auto isKind = [&](QWidget* w) {
            if (kind == QStringLiteral("text field"))
                return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
            if (kind == QStringLiteral("switch"))
                return qobject_cast<SettingsSwitch*>(w) != nullptr;
            if (kind == QStringLiteral("check box"))
                return qobject_cast<QCheckBox*>(w) != nullptr;
            if (kind == QStringLiteral("radio button"))
                return qobject_cast<QRadioButton*>(w) != nullptr;
            return isOutlinedButton(w);
        };
        QStringList failures;
        int measured = 0;
        auto measureAll = [&](QWidget* window, QWidget* under, const QString& where) {
            if (QWidget* f = QApplication::focusWidget())
                f->clearFocus();
            QCoreApplication::processEvents();
            for (QWidget* w : under->findChildren<QWidget*>()) {
                // A switched-off control need not stand out; a spin box's own field has its frame.
                if (!w->isVisible() || !w->isEnabled() || !isKind(w) || w->width() < 4 || w->height() < 4 ||
                    qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                    continue;
                if (auto* b = qobject_cast<QAbstractButton*>(w);
                    b && how == Outline::Indicator && b->isChecked())
                    continue; // a ticked box is filled; the empty one shows only its outline
                bringIntoView(w);
                if (visiblePart(w).size() != w->size())
                    continue;
                QString why;
                const double ratio = outlineContrast(window, w, how, why);
                ++measured;
                if (ratio + 0.005 < 3.0) {
                    const QString line = QStringLiteral("%1 %2 on %3: %4 is %5:1")
                                             .arg(describe(w), plainTextOf(w).left(30), where, why)
                                             .arg(ratio, 0, 'f', 2);
                    failures << line;
                }
            }
        };
        for (const QString& screen : {QStringLiteral("settings"), QStringLiteral("upgrade"),
                                      QStringLiteral("alerts"), QStringLiteral("history")}) {
            EveryScreenRoot r(*m_sim, dark);
            QWidget* page = r.open(screen);
            QVERIFY(page);
            forEachView(page, [&] { measureAll(r.root.get(), page, screen); });
        }
        applyTheme(*app, dark);
        {
            const std::vector<Json> configs{
                Json::parse(R"({"id":"id-0","uniqueCode":"OSV1001","name":"Shed"})"),
                Json::parse(R"({"id":"id-1","uniqueCode":"OSV1002","name":"Barn"})")};
            HomeSelectionDialog selection(configs, {QStringLiteral("id-0")});
            selection.show();
            QVERIFY(QTest::qWaitForWindowExposed(&selection));
            measureAll(&selection, &selection, QStringLiteral("home selection"));
            BusinessLoginDialog login(QStringLiteral("ops@example.org"), nullptr);
            login.show();
            QVERIFY(QTest::qWaitForWindowExposed(&login));
            measureAll(&login, &login, QStringLiteral("business login"));
        }
        failures.removeDuplicates();
        if (measured == 0)
            QSKIP("no such control is shown on these screens");
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // A gauge's value grows with the system font as far as the middle of its ring holds it,
    // and never runs past it.
    void gaugeTextFollowsTheFont_data() {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<int>("side");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("roomToGrow"); // at 1.5 × the ring still has room
        QTest::newRow("card, large ring, one digit") << false << 320 << 5.0 << false;
        QTest::newRow("card, as on home") << false << 160 << 66.0 << false;
        QTest::newRow("card, small ring, full") << false << 90 << 100.0 << false;
        QTest::newRow("summary, large ring") << true << 200 << 59.0 << true;
        QTest::newRow("summary, small ring, full") << true << 70 << 100.0 << false;
    }
    void gaugeTextFollowsTheFont() {
        QFETCH(bool, summary);
        QFETCH(int, side);
        QFETCH(double, value);
        QFETCH(bool, roomToGrow);
        const QFont normal = QApplication::font();
        auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
        auto drawn = [&] {
            RadialGauge g(nullptr, summary ? RadialGauge::Form::Summary : RadialGauge::Form::Card);
            g.resize(side, side);
            g.setConnected(true);
            g.setValue(value, false);
            const QFont f = g.textFont();
            const double w = QFontMetricsF(f).horizontalAdvance(g.text());
            return std::tuple{double(f.pixelSize()), w, g.textRoom()};
        };
        const auto [before, beforeWidth, room] = drawn();
        QFont large = normal;
        large.setPointSizeF(normal.pointSizeF() * 1.5);
        QApplication::setFont(large);
        const auto [after, width, roomAfter] = drawn();
        QCOMPARE(roomAfter, room);
        QVERIFY2(width <= room, qPrintable(QStringLiteral("%1 px wide in %2 px").arg(width).arg(room)));
        if (roomToGrow) {
            QVERIFY2(std::abs(after / before - 1.5) < 0.06,
                     qPrintable(QStringLiteral("%1 px, was %2 px").arg(after).arg(before)));
        } else {
            // Held back by the ring: it fills the middle as far as it may, and is no smaller.
            QVERIFY2(after >= before, qPrintable(QStringLiteral("%1 px, was %2 px").arg(after).arg(before)));
            QVERIFY2(width >= 0.8 * room,
                     qPrintable(QStringLiteral("%1 px wide in %2 px").arg(width).arg(room)));
        }
        Q_UNUSED(beforeWidth);
    }

    // The texts whose size the program sets itself (names, titles, headings, estimates, the
    // gauges' values, dialogs' titles, messages) follow the system font: 1.5 × larger with it,
    // and still whole. A gauge's value grows as far as its ring holds it.
    void ownTextSizesGrowWithTheFont_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("home") << QStringLiteral("home")
                              << QStringList{"cardName",      "cardEstimate", "summaryTileHeader",
                                             "titleBarTitle", "gauge",        "gauge (summary)"};
        QTest::newRow("home, three batteries")
            << QStringLiteral("home 3")
            << QStringList{"cardName", "cardEstimate", "gauge", "gauge (summary)"};
        QTest::newRow("home, no batteries")
            << QStringLiteral("home 0") << QStringList{"emptyStateTitle", "demoTitle", "titleBarTitle"};
        QTest::newRow("detail") << QStringLiteral("detail") << QStringList{"titleBarTitle", "gauge"};
        QTest::newRow("settings") << QStringLiteral("settings")
                                  << QStringList{"titleBarTitle",  "aboutHeading",   "aboutHeading 1",
                                                 "aboutHeading 2", "aboutHeading 3", "aboutHeading 4"};
        QTest::newRow("wifi") << QStringLiteral("wifi") << QStringList{"titleBarTitle"};
        QTest::newRow("dialogs") << QStringLiteral("dialogs")
                                 << QStringList{"home selection", "business login", "wifi result",
                                                "snackBar"};
    }
    void ownTextSizesGrowWithTheFont() {
        QFETCH(QString, view);
        QFETCH(QStringList, names);
        const QFont normal = QApplication::font();
        auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
        sim::SimOptions three;
        three.packs = 3;
        three.token = kEveryScreenToken;
        sim::Simulator threePacks(three);
        if (view == QStringLiteral("home 3"))
            QVERIFY(threePacks.start());

        auto measureView = [&](const QString& shot) {
            Measures out;
            if (view == QStringLiteral("dialogs")) {
                QWidget window;
                window.resize(900, 640);
                window.show();
                (void)QTest::qWaitForWindowExposed(&window);
                const std::vector<Json> configs{
                    Json::parse(R"({"id":"id-0","uniqueCode":"OSV1001","name":"Shed"})"),
                    Json::parse(R"({"id":"id-1","uniqueCode":"OSV1002","name":"Barn"})")};
                HomeSelectionDialog selection(configs, {QStringLiteral("id-0")}, &window);
                BusinessLoginDialog login(QStringLiteral("ops@example.org"), &window);
                std::unique_ptr<QDialog> result(makeWifiResultDialog(
                    &window, QStringLiteral("Wi-Fi settings sent"), QStringLiteral("The module restarts.")));
                const std::pair<QString, QDialog*> dialogs[] = {
                    {QStringLiteral("home selection"), &selection},
                    {QStringLiteral("business login"), &login},
                    {QStringLiteral("wifi result"), result.get()}};
                for (const auto& [name, dialog] : dialogs) {
                    dialog->show();
                    (void)QTest::qWaitForWindowExposed(dialog);
                    Measures one;
                    measureLabels(dialog, QStringLiteral("dialogTitle"), one);
                    if (one.contains(QStringLiteral("dialogTitle")))
                        out.insert(name, one.value(QStringLiteral("dialogTitle")));
                    maybeSave(dialog, QStringLiteral("%1 %2").arg(name, shot));
                    dialog->hide();
                }
                showSnackBar(&window, QStringLiteral("Battery config removed."), 60000);
                QCoreApplication::processEvents();
                measureLabels(&window, QStringLiteral("snackBar"), out);
                return out;
            }
            const int batteries = view == QStringLiteral("home 3")   ? 3
                                  : view == QStringLiteral("home 0") ? 0
                                                                     : 2;
            EveryScreenRoot r(batteries == 3 ? threePacks : *m_sim, false, batteries, true);
            QWidget* page = nullptr;
            if (batteries == 2) {
                page = r.open(view);
            } else {
                page = r.nav().top();
                const bool settled = QTest::qWaitFor(
                    [&] {
                        if (batteries == 0) {
                            auto* empty = page->findChild<QWidget*>(QStringLiteral("emptyState"));
                            return empty && empty->isVisible();
                        }
                        const auto gauges = page->findChildren<RadialGauge*>();
                        return gauges.size() >= 3 && std::all_of(gauges.begin(), gauges.end(),
                                                                 [](auto* g) { return g->hasValue(); });
                    },
                    20000);
                if (!settled)
                    page = nullptr;
                QTest::qWait(200);
            }
            if (!page)
                return out;
            // The overview open with its gauge; the About panel open (one panel is open at a time).
            for (auto* tile : page->findChildren<HomeSummaryTile*>())
                tile->setExpanded(true);
            for (auto* panel : page->findChildren<ExpandablePanel*>())
                if (panel->findChild<QWidget*>(QStringLiteral("aboutUsPanelContent")))
                    panel->setExpanded(true, false);
            QTest::qWait(100);
            for (const QString& name : names)
                if (!name.startsWith(QStringLiteral("gauge")) && name != QStringLiteral("cardName") &&
                    !name.contains(QLatin1Char(' ')))
                    measureLabels(page, name, out);
            measureLabels(r.root.get(), QStringLiteral("titleBarTitle"), out);
            measureCardNames(page, QStringLiteral("Shed"), out);
            measureGauges(page, out);
            maybeSave(r.root.get(), QStringLiteral("%1 %2").arg(view, shot));
            return out;
        };

        const Measures atDefault = measureView(QStringLiteral("font"));
        QFont large = normal;
        large.setPointSizeF(normal.pointSizeF() * 1.5);
        QApplication::setFont(large);
        const Measures atLarge = measureView(QStringLiteral("large font"));

        QStringList failures;
        for (const QString& name : names) {
            if (!atDefault.contains(name) || !atLarge.contains(name)) {
                failures << QStringLiteral("%1: not shown").arg(name);
                continue;
            }
            const Measured before = atDefault.value(name);
            const Measured after = atLarge.value(name);
            const double ratio = after.points / before.points;
            if (!after.cut.isEmpty())
                failures << QStringLiteral("%1: %2").arg(name, after.cut);
            if (name.startsWith(QStringLiteral("gauge"))) {
                // Held back by the ring only: it then fills nine tenths of the middle's width.
                const double share = atLarge.value(name + QStringLiteral(" share")).points;
                if (ratio < 1.5 - 0.1 && share < 0.8)
                    failures << QStringLiteral("%1: %2 pt, was %3 pt, and takes only %4 of the ring's middle")
                                    .arg(name)
                                    .arg(after.points)
                                    .arg(before.points)
                                    .arg(share, 0, 'f', 2);
            } else if (std::abs(ratio - 1.5) > 0.01) {
                failures << QStringLiteral("%1: %2 pt with the larger font, %3 pt before (× %4)")
                                .arg(name)
                                .arg(after.points)
                                .arg(before.points)
                                .arg(ratio, 0, 'f', 2);
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // With the system font 1.5 × larger, at the window's default size, every text is whole:
    // its widget holds it and nothing clips the widget but a scroll area that can scroll to it.
    void nothingCutOffWithLargerFont_data() { everyScreenRows(); }
    void nothingCutOffWithLargerFont() {
        QFETCH(QString, screen);
        const QFont normal = QApplication::font();
        QFont large = normal;
        large.setPointSizeF(normal.pointSizeF() * 1.5);
        QApplication::setFont(large);
        auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
        EveryScreenRoot r(*m_sim, false);
        const QSize defaultSize = r.root->size();
        QWidget* page = r.open(screen);
        QVERIFY(page);
        maybeSave(r.root.get(), screen + QStringLiteral(" large font"));
        // The window keeps its default size: it does not grow past it to make room.
        QCOMPARE(r.root->size(), defaultSize);
        QStringList failures;
        forEachView(page, [&] {
            for (QWidget* w : textsOn(page)) {
                QString why = cutOff(w);
                if (why.isEmpty())
                    why = clipped(w);
                if (!why.isEmpty())
                    failures
                        << QStringLiteral("%1 \"%2\": %3").arg(describe(w), plainTextOf(w).left(40), why);
            }
        });
        failures.removeDuplicates();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }
};

QTEST_MAIN(TestScreenReadability)
#include "test_screen_readability.moc"

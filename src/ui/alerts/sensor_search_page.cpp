/*
 * Shows a sheet over a host widget in which the user searches for a sensor, and hands the chosen
 * key to a coroutine. Typing or toggling the cell section rebuilds the whole list, while a row
 * click, the close button and the closing keys all end in finish, where an empty key means no
 * choice. The awaiter in pick turns that signal, or the sheet's destruction, into one resumption.
 * The page paints the sheet's background itself and places the panel by hand from m_panelTop,
 * which dragging changes, so every change of that value must be followed by placePanel.
 */
#include "ui/alerts/sensor_search_page.h"

#include "core/alert_editor_rules.h"
#include "core/sensor_catalogue.h"
#include "ui/alerts/sensor_row.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <coroutine>

namespace ostreva {

namespace {

// Corner radius of the sheet, and also how far the dimming in paintEvent reaches below the sheet's
// top edge.
constexpr int kRadius = 18;

// Waits for the picker's answer, or for the picker to be destroyed without one.
struct PickOutcome {
    SensorSearchPage* page; // alive when awaited
    std::optional<QString> key;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;
    // Always suspends: pick creates the page just before awaiting, so there is no answer to read
    // yet.
    bool await_ready() const { return false; }
    // Both connections use qApp as context and capture this awaiter, which lives in the
    // coroutine's frame until the resumption. Whichever signal comes first drops both connections,
    // because finish is followed by the page's destruction and resuming the same handle a second
    // time would be undefined behaviour.
    void await_suspend(std::coroutine_handle<> handle) {
        finished =
            QObject::connect(page, &SensorSearchPage::finished, qApp, [this, handle](const QString& k) {
                disconnectAll();
                // An empty key means the sheet was closed without a choice, so the optional stays
                // unset and the caller gets nullopt.
                if (!k.isEmpty())
                    key = k;
                // Not from inside the picker's own click handler, which is about to delete it.
                QMetaObject::invokeMethod(
                    qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
            });
        // Covers a page that goes away without calling finish, for example when its host is
        // deleted with it. Without this the coroutine would stay suspended for good.
        destroyed = QObject::connect(page, &QObject::destroyed, qApp, [this, handle] {
            disconnectAll();
            QMetaObject::invokeMethod(
                qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    std::optional<QString> await_resume() const { return key; }
    void disconnectAll() {
        QObject::disconnect(finished);
        QObject::disconnect(destroyed);
    }
};

QToolButton* roundButton(QWidget* parent, const QString& name, const QString& toolTip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    // The 44 pixel square becomes a circle through the 22 pixel border radius in applyColours;
    // change the two together.
    b->setFixedSize(44, 44);
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

SensorSearchPage::SensorSearchPage(QWidget* host) : QWidget(host), m_host(host) {
    setObjectName(QStringLiteral("sensorSearchPage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("sensorSearchPanel"));
    auto* col = new QVBoxLayout(m_panel);
    col->setContentsMargins(16, 8, 16, 0);
    col->setSpacing(10);

    m_handleRow = new QWidget(m_panel);
    m_handleRow->setObjectName(QStringLiteral("sensorSearchHandleRow"));
    m_handleRow->setCursor(Qt::SizeVerCursor);
    // The row has no class of its own, so its mouse events are handled in eventFilter, which turns
    // them into a drag of the sheet.
    m_handleRow->installEventFilter(this);
    auto* top = new QHBoxLayout(m_handleRow);
    top->setContentsMargins(4, 4, 0, 0);
    m_handle = new QWidget(m_handleRow);
    m_handle->setObjectName(QStringLiteral("sensorSearchHandle"));
    m_handle->setFixedSize(40, 5);
    top->addWidget(m_handle, 0, Qt::AlignVCenter);
    top->addStretch(1);
    m_close = new QToolButton(m_handleRow);
    m_close->setObjectName(QStringLiteral("sensorSearchClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(22, 22));
    m_close->setFixedSize(38, 38);
    m_close->setCursor(Qt::PointingHandCursor);
    top->addWidget(m_close);
    connect(m_close, &QToolButton::clicked, this, [this] { finish(QString()); });
    col->addWidget(m_handleRow);

    m_search = new QLineEdit(m_panel);
    m_search->setObjectName(QStringLiteral("sensorSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Type to search for a sensor, e.g. “voltage” or “current”"));
    m_search->setAccessibleName(QStringLiteral("Search sensors"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(42);
    col->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        rebuildList();
    });

    m_list = new QScrollArea(m_panel);
    m_list->setObjectName(QStringLiteral("sensorList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(m_list, 1);

    m_up = roundButton(m_panel, QStringLiteral("scrollUpButton"), QStringLiteral("Scroll up"));
    m_down = roundButton(m_panel, QStringLiteral("scrollDownButton"), QStringLiteral("Scroll down"));
    // Without focus, a click on a scroll button leaves the keyboard where it was, normally in the
    // search field.
    m_up->setFocusPolicy(Qt::NoFocus);
    m_down->setFocusPolicy(Qt::NoFocus);
    connect(m_up, &QToolButton::clicked, this, [this] { _scrollUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { _scrollDown(); });

    m_animation = new QPropertyAnimation(m_list->verticalScrollBar(), "value", this);
    m_animation->setDuration(300);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_rest = new QTimer(this);
    // Each scroll step restarts the timer, so the buttons return only after restDelay has passed
    // without another step.
    m_rest->setSingleShot(true);
    connect(m_rest, &QTimer::timeout, this, [this] {
        m_buttonsShown = true;
        m_up->show();
        m_down->show();
    });
    // The buttons step aside while the user scrolls and come back once the list is still.
    auto userScrolls = [this] {
        // The animation moves the same scroll bar and so emits valueChanged too. Ignoring it keeps
        // the buttons visible while their own click scrolls the list.
        if (m_animation->state() == QAbstractAnimation::Running)
            return;
        m_buttonsShown = false;
        m_up->hide();
        m_down->hide();
        m_rest->start(restDelay);
    };
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, userScrolls);
    connect(m_list->verticalScrollBar(), &QScrollBar::sliderPressed, this, userScrolls);

    if (host) {
        // The page is a child outside any layout of the host, so it has to follow the host's size
        // through the event filter.
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    rebuildList();
    applyColours();
}

SensorSearchPage::~SensorSearchPage() {
    if (m_host)
        m_host->removeEventFilter(this);
}

// The page owns itself: finish schedules its deletion, so nothing here may touch the pointer after
// the await. Focus is set once the page is shown, so that typing goes straight to the search.
QCoro::Task<std::optional<QString>> SensorSearchPage::pick(QWidget* host) {
    auto* page = new SensorSearchPage(host);
    page->show();
    page->raise();
    page->m_search->setFocus(Qt::OtherFocusReason);
    PickOutcome outcome{page, {}, {}, {}};
    co_return co_await outcome;
}

void SensorSearchPage::finish(const QString& key) {
    // The page lives on until the event loop deletes it, so a second click or key press could
    // still arrive; the flag makes sure that finished is emitted once.
    if (m_done)
        return;
    m_done = true;
    hide();
    emit finished(key);
    // Deferred because the call usually comes from the click handler of a row or button that is a
    // child of this page.
    deleteLater();
}

QStringList SensorSearchPage::listedKeys() const {
    QStringList keys;
    if (auto* content = m_list->widget())
        for (auto* b : content->findChildren<SensorRow*>())
            if (b->property("sensorKey").isValid())
                keys << b->property("sensorKey").toString();
    return keys;
}

QWidget* SensorSearchPage::makeRow(QWidget* parent, const QString& key, const QString& label,
                                   const QString& meta, const QString& description) {
    auto* row = new SensorRow(parent);
    row->setObjectName(QStringLiteral("sensorRow_") + key);
    row->setProperty("sensorKey", key);
    row->setAccessibleName(label);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(12, 8, 12, 8);
    v->setSpacing(2);
    auto* title = new QLabel(label, row);
    title->setObjectName(QStringLiteral("sensorLabel"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    v->addWidget(title);
    // An empty meta or description adds no label, so the row gets shorter instead of keeping a
    // blank line.
    if (!meta.isEmpty()) {
        auto* m = new QLabel(meta, row);
        m->setObjectName(QStringLiteral("sensorMeta"));
        v->addWidget(m);
    }
    if (!description.isEmpty()) {
        auto* d = new QLabel(description, row);
        d->setObjectName(QStringLiteral("sensorDescription"));
        d->setWordWrap(true);
        v->addWidget(d);
    }
    // The labels cover most of the row; letting the mouse through them makes presses and hover
    // reach the button underneath.
    for (auto* l : row->findChildren<QLabel*>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The key is captured by value, since the entry it came from is gone once the list has been
    // built.
    connect(row, &SensorRow::clicked, this, [this, key] { finish(key); });
    return row;
}

void SensorSearchPage::rebuildList() {
    // Kept to be restored at the end, so that opening the cell section does not throw the user
    // back to the top.
    const int scroll = m_list->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sensorListContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    for (const SensorEntry& e : alertrules::filterSensors(m_query)) {
        // Without a range the whole line is dropped, category included; otherwise the two are
        // joined with a bullet.
        const QString meta = e.range.isEmpty() ? QString() : e.category + QStringLiteral(" • ") + e.range;
        v->addWidget(makeRow(content, e.key, e.label, meta, e.description));
    }
    // The cell voltages follow whatever the query is, in a section of their own.
    auto* header = new SensorRow(content);
    header->setObjectName(QStringLiteral("cellVoltageHeader"));
    header->setAccessibleName(QStringLiteral("Cell Voltages (1 – 24)"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 10, 12, 10);
    auto* headerText = new QLabel(QStringLiteral("Cell Voltages (1 – 24)"), header);
    headerText->setObjectName(QStringLiteral("cellVoltageHeaderText"));
    QFont hf = headerText->font();
    hf.setBold(true);
    headerText->setFont(hf);
    h->addWidget(headerText, 1);
    auto* chevron = new QLabel(header);
    chevron->setObjectName(QStringLiteral("cellVoltageChevron"));
    // The open state belongs to the page, not to the header, so it survives the header being
    // replaced at each rebuild.
    chevron->setProperty("open", m_cellsOpen);
    chevron->setFixedSize(22, 22);
    h->addWidget(chevron);
    headerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(header);
    connect(header, &SensorRow::clicked, this, [this] {
        m_cellsOpen = !m_cellsOpen;
        rebuildList();
    });
    // Here the range alone fills the meta line, without a category, and there is no description.
    if (m_cellsOpen)
        for (const SensorEntry& e : sensors::_cellVoltageSensors())
            v->addWidget(makeRow(content, e.key, e.label, e.range, QString()));
    // The space below the last row lets it scroll up past most of the lower round button, which
    // covers 24 to 68 pixels above the panel's bottom. The stretch keeps a short list at the top.
    v->addSpacing(60);
    v->addStretch(1);
    m_list->setWidget(content); // deletes the previous rows
    // Has to follow setWidget, because it looks up the new chevron through the list's current
    // widget to give it its pixmap.
    applyColours();
    m_list->verticalScrollBar()->setValue(scroll);
}

void SensorSearchPage::scrollBy(int delta) {
    QScrollBar* bar = m_list->verticalScrollBar();
    // Clamped to the bar's range: at value 120 a step of -200 ends at 0, and at 800 of 900 a step
    // of 200 ends at 900. A click during a running animation counts from the position reached, not
    // from the earlier target.
    const int target = qBound(0, bar->value() + delta, bar->maximum());
    m_animation->stop();
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(target);
    m_animation->start();
}

void SensorSearchPage::_scrollUp() {
    scrollBy(-200);
}
void SensorSearchPage::_scrollDown() {
    scrollBy(200);
}

// The round buttons float over the list outside the panel's layout, so they are placed and raised
// here. In a panel of 400 by 600 both get x = 400 - 40 - 44 = 316; the lower one gets y = 576 - 44
// = 532 and the upper one 532 - 10 - 44 = 478.
void SensorSearchPage::placePanel() {
    m_panel->setGeometry(0, m_panelTop, width(), height() - m_panelTop);
    const int right = m_panel->width() - 40 - m_up->width(); // clear of the scroll bar
    const int bottom = m_panel->height() - 24;
    m_down->move(right, bottom - m_down->height());
    m_up->move(right, bottom - m_down->height() - 10 - m_up->height());
    m_up->raise();
    m_down->raise();
    update();
}

bool SensorSearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize) {
        setGeometry(m_host->rect());
    } else if (watched == m_handleRow) {
        // The sheet can be dragged down by its top row, to a fifth of the window's height.
        if (event->type() == QEvent::MouseButtonPress) {
            // Global coordinates are needed because the row moves along with the sheet, which
            // would shift positions local to it during the drag.
            m_dragStart = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
            m_dragTopStart = m_panelTop;
        } else if (event->type() == QEvent::MouseMove && m_dragStart >= 0) {
            const int y = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
            // In a page 600 high the limit is 120: a press at 300 with the sheet at 0, moved to
            // 350, puts the top at 50, and moving on to 500 stops it at 120.
            m_panelTop = qBound(0, m_dragTopStart + y - m_dragStart, height() / 5);
            placePanel();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A negative start means that no drag is under way, so later moves are ignored.
            m_dragStart = -1;
        }
    }
    // The base returns false, so the watched widgets still get their events after this look at
    // them.
    return QWidget::eventFilter(watched, event);
}

namespace {
bool closesSheet(const QKeyEvent* e) {
    return (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) ||
           (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier);
}
} // namespace

bool SensorSearchPage::event(QEvent* e) {
    // The keys that close a screen close the sheet first, not the screen under it.
    if (e->type() == QEvent::ShortcutOverride && closesSheet(static_cast<QKeyEvent*>(e))) {
        // Accepting the override tells Qt to deliver the key as an ordinary press instead of
        // triggering a shortcut; keyPressEvent then closes the sheet.
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void SensorSearchPage::keyPressEvent(QKeyEvent* e) {
    // Esc and Alt+Left reach the sheet from the search field and the rows, which leave them alone.
    if (closesSheet(e)) {
        finish(QString());
        return;
    }
    QWidget::keyPressEvent(e);
}

void SensorSearchPage::resizeEvent(QResizeEvent* e) {
    // A smaller window lowers the limit for the drag: a top at 200 in a height of 1000 becomes 120
    // when the height shrinks to 600.
    m_panelTop = qMin(m_panelTop, height() / 5);
    placePanel();
    QWidget::resizeEvent(e);
}

void SensorSearchPage::paintEvent(QPaintEvent*) {
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // What lies above a dragged-down sheet is dimmed, not hidden.
    if (m_panelTop > 0)
        p.fillRect(QRect(0, 0, width(), m_panelTop + kRadius), QColor(0, 0, 0, 90));
    QPainterPath sheet;
    // The plain rectangle squares off the bottom corners, which meet the page's edge. It overlaps
    // the rounded one, and the winding rule makes that overlap filled, where the default odd-even
    // rule would leave it as a hole.
    sheet.setFillRule(Qt::WindingFill);
    const QRectF r(0, m_panelTop, width(), height() - m_panelTop);
    sheet.addRoundedRect(r, kRadius, kRadius);
    sheet.addRect(r.adjusted(0, kRadius, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(c.dark ? QColor(0x1e, 0x1e, 0x1e) : c.surface);
    p.drawPath(sheet.simplified());
}

void SensorSearchPage::changeEvent(QEvent* e) {
    // The style sheet goes to m_panel, not to the page, so applying it here does not change the
    // page's own palette and start the handler again.
    if (e->type() == QEvent::PaletteChange)
        applyColours();
    QWidget::changeEvent(e);
}

void SensorSearchPage::applyColours() {
    const ThemeColors c = themeColorsFor(this);
    // The same two colours as SensorRow's tint, so the close button and the rows highlight alike.
    const QString hover = c.dark ? QStringLiteral("#2c2c2c") : QStringLiteral("#f0f4fa");
    // The selectors match object names set in the constructor, makeRow and rebuildList; renaming a
    // widget there silently drops its style.
    m_panel->setStyleSheet(
        QStringLiteral(
            "QWidget#sensorSearchHandle { background: %1; border-radius: 2px; }"
            "QScrollArea#sensorList, QWidget#sensorListContent { background: transparent; }"
            "QToolButton#sensorSearchClose:hover { background: %2; border-radius: 19px; }"
            "QLabel#sensorLabel, QLabel#cellVoltageHeaderText { color: %3; }"
            "QLabel#sensorMeta { color: %4; }"
            "QLabel#sensorDescription { color: %5; }"
            "QLineEdit#sensorSearchField { background: %6; border: 1px solid %7; border-radius: 12px;"
            " padding: 6px 10px; color: %3; }"
            "QLineEdit#sensorSearchField:focus { border: 2px solid %8; }"
            "QToolButton#scrollUpButton, QToolButton#scrollDownButton { background: %8;"
            " border: none; border-radius: 22px; }"
            "QToolButton#scrollUpButton:hover, QToolButton#scrollDownButton:hover { background: %9; }")
            .arg(c.subtleText.name(), hover, c.text.name(), c.subtleText.name(),
                 c.dark ? QStringLiteral("#8a8a8a") : QStringLiteral("#767676"),
                 c.dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#f5f5f5"), c.outline.name(),
                 c.primary.name(), c.primary.lighter(115).name()));
    // Icons are drawn in a given colour, which the style sheet cannot alter, so they are made anew
    // for the current theme.
    m_close->setIcon(icons::close(c.text));
    m_up->setIcon(icons::arrowUp(QColor(Qt::white)));
    m_down->setIcon(icons::arrowDown(QColor(Qt::white)));
    // The previous search icon is taken out first, or each rebuild and theme change would put
    // another one into the field. Other actions of the field stay.
    const auto actions = m_search->actions();
    for (QAction* a : actions)
        if (a->objectName() == QLatin1String("searchIcon"))
            m_search->removeAction(a);
    QAction* icon = m_search->addAction(icons::search(c.subtleText), QLineEdit::LeadingPosition);
    icon->setObjectName(QStringLiteral("searchIcon"));
    if (auto* content = m_list->widget())
        if (auto* chevron = content->findChild<QLabel*>(QStringLiteral("cellVoltageChevron")))
            chevron->setPixmap(
                (m_cellsOpen ? icons::chevronUp(c.text) : icons::chevronDown(c.text)).pixmap(22, 22));
    // The sheet and the dimming are painted by the page, outside the reach of the panel's style
    // sheet.
    update();
}

} // namespace ostreva

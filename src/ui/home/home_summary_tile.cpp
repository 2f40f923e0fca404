/*
 * Draws a foldable tile: a header that opens and closes a body holding one of three things, a note
 * that nothing is configured, a note with a button to choose batteries, or a panel of figures. A
 * click on the header updates the open state and emits expansionChanged(), whereas setExpanded()
 * changes the same state silently. setContent() picks the block to show and has the figures panel
 * made on first need; a drawing setting given earlier is kept and handed to the panel then.
 */
#include "ui/home/home_summary_tile.h"

#include "ui/widgets/summary_panel.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva {

namespace {

// The tile's header: title at the left, an arrow at the right pointing up while open.
class TileHeader : public QAbstractButton {
public:
    explicit TileHeader(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("summaryTileHeader"));
        setText(QStringLiteral("System Overview"));
        // Being checkable, the button flips its own state on a click before clicked() is emitted,
        // so the checked state is the open state and also decides the arrow's direction.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(52);
        QFont f = font();
        f.setBold(true);
        f = designFont(f, 16);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeColors c = themeColorsFor(this);
        if (underMouse() || hasFocus()) {
            QColor h = c.text;
            // Focus gets the stronger tint, and keeps it while the pointer is over the header as
            // well.
            h.setAlphaF(hasFocus() ? 0.10 : 0.05);
            p.setPen(Qt::NoPen);
            p.setBrush(h);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        }
        p.setPen(c.text);
        p.setFont(font());
        // The 48 px left free on the right hold the arrow, which is centred 28 px from the edge
        // and spans 6 px to either side.
        p.drawText(rect().adjusted(16, 0, -48, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        // Chevron.
        const QPointF m(width() - 28, height() / 2.0);
        QPainterPath arrow;
        if (isChecked()) {
            arrow.moveTo(m + QPointF(-6, 3));
            arrow.lineTo(m + QPointF(0, -3));
            arrow.lineTo(m + QPointF(6, 3));
        } else {
            arrow.moveTo(m + QPointF(-6, -3));
            arrow.lineTo(m + QPointF(0, 3));
            arrow.lineTo(m + QPointF(6, -3));
        }
        p.setPen(QPen(c.subtleText, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arrow);
    }
    void enterEvent(QEnterEvent* e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

// Drawn in a 24 by 24 grid scaled twice into 48 pixels, so it stays sharp when shown smaller. The
// two rows, a tick with a line beside it, are centred at heights 7 and 17.
QIcon checklistIcon(const QColor& color) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < 2; ++i) {
        const double y = 7 + i * 10;
        QPainterPath tick;
        tick.moveTo(3, y);
        tick.lineTo(5.5, y + 2.5);
        tick.lineTo(10, y - 2.5);
        p.drawPath(tick);
        p.drawLine(QPointF(13, y), QPointF(21, y));
    }
    return QIcon(pm);
}

QLabel* wrapped(const QString& text, QWidget* parent, const QString& name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

// A message block: a bold title and a hint below it, in a column the caller can add to.
QVBoxLayout* messageBlock(QWidget* block, const QString& title, const QString& titleName, const QString& hint,
                          const QString& hintName) {
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(8, 4, 8, 8);
    v->setSpacing(6);
    auto* head = wrapped(title, block, titleName);
    QFont f = head->font();
    f.setWeight(QFont::DemiBold);
    head->setFont(f);
    v->addWidget(head);
    v->addWidget(wrapped(hint, block, hintName));
    return v;
}

} // namespace

HomeSummaryTile::HomeSummaryTile(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("summaryTile"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(0);
    m_header = new TileHeader(this);
    m_header->setChecked(m_expanded);
    v->addWidget(m_header);
    // Connected to clicked, not toggled: setChecked() in setExpanded() emits only toggled, so a
    // change made by the program is not reported back as the user's.
    connect(m_header, &QAbstractButton::clicked, this, [this](bool checked) {
        m_expanded = checked;
        m_body->setVisible(checked);
        emit expansionChanged(checked);
    });

    m_body = new QWidget(this);
    auto* bv = new QVBoxLayout(m_body);
    bv->setContentsMargins(12, 0, 12, 12);
    bv->setSpacing(0);

    m_noSelection = new QWidget(m_body);
    auto* nv = messageBlock(m_noSelection, QStringLiteral("No batteries selected for System Overview."),
                            QStringLiteral("summaryNoSelectionTitle"),
                            QStringLiteral("Tap below to choose which batteries you want to combine."),
                            QStringLiteral("summaryNoSelectionHint"));
    auto* select = new QPushButton(QStringLiteral("Select batteries to combine"), m_noSelection);
    select->setObjectName(QStringLiteral("selectBatteriesButton"));
    select->setIcon(checklistIcon(themeColors(false).primary));
    select->setIconSize(QSize(20, 20));
    select->setCursor(Qt::PointingHandCursor);
    select->setMinimumHeight(36);
    nv->addSpacing(6);
    nv->addWidget(select, 0, Qt::AlignHCenter);
    connect(select, &QPushButton::clicked, this, &HomeSummaryTile::selectRequested);
    bv->addWidget(m_noSelection);

    m_noConfigs = new QWidget(m_body);
    messageBlock(m_noConfigs, QStringLiteral("No batteries configured yet."),
                 QStringLiteral("summaryNoConfigsTitle"),
                 QStringLiteral("Add or import batteries, then select which ones to combine here."),
                 QStringLiteral("summaryNoConfigsHint"));
    bv->addWidget(m_noConfigs);

    // The figures' panel is made when there are figures to show (never without batteries).
    m_bodyLayout = bv;
    v->addWidget(m_body);
    // Needs both message blocks to exist. It leaves one of them visible, so the body does not
    // start with two messages.
    setContent(Content::NoConfigs);
}

void HomeSummaryTile::setExpanded(bool expanded) {
    // An equal state is not enough to return: the body must agree with it. If the tile counts as
    // closed but the body is not hidden, isHidden() equals expanded, both false, and the call goes
    // on to hide it. isHidden() is asked because isVisible() is also false while a parent is not
    // shown.
    if (expanded == m_expanded && m_body->isHidden() != expanded)
        return;
    m_expanded = expanded;
    m_header->setChecked(expanded);
    m_body->setVisible(expanded);
}

void HomeSummaryTile::setContent(Content c) {
    m_content = c;
    m_noSelection->setVisible(c == Content::NoSelection);
    m_noConfigs->setVisible(c == Content::NoConfigs);
    // Makes the panel before its visibility is set below. The other contents do not create it, and
    // hide it only if it already exists.
    if (c == Content::Figures)
        panel();
    if (m_panel)
        m_panel->setVisible(c == Content::Figures);
}

// Makes the panel on the first call and returns the same one afterwards. The drawing setting is
// handed over at that point, as setFiguresDrawn() could only store it until then. The panel
// belongs to the body, which deletes it.
SummaryPanel* HomeSummaryTile::panel() {
    if (!m_panel) {
        m_panel = new SummaryPanel(m_body);
        m_panel->setFiguresDrawn(m_figuresDrawn);
        m_bodyLayout->addWidget(m_panel);
    }
    return m_panel;
}

void HomeSummaryTile::setFiguresDrawn(bool drawn) {
    m_figuresDrawn = drawn;
    if (m_panel)
        m_panel->setFiguresDrawn(drawn);
}

void HomeSummaryTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors c = themeColorsFor(this);
    // The half pixel inset below centres this 1 px line on the pixels, which keeps the border
    // crisp and inside the tile.
    p.setPen(QPen(c.divider, 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace ostreva

/*
 * Shows the release notes of one version in a popup beside the window it belongs to. The
 * constructor does all the work: it splits the notes into two lists, adds their labels to a scroll
 * area while recording the same lines as plain text, and finally sizes and places the dialog.
 * paintEvent() draws the panel behind it, which is visible through the transparent scroll area.
 */
#include "ui/update/changelog_dialog.h"

#include "core/desktop_update_rules.h"
#include "ui/update/update_button.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ostreva {

namespace {

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// The window must not be null, as its geometry is read below. The dialog deletes itself when
// closed, so a caller must not use a plain pointer to it afterwards.
ChangelogDialog::ChangelogDialog(const QString& version, const QString& releaseNotes, QWidget* window)
    : QDialog(window, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("changelogDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QStringLiteral("Changelog – Version ") + version;
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("changelogTitle"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    layout->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("changelogScroll"));
    scroll->setFixedSize(300, 260);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 8, 0);
    lines->setSpacing(4);
    const desktopupdate::ChangelogLines notes = desktopupdate::changelogLines(releaseNotes);
    // Adds each line to the layout and to m_text in the same step, which keeps shownText() equal
    // to what is on screen. The order of the two calls below is the order shown.
    const auto section = [&](const QString& mark, const QString& name, const QStringList& items) {
        lines->addWidget(sectionHeading(mark + QLatin1Char(' ') + name, body));
        m_text += mark + QLatin1Char(' ') + name + QLatin1Char('\n');
        for (const QString& item : items) {
            auto* l = new QLabel(item, body);
            l->setWordWrap(true);
            lines->addWidget(l);
            m_text += item + QLatin1Char('\n');
        }
    };
    section(QStringLiteral("🆕"), QStringLiteral("New Features"), notes.newFeatures);
    lines->addSpacing(8);
    section(QStringLiteral("⚙️"), QStringLiteral("Improvements"), notes.improvements);
    // Takes up spare height, so short notes stay at the top instead of spreading out.
    lines->addStretch(1);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches on the body's background fill, so the body is made transparent only
    // after that call.
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(scroll);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new UpdateButton(QStringLiteral("Close"), true, this);
    close->setObjectName(QStringLiteral("changelogCloseButton"));
    connect(close, &UpdateButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);

    // At the left of the window: 80 from its left edge, 500 from its right, never narrower than
    // the notes themselves.
    const QRect frame = window->geometry();
    const QPoint topLeft = window->mapToGlobal(QPoint(leftInset, 0));
    // The lower limit 348 is the 300 wide scroll area plus the two side margins of 24. A window
    // 1200 wide gives 1200 - 80 - 500 = 620; one 800 wide would give 220 and gets 348.
    const int width = std::max(frame.width() - leftInset - rightInset, 348);
    // Must come after the layout is filled, since sizeHint() depends on it, and before move(),
    // which reads the resulting height().
    resize(width, sizeHint().height());
    // Centred vertically: a window 700 high and a dialog 400 high give an offset of 150. A dialog
    // taller than the window starts at its top edge.
    move(topLeft.x(), topLeft.y() + std::max(0, (frame.height() - height()) / 2));
}

QString ChangelogDialog::shownText() const { return m_text; }

void ChangelogDialog::paintEvent(QPaintEvent*) {
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A popup has no translucent corners without a compositor: a plain panel with a thin edge.
    p.setPen(QPen(c.divider, 1));
    p.setBrush(c.dark ? c.surface.lighter(130) : QColor(Qt::white));
    // The half pixel inset centres the 1 wide pen on the outermost pixels, so the edge is sharp
    // and not cut off.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace ostreva

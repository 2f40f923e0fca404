#include "ui/update/changelog_dialog.h"

#include "core/desktop_update_rules.h"
#include "ui/update/update_button.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace ostreva {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText); // the notes and the version come from the server
    l->setText(text);
    return l;
}

} // namespace

ChangelogDialog::ChangelogDialog(const QString& version, const QString& releaseNotes, QWidget* window)
    : QDialog(window, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("changelogDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QStringLiteral("Changelog – Version ") + version;
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = plainLabel(title, this);
    heading->setObjectName(QStringLiteral("changelogTitle"));
    QFont f = heading->font();
    f.setBold(true);
    f = scaledFont(f, 1.2);
    heading->setFont(f);
    layout->addWidget(heading);

    // The notes in one read-only plain text view: it lays out only the lines in sight, so even
    // the longest notes the rules let through open at once. Headings are bold, notes plain text.
    auto* scroll = new QPlainTextEdit(this);
    scroll->setObjectName(QStringLiteral("changelogScroll"));
    scroll->setFixedSize(300, 260);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setReadOnly(true);
    scroll->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // every line wraps
    scroll->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    const desktopupdate::ChangelogLines notes = desktopupdate::changelogLines(releaseNotes);
    QTextCursor cursor(scroll->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QTextCharFormat plain;
    bool first = true;
    const auto line = [&](const QString& text, const QTextCharFormat& format) {
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(text, format);
        m_text += text + QLatin1Char('\n');
    };
    const auto section = [&](const QString& mark, const QString& name, const QStringList& items) {
        line(mark + QLatin1Char(' ') + name, bold);
        for (const QString& item : items)
            line(item, plain);
    };
    cursor.beginEditBlock(); // laid out once, not once a line
    section(QStringLiteral("🆕"), QStringLiteral("New Features"), notes.newFeatures);
    section(QStringLiteral("⚙️"), QStringLiteral("Improvements"), notes.improvements);
    cursor.endEditBlock();
    scroll->moveCursor(QTextCursor::Start);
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
    const int width = std::max(frame.width() - leftInset - rightInset, 348);
    resize(width, sizeHint().height());
    move(topLeft.x(), topLeft.y() + std::max(0, (frame.height() - height()) / 2));
}

QString ChangelogDialog::shownText() const {
    return m_text;
}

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

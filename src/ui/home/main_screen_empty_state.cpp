// The home screen without batteries: the empty state and the demonstration box under it.
#include "ui/home/main_screen.h"

#include "core/log.h"
#include "core/main_estimation.h"
#include "core/settings_rules.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "ui/home/battery_card.h"
#include "ui/home/home_selection_dialog.h"
#include "ui/home/home_summary_tile.h"
#include "ui/home/main_screen_state.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/route_args.h"
#include "ui/widgets/summary_panel.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/title_bar.h"

#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

namespace ostreva {

namespace {

// The label belongs to the parent it is given. Plain text format keeps Qt from interpreting the
// words as rich text, and word wrap lets them fit a narrow window.
QLabel* centred(const QString& text, QWidget* parent, const QString& name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Called by rebuild() the first time there are no batteries, after the constructor has set m_tile
// and m_column. It shares the tile's parent, the column widget that m_column lays out.
void MainScreen::makeEmptyState() {
    auto* w = new QWidget(m_tile->parentWidget());
    w->setObjectName(QStringLiteral("emptyState"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 24, 0, 0);
    v->setSpacing(8);
    auto* title = centred(QStringLiteral("No batteries configured."), w, QStringLiteral("emptyStateTitle"));
    // font() gives no way to change the label's font in place, so a copy is altered and handed
    // back with setFont().
    QFont tf = title->font();
    tf.setBold(true);
    tf = designFont(tf, 20);
    title->setFont(tf);
    v->addWidget(title);
    v->addWidget(centred(QStringLiteral("Go to Settings to add your battery's Device ID."), w,
                         QStringLiteral("emptyStateHint")));
    v->addSpacing(16);
    // Inserted after the tile rather than appended, since the notice, the grid and the final
    // stretch already follow. The tile is at index 0, so this goes to 1.
    m_column->insertWidget(m_column->indexOf(m_tile) + 1, w);
    // Both members must be set before addDemoBox(), which does nothing while either is null.
    m_emptyState = w;
    m_emptyLayout = v;
    // The demonstration box draws colour emoji, whose glyphs cost more to lay out than the
    // rest of the screen: it follows the first frame. A screen that has shown frames already
    // (its last battery was just removed) adds it now.
    if (m_firstFramePainted)
        addDemoBox();
}

void MainScreen::addDemoBox() {
    // Several callers may ask for the box, some repeatedly; finding it by its object name makes
    // all calls after the first do nothing. Changing that name means changing it here, below and
    // in the style sheet.
    if (!m_emptyState || !m_emptyLayout || m_emptyState->findChild<QFrame*>(QStringLiteral("demoBox")))
        return;
    QWidget* w = m_emptyState;
    QVBoxLayout* v = m_emptyLayout;
    auto* box = new QFrame(w);
    box->setObjectName(QStringLiteral("demoBox"));
    box->setMaximumWidth(520);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The selector names the box because QLabel is itself a QFrame: a rule for QFrame alone would
    // draw border and background round each label inside too.
    box->setStyleSheet(QStringLiteral("QFrame#demoBox { background: rgba(33,150,243,0.10);"
                                      " border: 1px solid rgba(33,150,243,0.45); border-radius: 12px; }"));
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(20, 16, 20, 16);
    bv->setSpacing(8);
    auto* head = new QLabel(QStringLiteral("🧪 Demo Access"), box);
    head->setObjectName(QStringLiteral("demoTitle"));
    QFont hf = head->font();
    hf.setBold(true);
    hf = designFont(hf, 16);
    head->setFont(hf);
    bv->addWidget(head);
    auto* intro =
        new QLabel(QStringLiteral("To try the app without a battery, use one of these Device IDs:"), box);
    intro->setWordWrap(true);
    bv->addWidget(intro);
    auto addHome = [&](const QString& text, const QString& name) {
        auto* l = new QLabel(text, box);
        l->setObjectName(name);
        // Lets the user select and copy a Device ID with the mouse or the keyboard.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
        bv->addWidget(l);
    };
    addHome(QStringLiteral("🏠 Home 1: OSV1001"), QStringLiteral("demoHome1"));
    addHome(QStringLiteral("🏠 Home 2: OSV1002 and OSV1003"), QStringLiteral("demoHome2"));
    // U+2011 is the non-breaking hyphen, which keeps the name on one line when the note wraps.
    auto* note =
        new QLabel(QStringLiteral("These are live JK\u2011BMS batteries running in 2 different homes."), box);
    note->setObjectName(QStringLiteral("demoNote"));
    note->setWordWrap(true);
    QFont nf = note->font();
    nf.setItalic(true);
    note->setFont(nf);
    bv->addWidget(note);
    // Centres the box once its maximum width is reached: in a row of 720 px it takes 520 and
    // leaves 100 on each side. The row is made without a parent, and addLayout() hands it to the
    // outer layout.
    auto* centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(box, 1);
    centre->addStretch(0);
    v->addLayout(centre);
}

// --- redraw ---

} // namespace ostreva

/*
 * Shows the parameters of one battery as a scrolling column of cards, with a spinner in their
 * place until there is something to list. The page makes its own poller from the configuration,
 * starts it when first shown, and on every change signal rebuilds the whole column from the
 * poller's current values. A palette change takes the same path, because the colours are fixed in
 * the cards when they are built.
 */
#include "ui/params/parameter_page.h"

#include "core/parameter_rules.h"
#include "services/app_services.h"
#include "services/parameter_poller.h"
#include "ui/params/parameter_card.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostreva {

namespace pr = ParameterRules;

ParameterPage::ParameterPage(UiContext& ctx, const Json& config, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_poller(ctx.app.makeParameterPoller(config)) {
    setObjectName(QStringLiteral("parameterPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleBar = new TitleBar(QStringLiteral("Parameters"), this);
    auto* back = titleBar->setLeading(icons::back, QStringLiteral("Back"), QStringLiteral("backAction"));
    connect(back, &QToolButton::clicked, this, [this] { m_ctx.nav.pop(); });
    layout->addWidget(titleBar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("parameterBody"));
    m_loadingView = new QWidget(m_body);
    m_loadingView->setObjectName(QStringLiteral("parameterLoading"));
    auto* lv = new QVBoxLayout(m_loadingView);
    lv->addStretch(1);
    lv->addWidget(new BusySpinner(40, false, m_loadingView), 0, Qt::AlignCenter);
    lv->addStretch(1);
    m_body->addWidget(m_loadingView);

    m_listView = new QScrollArea(m_body);
    m_listView->setObjectName(QStringLiteral("parameterList"));
    // The content takes the width of the viewport, so only the height scrolls.
    m_listView->setWidgetResizable(true);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->addWidget(m_listView);
    layout->addWidget(m_body, 1);

    connect(m_poller.get(), &ParameterPoller::changed, this, [this] { refresh(); });
    // Called before polling starts, so that the right view is chosen from the outset.
    refresh();
}

ParameterPage::~ParameterPage() = default;

bool ParameterPage::showsSpinner() const { return m_body->currentWidget() == m_loadingView; }

// Labels are not updated in place: each call that gets past the spinner check replaces every card,
// so no pointer to a card or label may be kept between calls.
void ParameterPage::refresh() {
    const Json& values = m_poller->parameterValues();
    // The spinner needs both conditions: values already received are listed even if loading has
    // not finished, and a finished load without values shows the list with its note.
    if (!m_poller->parametersLoaded() && values.empty()) {
        m_body->setCurrentWidget(m_loadingView);
        return;
    }
    const ThemeColors c = themeColorsFor(this);
    // Saved before the content is replaced, so that a refresh does not lose the reader's place.
    const int scroll = m_listView->verticalScrollBar() ? m_listView->verticalScrollBar()->value() : 0;

    // The column keeps a readable width on a wide window and fills a narrow one.
    const ReadableColumn column = makeReadableColumn(QStringLiteral("parameterContent"));
    QWidget* holder = column.holder;
    // The cards are parented to the widget that carries the layout, while the scroll area is given
    // the holder around it.
    QWidget* content = column.layout->parentWidget();
    QVBoxLayout* v = column.layout;

    for (const pr::ParameterGroup& group : pr::groups()) {
        const auto rows = pr::presentRows(group, values);
        // A group with no present row gets no card, not even its title.
        if (rows.empty())
            continue;
        auto* card = new ParameterCard(group.title, content);
        // at() has no fallback for a missing key, so only rows from presentRows() may be looked up
        // here.
        for (const pr::ParameterRow& r : rows)
            card->addRow(r.key, r.label, r.description, pr::valueText(r.key, values.at(toStd(r.key))));
        v->addWidget(card);
    }

    const QStringList keys = pr::cellResistanceKeys(values);
    if (keys.isEmpty()) {
        auto* card = new ParameterCard(QString(), content);
        // Replaces the name set by the constructor; both branches use the same one, so the card is
        // found with or without data.
        card->setObjectName(QStringLiteral("resistanceCard"));
        card->addNote(QStringLiteral("No resistance data."));
        v->addWidget(card);
    } else {
        auto* card = new ParameterCard(QStringLiteral("Cell Resistances"), content);
        card->setObjectName(QStringLiteral("resistanceCard"));
        const auto rows = pr::resistanceRows(values, keys);
        for (int i = 0; i < keys.size(); ++i) {
            // Rows and keys are paired by position, so resistanceRows() has to return one entry
            // per key in the same order.
            const pr::ResistanceRow& r = rows[size_t(i)];
            QLabel* value = card->addRow(keys[i], r.label, QString(), r.value);
            // The lowest resistance gets the error colour and the highest the success colour;
            // other rows keep the text colour.
            const QColor colour = r.tone == pr::ResistanceTone::lowest    ? c.error
                                  : r.tone == pr::ResistanceTone::highest ? c.success
                                                                          : c.text;
            QPalette p = value->palette();
            p.setColor(QPalette::WindowText, colour);
            value->setPalette(p);
        }
        v->addWidget(card);
    }
    // Keeps the cards at the top when they are shorter than the view.
    v->addStretch(1);

    m_listView->setWidget(holder); // deletes the previous content
    m_content = content;
    // setValue() clamps to the current range: a saved 900 with a maximum of 600 ends at 600.
    m_listView->verticalScrollBar()->setValue(scroll);
    m_body->setCurrentWidget(m_listView);
}

void ParameterPage::showEvent(QShowEvent* e) {
    // Polling starts when the screen first shows: one request at once, then every 10 seconds.
    if (!m_started) {
        // showEvent() comes again each time the page is shown anew; the flag keeps start() to a
        // single call.
        m_started = true;
        m_poller->start();
    }
    QWidget::showEvent(e);
}

void ParameterPage::changeEvent(QEvent* e) {
    // Until a column has been built there are no copied colours to renew. refresh() sets palettes
    // on child labels only, so it does not trigger this event on the page again.
    if (e->type() == QEvent::PaletteChange && m_content)
        refresh();
    QWidget::changeEvent(e);
}

} // namespace ostreva

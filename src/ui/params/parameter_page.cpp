/*
 * Shows a battery's parameter set as a scrolling list of cards, or a spinner until there is
 * something to show. The poller's changed signal leads to refresh(), which derives the row keys
 * from the newest values and compares them with those on screen. Equal keys go to update(), which
 * rewrites the existing labels; different keys go to build(), which replaces the whole list. Both
 * walk the rows in the same order, settings first and then resistances, and m_values depends on
 * that.
 */
#include "ui/params/parameter_page.h"

#include "core/parameter_rules.h"
#include "services/app_services.h"
#include "services/parameter_poller.h"
#include "ui/params/parameter_card.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/loading_body.h"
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

namespace pr = parameterrules;

ParameterPage::ParameterPage(UiContext& ctx, const Json& config, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_poller(ctx.app.makeParameterPoller(config)) {
    setObjectName(QStringLiteral("parameterPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleBar = new TitleBar(QStringLiteral("Parameters"), this);
    titleBar->setBack([this] { m_ctx.nav.pop(); });
    layout->addWidget(titleBar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("parameterBody"));
    m_loadingView = new LoadingBody(QStringLiteral("parameterLoading"), m_body);
    m_body->addWidget(m_loadingView);

    m_listView = new QScrollArea(m_body);
    m_listView->setObjectName(QStringLiteral("parameterList"));
    m_listView->setWidgetResizable(true);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->addWidget(m_listView);
    layout->addWidget(m_body, 1);

    connect(m_poller.get(), &ParameterPoller::changed, this, [this] { refresh(); });
    // Picks the first view before a signal has come; the stack and both of its pages must exist by
    // now.
    refresh();
}

ParameterPage::~ParameterPage() = default;

bool ParameterPage::showsSpinner() const {
    return m_body->currentWidget() == m_loadingView;
}

namespace {

// Marks a group title among the row keys, so that a group shown or left out changes the rows.
const QString kGroupMark = QStringLiteral("#group:");

// The settings rows in display order, each group's title before its keys.
QStringList settingsRowKeys(const Json& values) {
    // The result is the fingerprint of the layout: a group titled G with present rows a and b
    // gives "#group:G", "a", "b". A group without present rows adds nothing, not even its title.
    QStringList keys;
    for (const pr::ParameterGroup& group : pr::groups()) {
        const auto rows = pr::presentRows(group, values);
        if (rows.empty())
            continue;
        keys << kGroupMark + group.title;
        for (const pr::ParameterRow& r : rows)
            keys << r.key;
    }
    return keys;
}

QColor toneColour(pr::ResistanceTone tone, const ThemeColors& c) {
    return tone == pr::ResistanceTone::lowest    ? c.error
           : tone == pr::ResistanceTone::highest ? c.success
                                                 : c.text;
}

void setShown(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

void setColour(QLabel* label, const QColor& colour) {
    // A colour set here is the label's own and no longer follows the parent's palette, so it has
    // to be set again when the theme changes.
    if (label->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

void ParameterPage::refresh(bool rebuild) {
    const Json& values = m_poller->parameterValues();
    // The spinner needs both conditions: values that are already there are shown even if the
    // poller does not report the set as loaded.
    if (!m_poller->parametersLoaded() && values.empty()) {
        m_body->setCurrentWidget(m_loadingView);
        return;
    }
    const QStringList rowKeys = settingsRowKeys(values);
    const QStringList resistanceKeys = pr::cellResistanceKeys(values);
    // Comparing the keys, not just their number, matters because a row that replaces another would
    // leave the count equal but put values beside the wrong labels.
    if (rebuild || !m_content || rowKeys != m_rowKeys || resistanceKeys != m_resistanceKeys)
        build(values, rowKeys, resistanceKeys);
    else
        update(values, rowKeys, resistanceKeys);
    m_body->setCurrentWidget(m_listView);
}

void ParameterPage::update(const Json& values, const QStringList& rowKeys,
                           const QStringList& resistanceKeys) {
    // Walks m_values in step with the keys, without a bounds check, so the keys must equal those
    // of the last build(). For "#group:G", a, b and one resistance key r, the labels are a, b, r;
    // the group mark has no label and must not advance the iterator.
    auto shown = m_values.begin();
    for (const QString& key : rowKeys)
        if (!key.startsWith(kGroupMark))
            setShown(*shown++, pr::valueText(key, values.at(toStd(key))));
    const ThemeColors c = themeColorsFor(this);
    // Relies on one row per resistance key, in key order. The tone is applied again each time
    // because a new value can change which cell is lowest or highest.
    for (const pr::ResistanceRow& r : pr::resistanceRows(values, resistanceKeys)) {
        setShown(*shown, r.value);
        setColour(*shown++, toneColour(r.tone, c));
    }
}

void ParameterPage::build(const Json& values, const QStringList& rowKeys, const QStringList& resistanceKeys) {
    const ThemeColors c = themeColorsFor(this);
    // Read before the old content goes, and put back at the end, so that a rebuild does not throw
    // the reader back to the top.
    const int scroll = m_listView->verticalScrollBar() ? m_listView->verticalScrollBar()->value() : 0;
    std::vector<QLabel*> shown;

    // The column keeps a readable width on a wide window and fills a narrow one.
    const ReadableColumn column = makeReadableColumn(QStringLiteral("parameterContent"));
    QWidget* holder = column.holder;
    QWidget* content = column.layout->parentWidget();
    QVBoxLayout* v = column.layout;

    // Goes through the groups and present rows just as settingsRowKeys() does. A different order
    // here would make update() write values into the wrong labels.
    for (const pr::ParameterGroup& group : pr::groups()) {
        const auto rows = pr::presentRows(group, values);
        if (rows.empty())
            continue;
        auto* card = new ParameterCard(group.title, content);
        for (const pr::ParameterRow& r : rows)
            shown.push_back(
                card->addRow(r.key, r.label, r.description, pr::valueText(r.key, values.at(toStd(r.key)))));
        v->addWidget(card);
    }

    if (resistanceKeys.isEmpty()) {
        auto* card = new ParameterCard(QString(), content);
        card->setObjectName(QStringLiteral("resistanceCard"));
        card->addNote(QStringLiteral("No resistance data."));
        v->addWidget(card);
    } else {
        auto* card = new ParameterCard(QStringLiteral("Cell Resistances"), content);
        card->setObjectName(QStringLiteral("resistanceCard"));
        const auto rows = pr::resistanceRows(values, resistanceKeys);
        for (int i = 0; i < resistanceKeys.size(); ++i) {
            // The row at index i belongs to the key at index i, so the rows must be at least as
            // many as the keys.
            const pr::ResistanceRow& r = rows[size_t(i)];
            QLabel* value = card->addRow(resistanceKeys[i], r.label, QString(), r.value);
            setColour(value, toneColour(r.tone, c));
            shown.push_back(value);
        }
        v->addWidget(card);
    }
    v->addStretch(1);

    // From here until m_values is replaced below, the old vector points to deleted labels, so
    // nothing may read it in between.
    m_listView->setWidget(holder); // deletes the previous content
    m_content = content;
    m_rowKeys = rowKeys;
    m_resistanceKeys = resistanceKeys;
    m_values = std::move(shown);
    // The scroll bar limits the value to its range, so a position beyond the end of a shorter list
    // becomes the last one possible.
    m_listView->verticalScrollBar()->setValue(scroll);
}

void ParameterPage::showEvent(QShowEvent* e) {
    // Polling starts when the screen first shows: one request at once, then every 10 seconds.
    if (!m_started) {
        // Set once and not reset, so hiding the page and showing it again does not call start() a
        // second time.
        m_started = true;
        m_poller->start();
    }
    QWidget::showEvent(e);
}

void ParameterPage::changeEvent(QEvent* e) {
    // update() recolours only the resistance values, while the description labels got their colour
    // when they were created, so a palette change needs a full rebuild. Before the first build
    // there are no rows to recolour.
    if (e->type() == QEvent::PaletteChange && m_content)
        refresh(true);
    QWidget::changeEvent(e);
}

} // namespace ostreva

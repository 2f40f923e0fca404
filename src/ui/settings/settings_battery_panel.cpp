#include "ui/settings/settings_battery_panel.h"

#include "ui/settings/battery_config_item_widget.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ostreva {

SettingsBatteryPanel::SettingsBatteryPanel(SettingsPage& page, QWidget* parent)
    : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("batteryConfigurationsBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    m_addRow = new QWidget(this);
    auto* addRow = new QHBoxLayout(m_addRow);
    addRow->setContentsMargins(0, 0, 0, 0);
    m_hint = new QLabel(QStringLiteral("Long-press to reorder"), m_addRow);
    m_hint->setObjectName(QStringLiteral("reorderHint"));
    addRow->addWidget(m_hint);
    addRow->addStretch(1);
    m_addButton = new QPushButton(QStringLiteral("Add Battery"), m_addRow);
    m_addButton->setObjectName(QStringLiteral("addBatteryButton"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    addRow->addWidget(m_addButton);
    col->addWidget(m_addRow);
    connect(m_addButton, &QPushButton::clicked, this, [this] { m_page._addBattery(); });

    m_doneRow = new QWidget(this);
    auto* doneRow = new QHBoxLayout(m_doneRow);
    doneRow->setContentsMargins(0, 0, 0, 0);
    doneRow->addStretch(1);
    m_doneButton = new QPushButton(QStringLiteral("Done"), m_doneRow);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    m_doneButton->setCursor(Qt::PointingHandCursor);
    doneRow->addWidget(m_doneButton);
    col->addWidget(m_doneRow);
    connect(m_doneButton, &QPushButton::clicked, this, [this] { m_page._done(); });

    // A stored list longer than the screen shows says so, in one line above the cards.
    m_limitNotice = hiddenPlainNote(this, QStringLiteral("batteryLimitNotice"));
    col->addWidget(m_limitNotice);

    m_listHolder = new QWidget(this);
    m_listHolder->setObjectName(QStringLiteral("batteryCardList"));
    m_list = new QVBoxLayout(m_listHolder);
    m_list->setContentsMargins(2, 2, 2, 2);
    m_list->setSpacing(10);
    col->addWidget(m_listHolder);

    m_dropLine = new QFrame(m_listHolder);
    m_dropLine->setObjectName(QStringLiteral("dropIndicator"));
    m_dropLine->setFixedHeight(3);
    m_dropLine->hide();

    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        const int from = cardIndexOf(m_pressedPart);
        if (from < 0)
            return;
        // The press becomes the drag: a button under it is no longer pressed, and its release
        // (the drop) does not click it.
        if (auto* button = qobject_cast<QAbstractButton*>(m_pressedPart.data()))
            button->setDown(false);
        beginDrag(from);
    });
}

// The editing state is part of the key, so opening or closing a card for editing makes refresh()
// build a new one: "b1_false" and "b1_true" are different cards.
QString SettingsBatteryPanel::identityOf(const QString& id, bool isEditing) {
    return id + QStringLiteral("_") + (isEditing ? QStringLiteral("true") : QStringLiteral("false"));
}

BatteryConfigItemWidget* SettingsBatteryPanel::makeCard(int position, bool editMode) {
    const BatteryConfig& config = m_page.configs()[size_t(position)];
    const bool isEditing = config.id() == m_page.editingConfigId();
    const int index = isEditing ? int(m_page.configs().size()) - 1 : position;
    QLabel* handle = nullptr;
    if (!editMode) {
        handle = new QLabel;
        handle->setObjectName(QStringLiteral("dragHandle"));
        handle->setFixedSize(24, 24);
        handle->setCursor(Qt::OpenHandCursor);
        handle->setToolTip(QStringLiteral("Drag to reorder"));
        handle->installEventFilter(this);
    }
    const QString id = config.id();
    QPointer<SettingsPage> page(&m_page);
    auto* card = new BatteryConfigItemWidget(
        config, index,
        [page](const BatteryConfig& c) {
            if (page)
                page->_onConfigChanged(c);
        },
        [page, id](QString code) -> QCoro::Task<CodeVerdict> {
            if (!page)
                co_return CodeVerdict::noAnswer;
            co_return co_await page->_onValidateCode(id, code);
        },
        [page, id] {
            if (page)
                page->_onDeleteConfig(id);
        },
        handle, isEditing, m_listHolder);
    card->validateLimit = m_page.cardValidateLimit;
    // A long press anywhere on the card starts a reorder drag: every part of it reports here.
    card->installEventFilter(this);
    const auto parts = card->findChildren<QWidget*>();
    for (QWidget* part : parts)
        if (part != handle)
            part->installEventFilter(this);
    return card;
}

void SettingsBatteryPanel::refresh() {
    const bool editMode = m_page.isEditMode();
    m_addRow->setVisible(!editMode);
    m_doneRow->setVisible(editMode);
    const QString notice = m_page.beyondLimitText();
    m_limitNotice->setText(notice);
    m_limitNotice->setVisible(!notice.isEmpty());
    const ThemeColors c = themeColorsFor(this);
    m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_addButton->setIcon(icons::add(c.primary));
    m_doneButton->setIcon(icons::check(c.primary));
    const QString textButton =
        QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 8px; padding: 6px "
                       "12px; background: transparent; font-weight: 600; }"
                       "QPushButton:hover, QPushButton:focus { background: rgba(127,127,127,0.14); }")
            .arg(c.primary.name());
    for (auto* b : {m_addButton, m_doneButton})
        if (b->styleSheet() != textButton)
            b->setStyleSheet(textButton);
    m_dropLine->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(c.primary.name()));

    // The card of the configuration now being edited, when it is about to be made anew (its
    // identity changes): the new one takes its place on screen, opens when it was open, and
    // takes over the focus. The focus is let go of first, so that hiding the old card does not
    // hand it down the focus chain (to the end of the page, which the page would scroll to).
    const QString editingId = m_page.editingConfigId();
    BatteryConfigItemWidget* replaced = nullptr;
    for (auto* card : m_cards)
        if (!editingId.isEmpty() && card->config().id() == editingId && !card->isEditing())
            replaced = card;
    const bool keepOpen = replaced && replaced->isEditorOpen();
    QString focusName;
    QWidget* focus = QApplication::focusWidget();
    if (replaced && focus && (focus == replaced || replaced->isAncestorOf(focus))) {
        focusName = focus->objectName();
        focus->clearFocus();
    }
    QScrollArea* area = nullptr;
    for (QWidget* p = parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    const bool keepPlace = replaced && area && area->widget();
    const int shownAt = keepPlace ? replaced->mapTo(area->viewport(), QPoint(0, 0)).y() : 0;

    // Entering or leaving edit mode re-creates every card.
    if (editMode != m_lastEditMode) {
        for (auto* card : m_cards) {
            m_list->removeWidget(card);
            card->hide();
            card->deleteLater();
        }
        m_cards.clear();
        m_byIdentity.clear();
        m_lastEditMode = editMode;
    }

    const auto& configs = m_page.configs();
    std::vector<BatteryConfigItemWidget*> next;
    QHash<QString, BatteryConfigItemWidget*> byIdentity;
    for (int i = 0; i < int(configs.size()); ++i) {
        const bool isEditing = configs[size_t(i)].id() == m_page.editingConfigId();
        const QString identity = identityOf(configs[size_t(i)].id(), isEditing);
        BatteryConfigItemWidget* card = m_byIdentity.take(identity);
        if (card) {
            const int index = isEditing ? int(configs.size()) - 1 : i;
            card->setInputs(configs[size_t(i)], index, card->dragHandle(), isEditing);
        } else {
            card = makeCard(i, editMode);
        }
        next.push_back(card);
        byIdentity.insert(identity, card);
    }
    for (auto* gone : std::as_const(m_byIdentity)) {
        m_list->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_cards = std::move(next);
    m_byIdentity = std::move(byIdentity);
    for (int i = 0; i < int(m_cards.size()); ++i) {
        m_list->removeWidget(m_cards[size_t(i)]);
        m_list->insertWidget(i, m_cards[size_t(i)]);
        m_cards[size_t(i)]->show();
    }

    if (!replaced)
        return;
    BatteryConfigItemWidget* successor = nullptr;
    for (auto* card : m_cards)
        if (card->config().id() == editingId)
            successor = card;
    if (!successor || successor == replaced)
        return;
    if (keepOpen && !successor->isEditorOpen())
        successor->setEditorOpen(true);
    if (!focusName.isEmpty()) {
        QWidget* target = successor->findChild<QWidget*>(focusName);
        if (!target || !target->isVisibleTo(successor) || !target->isEnabled() ||
            target->focusPolicy() == Qt::NoFocus)
            target = successor->header();
        target->setFocus(Qt::OtherFocusReason);
    }
    if (keepPlace) {
        // Once the page has laid out the new cards, the edited one stands where the old one stood.
        QPointer<QScrollArea> guardArea(area);
        QPointer<BatteryConfigItemWidget> guardCard(successor);
        const int offset = shownAt;
        QTimer::singleShot(0, this, [guardArea, guardCard, offset] {
            if (!guardArea || !guardCard || !guardArea->widget())
                return;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QScrollBar* bar = guardArea->verticalScrollBar();
            const int top = guardCard->mapTo(guardArea->widget(), QPoint(0, 0)).y();
            bar->setValue(qBound(bar->minimum(), top - offset, bar->maximum()));
        });
    }
}

// Climbs from the object through its parents until it meets a card, so a label or button deep
// inside the second card gives 1. Null, or an object outside the current cards, gives -1.
int SettingsBatteryPanel::cardIndexOf(QObject* o) const {
    for (QObject* p = o; p; p = p->parent()) {
        const auto it = std::find(m_cards.begin(), m_cards.end(), p);
        if (it != m_cards.end())
            return int(it - m_cards.begin());
    }
    return -1;
}

// Returns the gap the pointer is at, from 0 (before the first card) to the number of cards (after
// the last), by counting the cards whose middle lies above it. With middles at 50, 150 and 250, a
// y of 160 gives 2, the gap before the third card.
int SettingsBatteryPanel::dropTargetAt(const QPoint& globalPos) const {
    const int y = m_listHolder->mapFromGlobal(globalPos).y();
    int to = 0;
    for (auto* card : m_cards)
        if (card->geometry().center().y() < y)
            ++to;
    return to;
}

// Only marks the drag; the drop line first appears when the pointer moves.
void SettingsBatteryPanel::beginDrag(int from) {
    m_dragFrom = from;
    m_cards[size_t(from)]->setCursor(Qt::ClosedHandCursor);
}

void SettingsBatteryPanel::moveDrag(const QPoint& globalPos) {
    if (m_dragFrom < 0)
        return;
    const int to = dropTargetAt(globalPos);
    int y;
    // Puts the 3 pixel line near the middle of the gap. With a spacing of 10, a card whose top is
    // at 100 gives y = 100 - 5 - 2 = 93. Before the first card, whose top is at the margin of 2,
    // the result is -5, and qMax below raises it to 0 so the line stays visible.
    if (to < int(m_cards.size()))
        y = m_cards[size_t(to)]->geometry().top() - m_list->spacing() / 2 - 2;
    else
        y = m_cards.back()->geometry().bottom() + m_list->spacing() / 2 - 1;
    m_dropLine->setGeometry(8, qMax(0, y), m_listHolder->width() - 16, 3);
    m_dropLine->show();
    m_dropLine->raise();
}

void SettingsBatteryPanel::endDrag(const QPoint& globalPos, bool drop) {
    const int from = m_dragFrom;
    // The drag is over before anything else happens, so code reached from _reorder() already sees
    // no active drag. The range check below covers a list that shrank while the card was being
    // dragged.
    m_dragFrom = -1;
    m_dropLine->hide();
    if (from < 0 || from >= int(m_cards.size()))
        return;
    m_cards[size_t(from)]->unsetCursor();
    if (!drop)
        return;
    const int to = dropTargetAt(globalPos);
    // The gaps on both sides of the card leave it where it is: for card 1 these are 1 and 2. A
    // long press released without moving ends in one of them, so it changes nothing.
    if (to == from || to == from + 1)
        return;
    m_page._reorder(from, to);
}

bool SettingsBatteryPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::KeyPress)
        return SettingsPanelBody::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || m_page.isEditMode() || cardIndexOf(w) < 0)
        return SettingsPanelBody::eventFilter(watched, event);
    const bool isHandle = w->objectName() == QLatin1String("dragHandle");
    const bool isHeader = w->objectName() == QLatin1String("cardHeader");

    switch (type) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            break;
        if (isHandle) {
            const int from = cardIndexOf(w);
            if (from >= 0) {
                beginDrag(from);
                return true;
            }
        } else if (!m_longPress->isActive()) {
            // The first part of the card that sees the press; a press that a child ignores
            // reaches its parents too and is the same press.
            m_pressedPart = w;
            m_pressPos = me->globalPosition().toPoint();
            m_longPress->start(longPressMs);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_dragFrom >= 0) {
            moveDrag(me->globalPosition().toPoint());
            return true;
        }
        if (m_longPress->isActive() && (me->globalPosition().toPoint() - m_pressPos).manhattanLength() > 12)
            m_longPress->stop(); // a move before the long press is a plain gesture, not a drag
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        m_longPress->stop();
        if (m_dragFrom >= 0) {
            endDrag(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), true);
            return true; // the drop does not also open or close the card
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (isHeader && (ke->modifiers() & Qt::ControlModifier) &&
            (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)) {
            const int from = cardIndexOf(w);
            const int to = ke->key() == Qt::Key_Up ? from - 1 : from + 2;
            if (from >= 0 && to >= 0 && to <= int(m_cards.size())) {
                const QString id = m_page.configs()[size_t(from)].id();
                m_page._reorder(from, to);
                // Keep the focus on the moved card.
                for (auto* card : m_cards)
                    if (card->config().id() == id)
                        card->header()->setFocus();
            }
            return true;
        }
        // Up and Down alone move between the cards of the list.
        if (isHeader && ke->modifiers() == Qt::NoModifier &&
            (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)) {
            const int from = cardIndexOf(w);
            const int to = std::clamp(from + (ke->key() == Qt::Key_Up ? -1 : 1), 0, int(m_cards.size()) - 1);
            if (from >= 0 && to != from)
                m_cards[size_t(to)]->header()->setFocus(Qt::TabFocusReason);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return SettingsPanelBody::eventFilter(watched, event);
}

} // namespace ostreva

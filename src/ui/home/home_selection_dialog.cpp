/*
 * Lets the user tick which configured batteries to combine and keeps their ids in the order they
 * were ticked. The constructor sets everything up: it copies the given selection without repeats,
 * makes the tick rows, and from then on each toggle edits that copy at once. Cancel does not undo
 * those edits, so selection() is the user's answer only after the dialog was accepted.
 */
#include "ui/home/home_selection_dialog.h"

#include "core/config_entry.h"
#include "ui/widgets/text_size.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostreva {

HomeSelectionDialog::HomeSelectionDialog(const std::vector<Json>& configs, const QStringList& selection,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("summarySelectionDialog"));
    setWindowTitle(QStringLiteral("Select batteries to combine"));
    // An ordered set: keep the first of any repeated id.
    for (const QString& id : selection)
        if (!m_selection.contains(id))
            m_selection.append(id);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 14);
    outer->setSpacing(12);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont tf = title->font();
    tf = designFont(tf, 18);
    tf.setBold(true);
    title->setFont(tf);
    outer->addWidget(title);

    // Made without a parent, since the scroll area takes ownership in setWidget().
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    int i = 0;
    for (const Json& c : configs) {
        // Counts skipped entries too, so the object names follow the place in the configuration
        // list: if the second entry has no id, the rows are selectRow0 and selectRow2.
        const int position = i++;
        const QString id = configentry::text(c, "id");
        if (id.isEmpty())
            continue;
        const QString batteryId = configentry::text(c, "batteryId");
        const QString code = configentry::text(c, "uniqueCode");
        const QString rowTitle = !batteryId.isEmpty() ? batteryId : !code.isEmpty() ? code : id;

        auto* row = new QWidget(list);
        auto* rl = new QVBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(0);
        auto* box = new QCheckBox(rowTitle, row);
        box->setObjectName(QStringLiteral("selectRow%1").arg(position));
        box->setProperty("configId", id);
        // Set before the toggled signal is connected, so showing the initial state does not run
        // the handler.
        box->setChecked(m_selection.contains(id));
        rl->addWidget(box);
        if (!code.isEmpty()) {
            auto* sub = new QLabel(QStringLiteral("Device: ") + code, row);
            sub->setObjectName(QStringLiteral("selectRowSubtitle%1").arg(position));
            sub->setTextFormat(Qt::PlainText); // the stored device code
            sub->setForegroundRole(QPalette::PlaceholderText);
            sub->setContentsMargins(26, 0, 0, 0);
            rl->addWidget(sub);
        }
        // The id is captured by value because the handler outlives the loop. With A and B
        // selected, unticking A and ticking it again gives B, A.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on) {
                if (!m_selection.contains(id))
                    m_selection.append(id);
            } else {
                m_selection.removeAll(id);
            }
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(320);
    // Measured after the rows were added: a list 200 high asks for 204, one 600 high is held at
    // 420 and scrolls.
    scroll->setMinimumHeight(std::min(420, list->sizeHint().height() + 4));
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("selectionCancel"));
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("selectionSave"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace ostreva

/*
 * Centres a busy spinner in a widget, with room for a caption just below it.
 */
#include "ui/widgets/loading_body.h"

#include "ui/widgets/busy_spinner.h"

#include <QVBoxLayout>

namespace ostreva {

LoadingBody::LoadingBody(const QString& objectName, QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    setObjectName(objectName);
    m_layout->addStretch(1);
    m_layout->addWidget(new BusySpinner(40, false, this), 0, Qt::AlignCenter);
    m_layout->addStretch(1);
}

void LoadingBody::setCaption(QWidget* caption) {
    caption->setParent(this);
    // Item 1 is the spinner, so gap and caption land above the closing stretch.
    m_layout->insertSpacing(2, 16);
    m_layout->insertWidget(3, caption);
}

} // namespace ostreva

#include "ui/update/installing_card.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ostreva {

InstallingCard::InstallingCard(QWidget* parent)
    : GlassContainer(QStringLiteral("Download Complete"), parent) {
    setObjectName(QStringLiteral("installingCard"));
    m_text = new QLabel(QStringLiteral("The OSTREVA app will close to install the new version."), this);
    m_text->setObjectName(QStringLiteral("installingCardText"));
    m_text->setWordWrap(true);
    content()->addWidget(m_text);
}

void InstallingCard::showError(const QString& text) {
    // The program stays open: the card no longer says it will close.
    m_text->hide();
    GlassContainer::showError(text);
}

} // namespace ostreva

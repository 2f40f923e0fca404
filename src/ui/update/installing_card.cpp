/*
 * A fixed notice: it adds one wrapped text under the inherited heading, holds no state and does
 * not start or close anything itself.
 */
#include "ui/update/installing_card.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ostreva {

InstallingCard::InstallingCard(QWidget* parent) : GlassContainer(QStringLiteral("Download Complete"), parent) {
    setObjectName(QStringLiteral("installingCard"));
    auto* text = new QLabel(QStringLiteral("The OSTREVA app will close to install the new version."), this);
    text->setObjectName(QStringLiteral("installingCardText"));
    text->setWordWrap(true);
    content()->addWidget(text);
}

} // namespace ostreva

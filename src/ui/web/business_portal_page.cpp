/*
 * Opens the base web view page on the configured portal address and replaces the object name the
 * base constructor set.
 */
#include "ui/web/business_portal_page.h"

#include "services/app_services.h"

namespace ostreva {

BusinessPortalPage::BusinessPortalPage(UiContext& ctx, QWidget* parent)
    : StatsWebViewPage(ctx, ctx.app.endpoints().businessPortal(), QStringLiteral("Business management"),
                       parent) {
    setObjectName(QStringLiteral("businessPortalPage"));
}

} // namespace ostreva

#pragma once

#include "ui/web/stats_web_view_page.h"

namespace ostreva {

// The vendor's business control panel ("/quillar.php" under the server address) in the web
// view, titled "Business management".
class BusinessPortalPage : public StatsWebViewPage {
    Q_OBJECT
public:
    explicit BusinessPortalPage(UiContext& ctx, QWidget* parent = nullptr);
};

} // namespace ostreva

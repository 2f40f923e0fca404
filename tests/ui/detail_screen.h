#pragma once
// The detail screen of a stored battery opened in a test's own stack.

#include "app/routes.h"
#include "support/screen_fixture.h"
#include "ui/detail/battery_detail_page.h"

#include <chrono>

namespace ostreva::testsupport {

// The detail screen of the battery at `position` pushed over what `f` shows, the stack shown. It
// polls an hour apart: only its first reading comes while a test runs.
inline BatteryDetailPage* pushDetail(ScreenFixture& f, int position = 0) {
    using namespace std::chrono_literals;
    auto* detail = new BatteryDetailPage(f.ctx, position);
    detail->poller().pollPeriod = 1h;
    f.nav.push(detail, route::detail);
    f.stack.show();
    return detail;
}

} // namespace ostreva::testsupport

#include "services/quillar_bridge_stub.h"

namespace ostreva {

QCoro::Task<std::vector<QuillarSelectionItem>> loadQuillarSelection() {
    co_return {};
}

} // namespace ostreva

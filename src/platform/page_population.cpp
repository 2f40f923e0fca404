#include "platform/page_population.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace ostreva {

void populatePages(const void* data, qsizetype bytes) {
#ifdef Q_OS_LINUX
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels answer EINVAL
#endif
    if (!data || bytes <= 0)
        return;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = std::uintptr_t(data) & ~(page - 1);
    const auto end = std::uintptr_t(data) + std::uintptr_t(bytes);
    // A refusal (an old kernel, a mapping that cannot be written) only leaves the page faults.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace ostreva

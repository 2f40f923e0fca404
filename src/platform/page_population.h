#pragma once

#include <QtGlobal>

namespace ostreva {

// Puts the memory pages of [data, data + bytes) in place at once, ready to be written, instead of
// one page fault at each first write. Worth it for a large buffer that is about to be written
// whole, such as a window's image before its first frame. Does nothing where the system cannot,
// and leaves the contents as they are.
void populatePages(const void* data, qsizetype bytes);

} // namespace ostreva

#pragma once

namespace ostreva {

class Navigator;
struct UiContext;

// The one table of named routes: every screen the application has, under the name other
// screens open it by (see route_args.h). A route whose screen does not exist yet is left out.
void registerRoutes(Navigator& nav, UiContext& ctx);

} // namespace ostreva

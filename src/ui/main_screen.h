#pragma once

#include "ui/ui_context.h"

#include <QWidget>

namespace ostreva {

class TitleBar;

// The home screen, route "/".
class MainScreen : public QWidget {
    Q_OBJECT
public:
    explicit MainScreen(UiContext& ctx, QWidget* parent = nullptr);

private:
    UiContext& m_ctx;
    TitleBar* m_titleBar;
};

} // namespace ostreva

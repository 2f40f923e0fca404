#pragma once

#include "ui/ui_context.h"

#include <QWidget>

namespace ostreva {

class TitleBar;

// The settings screen, route "/settings".
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(UiContext& ctx, QWidget* parent = nullptr);

private:
    UiContext& m_ctx;
    TitleBar* m_titleBar;
};

} // namespace ostreva

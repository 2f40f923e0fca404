#pragma once

#include "core/json.h"
#include "ui/widgets/ui_context.h"

#include <QWidget>
#include <memory>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ostreva {

class ParameterPoller;

// The read-only view of one battery's BMS parameter set: the basic and advanced settings and the
// internal resistance of every cell, refreshed every 10 seconds while shown. Opened with the
// battery's configuration entry.
class ParameterPage : public QWidget {
    Q_OBJECT
public:
    ParameterPage(UiContext& ctx, const Json& config, QWidget* parent = nullptr);
    ~ParameterPage() override;

    ParameterPoller& poller() const { return *m_poller; }
    // True while only the spinner shows.
    bool showsSpinner() const;

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void refresh();

    UiContext& m_ctx;
    std::unique_ptr<ParameterPoller> m_poller;
    QStackedWidget* m_body;
    QWidget* m_loadingView;
    QScrollArea* m_listView;
    QWidget* m_content = nullptr;
    bool m_started = false;
};

} // namespace ostreva

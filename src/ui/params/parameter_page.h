#pragma once

#include "core/json.h"
#include "ui/widgets/ui_context.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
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
    // Shows the newest parameter set: texts and colours change in place while the same rows
    // are shown; the list is built again only when the rows change (or `rebuild` is asked).
    void refresh(bool rebuild = false);
    void build(const Json& values, const QStringList& rowKeys, const QStringList& resistanceKeys);
    void update(const Json& values, const QStringList& rowKeys, const QStringList& resistanceKeys);

    UiContext& m_ctx;
    std::unique_ptr<ParameterPoller> m_poller;
    QStackedWidget* m_body;
    QWidget* m_loadingView;
    QScrollArea* m_listView;
    QWidget* m_content = nullptr;
    // The rows on screen: the settings rows' keys (group titles marked), the resistance keys,
    // and the value labels of both in that order.
    QStringList m_rowKeys;
    QStringList m_resistanceKeys;
    std::vector<QLabel*> m_values;
    bool m_started = false;
};

} // namespace ostreva

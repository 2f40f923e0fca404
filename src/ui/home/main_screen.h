#pragma once

#include "ui/widgets/ui_context.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <vector>

class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ostreva {

class BatteryCard;
class BusySpinner;
class HomeSummaryTile;
class MainScreenState;
class TitleBar;

// The home screen, route "/": the System Overview and one card per configured battery. Its
// MainScreenState shows what the application's fleet poller publishes; each answer
// redraws the card of its battery, the end of a cycle the System Overview.
class MainScreen : public QWidget {
    Q_OBJECT
public:
    explicit MainScreen(UiContext& ctx, QWidget* parent = nullptr);
    ~MainScreen() override;

    MainScreenState& state() const { return *m_state; }

    // Columns of the card grid for a screen width: one up to 600 px, two above.
    static int columnsForWidth(int width) { return width > 600 ? 2 : 1; }
    int columns() const { return m_columns; }
    bool isRefreshIndicatorShown() const;

    // Starts one polling cycle with the pull indicator shown until it ends (F5, pull-down).
    void refresh();

signals:
    // A battery card was tapped (its configuration position).
    void batteryTapped(int index);
    // The screen is up: the desktop update check may start, showing its dialogs on `screen`.
    void updateCheckDue(QWidget* screen);
    // The screen has been drawn from its stored settings for the first time (the System
    // Overview open or closed as they say): a first frame from now on shows no later jump.
    void settled();

protected:
    // Whether the navigator has the detail route. Tapping a card pushes that screen and
    // reevaluates when it closes; with a single battery the home screen replaces itself by it.
    // Without the route, a single battery is shown as a card instead of being opened by itself.
    virtual bool hasDetailPage() const;

    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QCoro::Task<> _openSettings();
    QCoro::Task<> _openDetail(int index);
    QCoro::Task<> _showSelectionDialog();
    void _goHome();
    // Replaces this screen by the detail screen of a configuration position (single battery).
    void jumpToDetail(int index);
    void scheduleRebuild();
    void rebuild();
    void logBuild() const;
    // The System Overview tile from the state.
    void updateOverview();
    // Card i from the published readings.
    void updateCard(int i);
    void updateChangedConnections();
    // Whether the cards stand for the published lists one to one, so that one card can be
    // updated alone.
    bool cardsFollowReadings() const;
    void onReadingChanged(int index);
    void onCycleFinished();
    void updatePlacement();
    void syncCards(int n);
    void layoutCards();
    void buildDeferredContents();
    void addDemoBox();
    void showRefreshIndicator(bool show);
    void placeRefreshIndicator();
    void watchWindow();
    // Makes the empty state and puts it under the System Overview.
    void makeEmptyState();

    UiContext& m_ctx;
    MainScreenState* m_state;
    TitleBar* m_titleBar;
    QStackedWidget* m_body;
    QScrollArea* m_scroll;
    QWidget* m_content;
    HomeSummaryTile* m_tile;
    QLabel* m_limitNotice;
    QWidget* m_emptyState = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_gridHost;
    QGridLayout* m_grid;
    BusySpinner* m_pageSpinner;
    BusySpinner* m_pullSpinner;
    std::vector<BatteryCard*> m_cards;
    bool m_firstFramePainted = false;
    QVBoxLayout* m_emptyLayout = nullptr;
    int m_columns = 0;
    bool m_rebuildPending = false;
    bool m_settled = false;
    bool m_settlePending = false; // the stored settings are read; the next redraw shows them
    bool m_refreshing = false;
    // Pull-to-refresh gesture state.
    bool m_dragging = false;
    int m_dragStartY = 0;
    bool m_dragTriggered = false;
    int m_wheelOverscroll = 0;
    QPointer<QWindow> m_watchedWindow;
    bool m_windowWasAway = false;
};

} // namespace ostreva

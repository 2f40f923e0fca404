#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

class QLineEdit;
class QPropertyAnimation;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace ostreva {

// The sensor picker: a sheet over the whole window with a search field, the catalogue's sensors
// with category, range and description, and a collapsible section of the 24 cell voltages.
// It closes with the picked sensor key, or with nothing (close button, Esc).
class SensorSearchPage : public QWidget {
    Q_OBJECT
public:
    // Covers `host` (the editor screen) and follows its size.
    explicit SensorSearchPage(QWidget* host);
    ~SensorSearchPage() override;

    // Shows a picker over `host` and completes with the picked key, or none when it was closed
    // without a choice (also when the host went away first).
    static QCoro::Task<std::optional<QString>> pick(QWidget* host);

    QString query() const { return m_query; }
    bool cellSectionOpen() const { return m_cellsOpen; }
    bool scrollButtonsShown() const { return m_buttonsShown; }
    QScrollArea* list() const { return m_list; }
    // The keys of the rows listed now, top to bottom.
    QStringList listedKeys() const;

    // Moves the list by 200 up or down over 300 ms, kept between the top and the end.
    void _scrollUp();
    void _scrollDown();
    // Closes with `key` (empty: without a choice).
    void finish(const QString& key);

    // How long the list must stay still before the scroll buttons come back.
    std::chrono::milliseconds restDelay{250};

signals:
    // The picked key, empty when closed without one. Emitted once.
    void finished(const QString& key);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void rebuildList();
    void scrollBy(int delta);
    void placePanel();
    void applyColours();
    QWidget* makeRow(QWidget* parent, const QString& key, const QString& label, const QString& meta,
                     const QString& description);

    QPointer<QWidget> m_host;
    QWidget* m_panel;
    QWidget* m_handleRow;
    QWidget* m_handle;
    QToolButton* m_close;
    QLineEdit* m_search;
    QScrollArea* m_list;
    QToolButton* m_up;
    QToolButton* m_down;
    QPropertyAnimation* m_animation;
    QTimer* m_rest;
    QString m_query;
    bool m_cellsOpen = false;
    bool m_buttonsShown = true;
    bool m_done = false;
    int m_panelTop = 0;   // dragged down by this many pixels (up to a fifth of the height)
    int m_dragStart = -1; // pointer position where a drag of the handle began
    int m_dragTopStart = 0;
};

} // namespace ostreva

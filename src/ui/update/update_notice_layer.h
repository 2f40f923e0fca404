#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class QVariantAnimation;
class QWidget;

namespace ostreva {

class GlassContainer;
class PCUpdater;

// The overlay layer of the main window that shows the desktop updater's notices, one at a time,
// at the bottom right (20 from the right, 60 from the bottom), above whatever screen is shown:
// the update notice (sliding in from the right), the progress card while the installer
// downloads, and the installing card. It never takes the keyboard focus. Lives as long as the
// window; the updater itself belongs to the application's services.
class UpdateNoticeLayer : public QObject {
    Q_OBJECT
public:
    UpdateNoticeLayer(QWidget* window, PCUpdater& updater);
    ~UpdateNoticeLayer() override;

    static constexpr int rightInset = 20;
    static constexpr int bottomInset = 60;
    static constexpr int slideDistance = 300;
    // How long the notice takes to slide in; 0 places it at once.
    int slideMs = 1800;
    // How long to wait before trying again when the screen that asked is gone.
    std::chrono::milliseconds retryDelay{2000};

    // The layer of the window that holds `w`, or nullptr.
    static UpdateNoticeLayer* of(const QWidget* w);

    // The home screen is up: start the update check, its notice to be shown from that screen.
    void startCheck(QWidget* homeScreen);

    // The notice on screen (update notice, progress card or installing card), or nullptr.
    QWidget* entry() const { return m_entry; }

    QCoro::Task<> _showToast(QPointer<QWidget> context, QString version, QString releaseNotes);
    void _removeToast();
    void _showChangelogPopup(const QString& version, const QString& releaseNotes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onUpdate();
    void onDownload();
    void setEntry(QWidget* card);
    void showFailure(GlassContainer* card, const QString& text);
    void place();

    QPointer<QWidget> m_window;
    PCUpdater& m_updater;
    QPointer<QWidget> m_context;
    QPointer<QWidget> m_entry;
    QPointer<QVariantAnimation> m_slide;
    int m_offset = 0;
};

} // namespace ostreva

#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ostreva {

// The body a screen shows while it waits for its first answer: a turning spinner in the middle.
class LoadingBody : public QWidget {
    Q_OBJECT
public:
    LoadingBody(const QString& objectName, QWidget* parent);

    // A line under the spinner that says what is awaited; the body takes it over.
    void setCaption(QWidget* caption);

private:
    QVBoxLayout* m_layout;
};

} // namespace ostreva

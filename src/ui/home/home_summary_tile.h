#pragma once

#include <QFrame>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ostreva {

class SummaryPanel;

// The "System Overview" tile of the home screen: a header that opens and closes it, and as
// content either the combined figures or a prompt to choose the batteries to combine.
class HomeSummaryTile : public QFrame {
    Q_OBJECT
public:
    enum class Content {
        NoSelection, // batteries exist, none chosen
        NoConfigs,   // nothing configured
        Figures,     // the SummaryPanel
    };

    explicit HomeSummaryTile(QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void setContent(Content c);
    Content content() const { return m_content; }
    // The figures' panel, made on first use.
    SummaryPanel* panel();
    // Whether the panel draws its figures (see SummaryPanel::setFiguresDrawn); kept for a panel
    // made later.
    void setFiguresDrawn(bool drawn);

signals:
    // The user opened or closed the tile.
    void expansionChanged(bool expanded);
    void selectRequested();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_expanded = true;
    bool m_figuresDrawn = true;
    Content m_content = Content::Figures;
    QAbstractButton* m_header;
    QWidget* m_body;
    QWidget* m_noSelection;
    QWidget* m_noConfigs;
    SummaryPanel* m_panel = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
};

} // namespace ostreva

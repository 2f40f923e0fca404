#pragma once

#include "core/json.h"

#include <QDialog>
#include <QStringList>
#include <vector>

namespace ostreva {

// "Select batteries to combine": one tick row per configuration with an id. Ticking adds the id
// at the end of the working selection, unticking removes it; Save accepts, Cancel rejects.
class HomeSelectionDialog : public QDialog {
    Q_OBJECT
public:
    HomeSelectionDialog(const std::vector<Json>& configs, const QStringList& selection,
                        QWidget* parent = nullptr);

    QStringList selection() const { return m_selection; }

private:
    QStringList m_selection;
};

} // namespace ostreva

// The options dialog class of the window base: it has no pages; the options subsystem derives
// the real dialog from it.
#pragma once

#include <QDialog>

#include <string>

namespace orvik {

class TCustomOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomOptionsForm(QWidget* parent = nullptr);
    // Selects the page called Name; false when there is none (always, here).
    virtual bool SelectPage(const std::string& name);
};

}  // namespace orvik

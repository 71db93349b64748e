// The options page "Environment": the environment the program started with ("System Variables",
// read-only) and the user's variables per scope ("User Variables"): the active project, all
// projects ("Default") and each project type.
#pragma once

#include <string>
#include <vector>

#include "ui/gui/options/options_form.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace orvik {

class TVTValueEditor;

class TAppEnvFrame : public TCustomOptionsFrame {
    Q_OBJECT
public:
    explicit TAppEnvFrame(QWidget* parent = nullptr);

    void PageActivated() override;
    bool SaveOptions(IFPThreadIniFileUTF8* config) override;
    void DialogClose() override;
    bool CanCloseOnEscape() override;

    void btnAddClick();
    void btnDeleteClick();
    void btnActiveTypeClick();

    QLabel* lblSysVars = nullptr;
    TVTValueEditor* veSysVars = nullptr;
    QLabel* lblUserVars = nullptr;
    TVTValueEditor* veUserVars = nullptr;
    QComboBox* cmbProjectType = nullptr;
    QPushButton* btnActiveType = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;

    // The lines of each entry of cmbProjectType: 0 the project, 1 "Default", then the types.
    std::vector<std::vector<std::string>> EntryLines;
    int ShownIndex = 0;
    bool PageLoaded = false;

private:
    void StoreGrid();
    void FillGrid(TVTValueEditor* grid, const std::vector<std::string>& lines);
    void ProjectTypeChanged(int index);
};

}  // namespace orvik

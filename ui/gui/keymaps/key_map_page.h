// The options page "Key Mappings": every action of the main menu with its shortcuts, edited into
// named schemes of "KeyMaps.ini".
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/core/base.h"
#include "ui/gui/options/options_form.h"

class QComboBox;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QToolButton;

namespace orvik {

class IFPIniFileUTF8;
class TAction;
class TShortCutEdit;
class TqxVirtualStringTree;
struct TPropTreeNode;

// Adds the key-map page to Form (the dialog's create step calls it, after the constructor's pages).
void AddKeyMapPage(TCustomOptionsForm* form);

// The menu the page lists (default: the main window's main menu); tests may put another.
void SetKeyMapMenuSource(std::function<QMenuBar*()> source);

struct TKeyMapNode {
    TAction* Action = nullptr;
    std::string Caption;        // without its first "&"
    std::string ShortCutsText;  // the list as edited
    std::string BuiltInText;
    bool Modified = false;
    bool NoImage = false;
    bool Expanded = false;
};

class TfmeKeyMap : public TCustomOptionsFrame {
    Q_OBJECT
public:
    explicit TfmeKeyMap(QWidget* parent = nullptr);
    ~TfmeKeyMap() override;

    void LoadOptions(IFPThreadIniFileUTF8* config) override;
    void PageActivated() override;
    bool SaveOptions(IFPThreadIniFileUTF8* config) override;
    bool CanCloseOnEscape() override;

    QLineEdit* editFilter = nullptr;
    QComboBox* cmbScheme = nullptr;
    QToolButton* btnAddSheme = nullptr;
    QToolButton* btnDelScheme = nullptr;
    QToolButton* btnResetScheme = nullptr;
    TqxVirtualStringTree* tv1 = nullptr;
    QComboBox* cmbShortKeys = nullptr;
    QPushButton* btnRemove = nullptr;
    TShortCutEdit* editShortKeys = nullptr;
    QPushButton* btnAssign = nullptr;
    QComboBox* cmbShortcutUsed = nullptr;

    std::string CurrentScheme;
    bool Modified = false;
    bool EverModified = false;
    bool AlreadyAssigned = false;
    bool PageLoaded = false;

    // The node of the action of that name (none when the menu does not list it).
    TPropTreeNode* FindNode(const std::string& actionName) const;
    static TKeyMapNode& Data(TPropTreeNode* node);
    // The node's text: caption and shortcuts.
    std::string DisplayText(TPropTreeNode* node) const;

    void editFilterChange();
    void btnAssignClick();
    void btnRemoveClick();
    void btnAddShemeClick();
    void btnDelSchemeClick();
    void btnResetSchemeClick();
    void SchemeChanged();
    void UpdateButtons();

private:
    void BuildTree();
    void AddMenuNodes(QWidget* menu, TPropTreeNode* parent);
    void FocusChanged();
    void editShortKeysChange();
    void SavePending();
    void ResetNodesToBuiltIn();
    void LoadSchemeIntoNodes(const std::string& scheme);
    std::string MenuPath(TPropTreeNode* node) const;

    IPtr<IFPIniFileUTF8> FIni;
    int FUpdateHeld = 0;
    bool FFilterActive = false;
    // Lines of each scheme whose action the menu does not list: written back as they were.
    std::map<std::string, std::vector<std::string>> FForeign;
    std::vector<TPropTreeNode*> FUsedNodes;
};

}  // namespace orvik

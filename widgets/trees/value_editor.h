// The name/value grid (TVTValueEditor) on the editable tree, its frame, and the list dialog that
// lets other parts show, edit, check and reorder a list of names and values (EditValueList, or over
// a rows file: EditValueListFile).
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "widgets/dialogs/confirm_form.h"
#include "widgets/trees/string_tree.h"

class QCheckBox;
class QMenu;

namespace orvik {

class TStringList;

// One row of the grid.
struct TValueEditRec {
    std::string Name;
    std::string Value;
    std::string Extra;    // not shown; written to the file as a third field
    uint8_t Kind = 1;     // 0: a heading row (bold name)
    uint8_t Flag = 0;     // gray name (kinds other than 0, unless pinned)
    uint8_t Pinned = 0;   // bold name, sorted first
};

class TVTValueEditor : public TqxVirtualStringTree {
    Q_OBJECT
public:
    explicit TVTValueEditor(QWidget* parent = nullptr);

    static TValueEditRec& Rec(TPropTreeNode* node) { return node->GetData<TValueEditRec>(); }

    TPropTreeNode* AddItem(const std::string& name, const std::string& value, const std::string& extra = std::string(),
                           uint8_t kind = 1, TPropTreeNode* parent = nullptr, uint8_t flag = 0);
    bool NameEditable() const { return FNameEditable; }
    void SetNameEditable(bool value);
    bool CheckBoxes() const { return FCheckBoxes; }
    void SetCheckBoxes(bool value);
    // Rows from a file ("name=value=kind" lines: "=" and "\" in a name escaped with "\", the kind
    // the text after the value's last "=" when it is "0" to "3", else part of the value); a missing
    // file or one whose first line begins with "@" leaves the grid empty.
    void LoadFromFile(const std::string& fileName);
    // Writes the rows (the folder made when missing); false when it cannot be written (reported).
    bool SaveToFile(const std::string& fileName);
    // The values, or "name=value" lines, of the rows in tree order (only the checked rows with check
    // boxes); true when there is one at least.
    bool GetValues(std::vector<std::string>& lines) const;
    bool GetNameValues(std::vector<std::string>& lines) const;
    // Sorts the rows by Column: pinned rows first, then byte by byte.
    void SortRows(int column = 0);

    // The owner's extra answers (after the grid's own).
    std::function<void(TPropTreeNode* node, int column, std::string& text)> OnGetTextExtra;
    std::function<void(TPropTreeNode* node, int column, const std::string& text)> OnNewTextExtra;
    std::function<bool(TPropTreeNode* node, int column)> OnEditingExtra;

private:
    bool Lines(std::vector<std::string>& lines, bool nameValue) const;
    bool FNameEditable = false;
    bool FCheckBoxes = false;
};

class TqxValueEditFrame : public QWidget {
    Q_OBJECT
public:
    explicit TqxValueEditFrame(QWidget* parent = nullptr);
    TVTValueEditor* ve1;
};

// The list dialog's flags.
enum : uint16_t {
    vefNoHeader = 0x2,
    vefReadOnly = 0x4,
    vefNamesEditable = 0x8,
    vefNoAutoEditor = 0x10,
    vefNameValueLines = 0x20,
    vefCheckBoxes = 0x40,
    vefNoEditOnEnter = 0x80,
    vefSorted = 0x100,
    vefMenu = 0x200,
};

class TqxValueEditForm : public TCustomConfirmForm {
    Q_OBJECT
public:
    explicit TqxValueEditForm(QWidget* owner = nullptr);

    QCheckBox* CheckAllBox;
    std::string NewItemName;
    bool SortOnShow = false;
    TqxValueEditFrame* Frame;
    TVTValueEditor* Editor;
    QMenu* PopupMenu = nullptr;
    // Called on showing, with the form (the caller fills or marks the grid there).
    std::function<void(TqxValueEditForm* form)> OnShow;

    // The menu's actions.
    void AddRow();
    void DeleteRow();
    void EditRow();
    void AddMenu();

protected:
    void DoShow() override;
    void LoadPlacement(IFPIniFileUTF8* ini) override;

private:
    void CheckAllClick();
    void RowChecked();
    bool FWired = false;
    bool FInRule = false;
};

using TValueEditShow = std::function<void(TqxValueEditForm* form)>;

bool EditValueList(const std::string& caption, TValueEditShow onShow, std::vector<std::string>& lines,
                   uint16_t flags, const std::string& section = std::string(),
                   const std::string& newItemName = std::string());
// The same over the rows of FileName, which are written back whatever the answer.
bool EditValueListFile(const std::string& caption, const std::string& fileName, std::vector<std::string>& lines,
                       uint16_t flags, TValueEditShow onShow = nullptr, const std::string& section = std::string(),
                       const std::string& newItemName = std::string());

// The look-up hook of MarkValueEditItems: stage 0 before the rows, 1 per row (Index -1 on entry;
// true: Index answers the look-up), 2 after them. List is the sorted working copy.
struct TMarkParams {
    TStringList* List;
    bool ByValue;
    int Mode;
    bool CaseSensitive;
};
using TMarkMatch = std::function<bool(TVTValueEditor* grid, TPropTreeNode* row, int stage, int& index,
                                      const TMarkParams& params, std::string& text)>;
// Marks the rows whose name (or value) is in List: Mode 0 hidden, 1 the others hidden, 2 disabled,
// 3 pinned. Each entry of List marks one row.
void MarkValueEditItems(TqxValueEditForm* form, const std::vector<std::string>& list, bool byValue, int mode,
                        bool caseSensitive, TMarkMatch onMatch = nullptr);

}  // namespace orvik

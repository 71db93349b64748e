// The edit-cells mode that sync-edit and template editing share: groups of cells (text ranges) that
// are edited together. The cells of the active group each hold a caret, so typing changes every
// cell of the group; Tab and Shift+Tab move to the next and previous group, Esc ends the mode.
#pragma once

#include <QMetaObject>

#include <string>
#include <vector>

namespace orvik {

class TSourceEditor;

struct TSynEditCell {
    int Start;  // byte positions, End exclusive
    int End;
    int Group;
};

class TSynPluginEditCells {
public:
    explicit TSynPluginEditCells(TSourceEditor& editor);
    virtual ~TSynPluginEditCells();
    TSynPluginEditCells(const TSynPluginEditCells&) = delete;
    TSynPluginEditCells& operator=(const TSynPluginEditCells&) = delete;

    bool Active() const { return FActive; }
    const std::vector<TSynEditCell>& Cells() const { return FCells; }
    int ActiveGroup() const { return FActiveGroup; }
    // Starts the mode on Cells; the group of the cell that holds the caret, else the first, gets
    // the carets. False (and nothing started) without cells.
    bool StartCells(std::vector<TSynEditCell> cells);
    // Selects the text of every cell of the next (previous) group.
    void NextGroup(bool back);
    void Stop();
    // Gives the carets to Group: one per cell, at the caret's offset in its cell, or the whole
    // text of each cell selected (SelectCells).
    void ActivateGroup(int group, bool selectCells);
    // The group of the cell holding Pos; -1 when none.
    int GroupAt(int pos) const;
    // The text of a cell.
    std::string CellText(const TSynEditCell& cell) const;

protected:
    TSourceEditor& FEditor;

private:
    void OnModified(int pos, int type, int length);

    std::vector<TSynEditCell> FCells;
    std::vector<int> FGroups;  // in order of their first cell
    bool FActive = false;
    int FActiveGroup = -1;
    QMetaObject::Connection FConnection;
};

// Sync-edit: every word that occurs more than once in the selection is a group.
class TqxSynPluginSyncroEdit : public TSynPluginEditCells {
public:
    using TSynPluginEditCells::TSynPluginEditCells;
    // False when the selection holds no repeated word.
    bool StartFromSelection();
};

// Template editing: the cells come from the snippet being inserted.
class TSynPluginTemplateEdit : public TSynPluginEditCells {
public:
    using TSynPluginEditCells::TSynPluginEditCells;
    bool SetTemplateCells(std::vector<TSynEditCell> cells) { return StartCells(std::move(cells)); }
};

}  // namespace orvik

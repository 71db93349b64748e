/*
 * Edits groups of text ranges together by giving each cell of the active group its own Scintilla
 * selection, so that the control itself repeats the typing. StartCells stores and marks the cells
 * and activates a group; NextGroup moves on, and Stop removes the marks and the extra carets.
 * Between these calls, OnModified shifts the stored byte positions with every insertion and
 * deletion, which keeps them in step with the text. StartFromSelection builds the cells from
 * repeated words.
 */
#include "editor/gui/carets/edit_cells.h"

#include <algorithm>
#include <map>

#include "editor/gui/source_editor/source_editor.h"

namespace orvik {

using Sci = QsciScintillaBase;

TSynPluginEditCells::TSynPluginEditCells(TSourceEditor& editor) : FEditor(editor) {
    // The lambda holds this object, so the destructor must cut the connection: the editor may
    // outlive the mode.
    FConnection = QObject::connect(
        &editor, qOverload<int, int, const char*, int, int, int, int, int, int, int>(&QsciScintillaBase::SCN_MODIFIED),
        [this](int pos, int type, const char*, int length, int, int, int, int, int, int) {
            OnModified(pos, type, length);
        });
    FEditor.Sci(Sci::SCI_INDICSETSTYLE, kIndicatorEditCell, Sci::INDIC_BOX);
}

TSynPluginEditCells::~TSynPluginEditCells() { QObject::disconnect(FConnection); }

std::string TSynPluginEditCells::CellText(const TSynEditCell& cell) const {
    return FEditor.GetTextRange(cell.Start, cell.End);
}

bool TSynPluginEditCells::StartCells(std::vector<TSynEditCell> cells) {
    if (FActive) Stop();
    if (cells.empty()) return false;
    // Sorting by position makes FGroups below follow the text, which is the order NextGroup steps
    // through.
    std::sort(cells.begin(), cells.end(), [](auto& a, auto& b) { return a.Start < b.Start; });
    FCells = std::move(cells);
    FGroups.clear();
    for (const auto& c : FCells)
        if (std::find(FGroups.begin(), FGroups.end(), c.Group) == FGroups.end()) FGroups.push_back(c.Group);
    FActive = true;
    // The fill and clear messages act on the current indicator, so it has to be chosen before
    // either.
    FEditor.Sci(Sci::SCI_SETINDICATORCURRENT, kIndicatorEditCell);
    for (const auto& c : FCells) FEditor.Sci(Sci::SCI_INDICATORFILLRANGE, c.Start, c.End - c.Start);
    const int caret = FEditor.CaretPos();
    int group = FGroups.front();
    for (const auto& c : FCells)
        if (caret >= c.Start && caret <= c.End) {
            group = c.Group;
            break;
        }
    ActivateGroup(group, false);
    return true;
}

void TSynPluginEditCells::ActivateGroup(int group, bool selectCells) {
    FActiveGroup = group;
    // Read before the selections are replaced below, which moves the caret.
    const int caret = FEditor.CaretPos();
    // The caret keeps its offset inside its cell; the other cells get the same offset.
    int offset = 0, mainIndex = 0, index = 0;
    for (const auto& c : FCells) {
        if (c.Group != group) continue;
        if (caret >= c.Start && caret <= c.End) {
            offset = caret - c.Start;
            // Counts only cells of this group, because the selections made below are numbered the
            // same way.
            mainIndex = index;
        }
        ++index;
    }
    bool first = true;
    for (const auto& c : FCells) {
        if (c.Group != group) continue;
        // With cells 10-13 and 20-23 and the caret at 12, the offset is 2 and the carets land at
        // 12 and 22. A cell shorter than the offset gets its caret at its end.
        const int anchor = selectCells ? c.Start : std::min(c.Start + offset, c.End);
        const int pos = selectCells ? c.End : anchor;
        // SCI_SETSELECTION drops all earlier selections, so it serves the first cell only; the
        // others are added to it.
        if (first) FEditor.Sci(Sci::SCI_SETSELECTION, pos, anchor);
        else FEditor.Sci(Sci::SCI_ADDSELECTION, pos, anchor);
        first = false;
    }
    FEditor.Sci(Sci::SCI_SETMAINSELECTION, selectCells ? 0 : mainIndex);
}

int TSynPluginEditCells::GroupAt(int pos) const {
    for (const auto& c : FCells)
        if (pos >= c.Start && pos <= c.End) return c.Group;
    return -1;
}

void TSynPluginEditCells::NextGroup(bool back) {
    if (!FActive || FGroups.empty()) return;
    auto it = std::find(FGroups.begin(), FGroups.end(), FActiveGroup);
    int i = it == FGroups.end() ? 0 : int(it - FGroups.begin());
    const int n = int(FGroups.size());
    // Adding n keeps the backward step from going negative: from group 0 of 3 it gives (0 + 3 - 1)
    // % 3 = 2.
    i = back ? (i + n - 1) % n : (i + 1) % n;
    ActivateGroup(FGroups[size_t(i)], true);
}

void TSynPluginEditCells::Stop() {
    if (!FActive) return;
    FActive = false;
    FEditor.Sci(Sci::SCI_SETINDICATORCURRENT, kIndicatorEditCell);
    FEditor.Sci(Sci::SCI_INDICATORCLEARRANGE, 0, FEditor.Sci(Sci::SCI_GETLENGTH));
    const long caret = FEditor.Sci(Sci::SCI_GETCURRENTPOS);
    // Leaves one empty selection at the main caret, which drops the carets in the other cells.
    FEditor.Sci(Sci::SCI_SETSELECTION, caret, caret);
    FCells.clear();
    FGroups.clear();
    FActiveGroup = -1;
}

void TSynPluginEditCells::OnModified(int pos, int type, int length) {
    if (!FActive) return;
    if (type & Sci::SC_MOD_INSERTTEXT) {
        for (auto& c : FCells) {
            // Text inserted exactly at Start grows the cell instead of moving it: for cell 10-13,
            // two bytes at 10 give 10-15, but at 9 they give 12-15.
            if (pos < c.Start) {
                c.Start += length;
                c.End += length;
            } else if (pos <= c.End) {
                c.End += length;  // typing inside a cell or at its end grows it
            }
        }
    } else if (type & Sci::SC_MOD_DELETETEXT) {
        // Positions inside the deleted range fall back to its start. Deleting 4 bytes at 5 maps 3
        // to 3, 7 to 5 and 12 to 8.
        auto shift = [&](int x) { return x <= pos ? x : (x >= pos + length ? x - length : pos); };
        for (auto& c : FCells) {
            c.Start = shift(c.Start);
            c.End = shift(c.End);
        }
    }
}

bool TqxSynPluginSyncroEdit::StartFromSelection() {
    const long selStart = FEditor.Sci(Sci::SCI_GETSELECTIONSTART);
    const long selEnd = FEditor.Sci(Sci::SCI_GETSELECTIONEND);
    if (selEnd <= selStart) return false;
    const std::string text = FEditor.GetTextRange(int(selStart), int(selEnd));
    const std::string delims = FEditor.WordDelimiters();
    // The unsigned cast makes UTF-8 bytes above 127 count as word bytes where char is signed.
    auto isWordByte = [&](char c) { return (unsigned char)c > 32 && delims.find(c) == std::string::npos; };
    std::map<std::string, std::vector<int>> words;
    // The map sorts by word, so the order of first appearance is kept separately for numbering the
    // groups.
    std::vector<std::string> order;
    for (size_t i = 0; i < text.size();) {
        if (!isWordByte(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && isWordByte(text[j])) ++j;
        std::string w = text.substr(i, j - i);
        auto& list = words[w];
        if (list.empty()) order.push_back(w);
        // Stored as document positions. For "a b a" selected at 100, the word "a" gets 100 and
        // 104. Words differing in case are different keys.
        list.push_back(int(selStart) + int(i));
        i = j;
    }
    std::vector<TSynEditCell> cells;
    int group = 0;
    for (const std::string& w : order) {
        const auto& at = words[w];
        if (at.size() < 2) continue;
        for (int p : at) cells.push_back({p, p + int(w.size()), group});
        ++group;
    }
    // Without a repeated word the list is empty and StartCells returns false.
    return StartCells(std::move(cells));
}

}  // namespace orvik

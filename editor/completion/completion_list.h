// The items of one completion request: item texts, each with a TCodeCompletionListData record that
// the list owns (the record's interface is released with the item), sorted by name or by kind.
#pragma once

#include "foundation/lists/string_lists.h"

#include <string_view>
#include <vector>

namespace orvik {

struct TCodeCompletionListData;

enum : int { cskNone = 0, cskByType = 1, cskByName = 2 };

class TqxCompletionList : public TDataStringList {
public:
    TqxCompletionList();
    ~TqxCompletionList() override;

    TCodeCompletionListData* ListData(int index) const {
        return static_cast<TCodeCompletionListData*>(GetData(index));
    }
    // Adds Text with a copy of Data (an empty record when Data is null).
    int AddItem(const std::string& text, const TCodeCompletionListData* data = nullptr);

    int GetSortKind() const { return FSortKind; }
    // Stores the kind; a new kind other than 0 sorts the list at once.
    void SetSortKind(int kind);
    // Sorts by the kind's comparison (stable); each text is cut once, not at every comparison.
    void Sort() override;

    // By name (kind 2) texts compare from behind their name start; otherwise whole texts compare,
    // so that items with kind text in front group by kind.
    int DoCompareText(std::string_view a, std::string_view b) const override;

protected:
    void DoInitData(void* data) override;
    void DoFreeData(void* data) override;

private:
    int FSortKind = cskNone;
};

// An entry of the shown list: its text and its index in the items.
struct TCompletionShownEntry {
    std::string Text;
    int ItemIndex = -1;
};

// Fills Shown with the items whose name part begins with Typed (every item when Typed is empty).
void FilterCompletionItems(const TqxCompletionList& items, std::string_view typed,
                           std::vector<TCompletionShownEntry>& shown);

}  // namespace orvik

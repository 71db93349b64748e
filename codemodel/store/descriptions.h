// What the source says about items in comments: the description list of a store (one entry per
// described item, found by the item index kept as the entry's object) and the parsing of
// parameter documentation lines.
#pragma once

#include "codemodel/items/made_on_write.h"
#include "foundation/lists/thread_lists.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvik {

// The parameter documentation of an entry, which most entries have none of.
struct TLangsDescParams {
    std::vector<std::string> ParamDocs;  // by parameter position
    std::vector<std::string> DocLines;   // raw lines not yet parsed into ParamDocs
    std::string ParamsText;              // without its parentheses
};

// A fill makes thousands of entries: the parameter documentation is a side record made on its
// first write, read through Params() and written through EditParams().
struct TLangsDescInfoRec {
    TMadeOnWrite<TLangsDescParams> ParamFields;
    std::string Text;
    int32_t SharedIndex = -1;  // position of the entry whose description this item uses

    const TLangsDescParams& Params() const noexcept { return ParamFields.Get(); }
    TLangsDescParams& EditParams() { return ParamFields.Edit(); }
    bool HasParams() const noexcept { return ParamFields.Made(); }
};

class TLangsDescInfoList : public TGThreadRecordStringList<TLangsDescInfoRec> {
public:
    TLangsDescInfoList();
    // Position of the entry of ItemIndex; with Add one is appended when missing; -1 when none.
    // Call under the list's lock.
    int EntryOf(int32_t itemIndex, bool add);
    // The entry at Pos, or the entry it shares (one step); nil when Pos is out of range.
    TLangsDescInfoRec* EntryAt(int pos, bool follow);
    std::recursive_mutex& ListLock() const { return FLock; }

private:
    // Entry positions by item index: a definition file describes tens of thousands of items.
    // Caught up with entries added past EntryOf; rebuilt when the list shrank or an entry changed.
    std::unordered_map<int32_t, int> FPositions;
    int FIndexed = 0;  // entries [0, FIndexed) are in FPositions
    void IndexPositions(bool rebuild);
};

// Text without tag spans: "<" up to the next ">", and an unclosed "<" with the rest.
std::string StripDescriptionTags(const std::string& text);
// Parses DocLines of Rec into its ParamDocs (DocLines is emptied first).
void ParseParamDocLines(TLangsDescInfoRec& rec);

}  // namespace orvik

// The completion request that the completion popup hands to the list filling, and the data that a
// completion entry of the popup carries. The list filling completes both; the library models read
// and fill only what is declared here.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

class ILangsFileItems;

struct TCodeCompletionRec {
    std::string FileName;
    std::vector<std::string> ItemList;    // the lines of the popup's list
    std::vector<std::string> InsertList;  // what each line inserts
    uint8_t Mode = 0;
};

// Kinds of completion entries the code model acts on.
enum : uint8_t {
    ceStoreItem = 2,     // an item of the lookup's own store, by index
    ceLinkedItem = 8,    // an item of another store
    ceLinkedItem2 = 9,   // the same, listed from a linked file
    cePlainWord = 10     // a word that is no item
};

// One entry of the completion popup: its kind and the item it stands for.
struct TCodeCompletionListData {
    uint8_t Kind = 0;
    IPtr<ILangsFileItems> Items;  // for kinds 8 and 9
    int32_t Index = -1;
    std::string Text;
};

}  // namespace orvik

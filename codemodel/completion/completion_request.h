// The completion request that the completion popup hands to the list filling, and the data that a
// completion entry of the popup carries. The list filling completes both; the library models read
// and fill only what is declared here.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class ILangsFileItems;
class IFPStringListUTF8;
class TStringListUTF8;
class TCodeCompletionTypeDataList;
struct TLangsVarInfRec;

// Decides whether a code item goes into the list (after the code model's own filter).
using TCompletionItemFilter = std::function<bool(const TLangsVarInfRec& item)>;

struct TCodeCompletionRec {
    TCodeCompletionRec();
    ~TCodeCompletionRec();
    TCodeCompletionRec(const TCodeCompletionRec&) = delete;
    TCodeCompletionRec& operator=(const TCodeCompletionRec&) = delete;

    std::string FileName;
    std::vector<std::string> ItemList;    // the lines of the popup's list (plain form of the base options)
    std::vector<std::string> InsertList;  // what each line inserts
    uint8_t Mode = 0;

    bool Handled = false;         // a value list was produced; nothing else is added
    bool KeepInterfaces = false;  // interface items stay in files that are not TypeScript
    bool TypeScriptMode = false;
    bool AllMembers = false;      // members of other files are listed also for a non-export
    bool QuotedValues = false;    // the listed values are strings
    bool NoDecoration = false;    // the accepted entry is inserted bare
    uint8_t SecondListKind = 0;   // the language kind a second list was filled for (0: none)
    bool FileEntries = false;     // the listed entries are file names (module names)
    uint16_t MemberKinds = 23;    // member kinds asked of a type-library listing (55: objects only)
    // The list being filled: the caller's list, or the request's own one (List()). When it is a
    // list whose records are TCodeCompletionListData (the popup's item list), every code item
    // entry carries one.
    TStringListUTF8* TargetList = nullptr;
    std::unique_ptr<TStringListUTF8> TypeChooser;  // visible names; object: index in TypeChooserData
    std::unique_ptr<TCodeCompletionTypeDataList> TypeChooserData;
    int32_t SelectedType = 0;
    std::unique_ptr<TStringListUTF8> ExcludedNames;  // names the item filter leaves out
    uint8_t ValueType = 0;                            // only items of this value type; 0 for all
    // A value editor the fill asks for instead of a list (0: none), with its three texts.
    uint8_t ValueKind = 0;
    std::string ValueText, ValueName, ValueExtra;
    TCompletionItemFilter ItemFilter;
    IPtr<IFPStringListUTF8> VisitedClasses;  // classes listed during one walk along a class chain
    // A copy of the lookup context's current item, when it has one (set by the script languages).
    std::unique_ptr<TLangsVarInfRec> CurrentItem;

    TStringListUTF8& List();

private:
    std::unique_ptr<TStringListUTF8> FOwnList;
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
    IPtr<ILangsFileItems> Items;  // for kinds 8 and 9; the listing sets it for every code item
    int32_t Index = -1;
    std::string Text;
};

// The object stored with an entry of a code item: 1000 plus the index of the item's file in the
// completion scope.
constexpr int32_t CompletionFileObjectBase = 1000;

// Whether List's records are TCodeCompletionListData (a data list made for them).
bool CompletionListCarriesData(const TStringListUTF8* list);
// The record of entry Index when List carries data; nil otherwise.
TCodeCompletionListData* CompletionListData(TStringListUTF8* list, int index);

}  // namespace orvik

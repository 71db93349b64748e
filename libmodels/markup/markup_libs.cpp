// The XML and HTML library models and their per-file data.
#include "libmodels/markup/markup_libs.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

// Creates the per-file data of the XML and HTML libraries, sends the choice of a completion entry
// to the JavaScript or the markup model, and registers both libraries. The HTML data clears its
// front-matter offsets at the start of a fill, so that a document whose block was removed does not
// keep the old offsets.
void THtmlLibData::BeginFill() {
    TXmlLibData::BeginFill();
    FrontMatterStart = 0;
    FrontMatterEnd = 0;
}

TXmlLib::TXmlLib() { LangKind = 1; }

std::unique_ptr<TCustomLangLibData> TXmlLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TXmlLibData>(items);
}

std::unique_ptr<TCustomLangLibData> THtmlLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<THtmlLibData>(items);
}

bool THtmlLib::SelectCompletionEntry(TLangsItemInfo& itemInfo, const TCodeCompletionListData* entry) {
    if (!entry || !itemInfo.FileItems) return TXmlLib::SelectCompletionEntry(itemInfo, entry);
    // Entries of linked stores carry their store; those of the page itself only an index.
    ILangsFileItems* items = entry->Items ? entry->Items.get() : itemInfo.FileItems.get();
    TLangsVarInfRec* rec = nullptr;
    // The index counts only within the store picked above. An entry without a language 6 item
    // there falls through to the markup model.
    if (items && entry->Index >= 0 && items->TryGetItem(entry->Index, rec) && rec && rec->LangKind == 6)
        return GetLangsLibList()->GetLib<TCustomJsLib>()->SelectCompletionEntry(itemInfo, entry);
    return TXmlLib::SelectCompletionEntry(itemInfo, entry);
}

void RegisterMarkupLibClasses() {
    TLangsLibList* libs = GetLangsLibList();
    libs->RegisterLibClass(LibClassOf<TXmlLib>());
    libs->RegisterLibClass(LibClassOf<THtmlLib>());
}

}  // namespace orvik

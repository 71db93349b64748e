/*
 * Adapts the shared token-parser fill to Python. Fill prepares the receiver name, the link to the
 * built-in stub and the Boolean constants, then hands over to the base Fill; FinishFill exports
 * the globals after the base has finished. The other overrides decide about a single item and
 * change nothing but that item.
 */
#include "parsers/python/python_filler.h"

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "parsers/python/python_library.h"
#include "parsers/python/python_parser.h"

namespace orvik {

TPythonFillFileItems::TPythonFillFileItems(const TLangsFillFileItemsRec& request) : THLFillFileItems(request) {
    ModuleSeparator = ".";
}

std::unique_ptr<THLParser> TPythonFillFileItems::CreateParser() { return std::make_unique<TPythonParser>(FileName); }

bool TPythonFillFileItems::Fill(TLangsFillFileItemsRec& request) {
    ReceiverName = "self";
    TPythonLib* lib = GetPythonLib();
    std::string stub;
    // The stub is itself filled by this class, so it must be kept from linking to itself.
    if (lib->GetStubFile(lib->BuiltinModuleName(), stub) && !IsSameFileName(stub, FileName)) {
        IPtr<ILangsFileItems> linked;
        LinkFile(stub, true, linked, lib->BuiltinModuleName());
    }
    AddKnownValueType("True", vtBoolean);
    AddKnownValueType("False", vtBoolean);
    return THLFillFileItems::Fill(request);
}

void TPythonFillFileItems::FinishFill() {
    THLFillFileItems::FinishFill();
    TCustomLangLibData* data = Items ? Items->GetLibData() : nullptr;
    // Only a file without root members gets its globals exported; existing root members are left
    // as they are.
    if (!data || data->HasRootMembers()) return;
    data->SetOption(1, true);
    data->ExportGlobals(Options, false, false);
}

bool TPythonFillFileItems::HasReceiver(const TLangsVarInfRec* parentItem) {
    return parentItem && parentItem->Kind == ikClass;
}

bool TPythonFillFileItems::ResolveCallType(TLangsVarInfRec& item, TLangsPathInfo& path) {
    const int last = path.LastIndex();
    if (last < 0) return false;
    std::string name;
    path.GetSegmentName(last, name);
    if (!SameText(name, "Proxy")) return false;
    TLangsPathArgInfo arg;
    if (!path.GetSegmentArg(last, 1, arg) || arg.Text.empty()) return false;
    TLangsLocateRec found;
    if (!ResolveExpression(arg.Text, *ItemInfo, 0, -2, -1, &found, 0) || !found.Rec) return false;
    TLangsVarInfRec* source = found.Rec;
    IPtr<ILangsFileItems> items = found.Items;
    // An alias carries no type of its own here, so it is followed to the item it stands for, which
    // may live in another file's items.
    if (source->Kind == ikAlias) {
        int32_t index;
        if (!ResolveItemElsewhere(source, *ItemInfo, 0, index, items) || !items || !items->TryGetItem(index, source))
            return false;
    }
    // The argument can lead back to the very item being typed; copying it onto itself would yield
    // nothing.
    if (source == &item) return false;
    CopyItemType(Items.get(), item, *source);
    return true;
}

void TPythonFillFileItems::ItemAdded(TLangsVarInfRec& item) {
    if (item.Name.empty() || item.Name[0] != '_') return;
    // "__x" gets 0x1000, while "_x" and a lone "_" get 0x8000.
    item.Flags |= item.Name.size() > 1 && item.Name[1] == '_' ? 0x1000 : 0x8000;
}

}  // namespace orvik

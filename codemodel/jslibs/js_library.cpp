// The JavaScript library model base: the shared plain model and what every JavaScript model does
// alike (entries chosen in the completion list, well-known globals of web pages, stale links of a
// library whose files were replaced, the selector groups of the jQuery models).
#include "codemodel/jslibs/js_library.h"
#include "codemodel/jslibs/definition_file_libs.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/resolver/name_lookup.h"
#include "foundation/lists/string_lists.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

#include <mutex>
#include <typeinfo>

namespace orvik {

namespace {

// The registry's instance of the class registered under ClassName; nil when the class is not
// registered or its instance was never made.
TCustomLangLib* ExistingLibByName(const char* className) {
    TLangLibClass cls;
    TCustomLangLib* lib = nullptr;
    if (GetLangsLibList()->FindLibClass(className, cls)) GetLangsLibList()->FindLib(cls, lib);
    return lib;
}

// The definition of a class over all files of the context; the lookup leaves it as the current item.
bool FindClassDefinition(TLangsItemInfo& itemInfo, const std::string& className) {
    return FindDefinitionInFiles(className, itemInfo, 0, -1, -1, nullptr, false);
}

IPtr<ILangsFile> FileOfContext(TLangsItemInfo& itemInfo) {
    if (itemInfo.File) return itemInfo.File;
    return itemInfo.FileItems ? itemInfo.FileItems->GetFile() : nullptr;
}

}  // namespace

// Whether Items take in the model registered under ClassName (as primary or linked library).
bool ItemsLinkLibByName(ILangsFileItems* items, const char* className) {
    TCustomLangLib* lib = ExistingLibByName(className);
    return items && lib && items->GetObject()->HasLibClass(typeid(*lib));
}

TCustomJsLib::TCustomJsLib() {
    LangKind = 6;
    MarkPrivateNames = true;
}

bool TCustomJsLib::SelectCompletionEntry(TLangsItemInfo& itemInfo, const TCodeCompletionListData* entry) {
    if (!entry) return false;
    switch (entry->Kind) {
        case 4:
            if (!itemInfo.FileItems || !itemInfo.FileItems->IsValidIndex(entry->Index)) return false;
            SetItemRef(*itemInfo.CurLocate, entry->Index, itemInfo.FileItems, -1);
            return true;
        case 5: {
            TLangsVarInfRec* rec;
            if (!entry->Items || !entry->Items->TryGetItem(entry->Index, rec)) return false;
            if (rec->Kind == ikModule) {
                SetItemRef(*itemInfo.CurLocate, entry->Index, entry->Items, -1);
                return true;
            }
            if (rec->Kind == ikClass) return FindClassDefinition(itemInfo, rec->Name);
            return false;
        }
        default: return false;
    }
}

std::unique_ptr<TCustomLangLibData> TCustomJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TCustomJsLibData>(items);
}

void TCustomJsLib::LinkedFileAdded(ILangsFileItems* items, TCustomLangLib* otherLib, const IPtr<ILangsFile>& otherFile) {
    if (items && otherFile && IsJsLib(otherLib) && otherLib != GetSharedJsLib() &&
        items->GetObject()->HasLibClass(typeid(*otherLib)) && CheckFileExists(otherFile->GetFileName())) {
        TLangsLinkedFileArray links = items->GetLinkedFiles();
        for (int32_t i = int32_t(links.size()) - 1; i >= 0; --i) {
            const IPtr<ILangsFile>& f = links[size_t(i)].File;
            if (!f || f.get() == otherFile.get() || links[size_t(i)].State != TLinkedFileState::Linked) continue;
            IPtr<ILangsFileItems> linked;
            f->GetItems(linked);
            if (!linked || linked->GetLib() != otherLib || CheckFileExists(f->GetFileName())) continue;
            // The link goes even when a reference named it explicitly: its file is gone.
            TLangsLinkedFileRec rec;
            if (items->GetLinkedFileRec(f, rec) && rec.ExplicitCount > 0) {
                rec.ExplicitCount = 0;
                items->SetLinkedFileRec(rec);
            }
            items->UnlinkFileAt(items->IndexOfLinkedFile(f), false);
        }
    }
    TCustomLangLib::LinkedFileAdded(items, otherLib, otherFile);
}

bool TCustomJsLib::ResolveWellKnownGlobal(TLangsVarInfRec& item, TLangsItemInfo& itemInfo) {
    IPtr<ILangsFile> file = FileOfContext(itemInfo);
    ILangsFileItems* items = itemInfo.FileItems.get();
    if (!file || file->GetHostKind() != 1) return false;
    if (item.Name == "window") {
        MakeTypeAlias(items, item, "Window", ikVar, std::string(), std::string());
    } else if (item.Name == "document") {
        MakeTypeAlias(items, item, "HTMLDocument", ikVar, std::string(), std::string());
    } else if ((item.Name == "$" || item.Name == "jQuery") && ItemsLinkLibByName(items, JQueryLibClassName)) {
        MakeTypeAlias(items, item, "jQuery", ikVar, "(selector, context)", std::string());
    } else {
        return false;
    }
    return true;
}

void TCustomJsLib::FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsLocateRec& ref = *itemInfo.CurLocate;
    TLangsVarInfRec* rec;
    if (!ref.Items || !ref.Items->TryGetItem(ref.ItemIndex, rec) || rec->ValueType != vtObject) {
        TCustomLangLib::FillMembers(itemInfo, request);
        return;
    }
    // The file's own model may narrow the names; without one every name passes.
    if (TCustomLangLib* fileLib = ref.Items->GetLib()) fileLib->SetupCompletionFilter(itemInfo, request);
    bool isClass = rec->Kind == ikClass;
    std::string typeName = rec->TypeName;
    if (isClass) {
        ListClassMembers(itemInfo, request, true);
    } else {
        ListMembersOfLocated(itemInfo, request);
        if (request.List().Count() == 0 && !typeName.empty() && FindClassDefinition(itemInfo, typeName))
            ListClassMembers(itemInfo, request, true);
    }
    if (request.List().Count() > 0) {
        request.Handled = true;
    } else {
        request.ItemFilter = nullptr;
    }
}

bool TCustomJsLib::IsClassName(bool, const std::string&) { return false; }

int32_t TCustomJsLib::MapItemType(ILangsFileItems*, int32_t, int32_t typeIndex) { return typeIndex; }

TCustomLangLib* TCustomJsLib::ClassGetLibForFile(TLangLibClass, const IPtr<ILangsFile>&) { return GetSharedJsLib(); }

void TCustomJsLib::AddSelectorGroups(TCodeCompletionRec& request, bool withClasses) {
    // A group entry is a completion line: the caption as its (bold) name and the key as its
    // description, which the popup reads when the entry is chosen.
    auto group = [&](const std::string& caption, const std::string& key) {
        request.List().Add(std::string("\x04I\x03" "B") + caption + " \x04i\x03" "b" + "\x05" + key);
    };
    group("   HTML Tags >>", "htm_Tags");
    group("   HTML IDs >>", "htm_IDs");
    group("   CSS Classes >>", withClasses ? "css_Classes" : "css_Classes=0");
}

TCustomJsLib* GetSharedJsLib() { return GetLangsLibList()->GetLib<TCustomJsLib>(); }

bool IsJsLib(const TCustomLangLib* lib) { return dynamic_cast<const TCustomJsLib*>(lib) != nullptr; }

TCustomJsLib* GetJsLibForFile(const IPtr<ILangsFile>& file) {
    TCustomLangLib* lib = nullptr;
    TLangLibClass cls;
    if (file && (FindDefinitionFileLib(file->GetFileName(), cls) || GetLibInfo()->GetLibClassForFile(file->GetFileName(), cls))) {
        lib = GetLangsLibList()->GetLib(cls);
    } else if (file && file->GetHostKind() == 4 && GetLangsLibList()->FindLibClass(NodeJsLibClassName, cls)) {
        lib = cls->GetLibForFile ? cls->GetLibForFile(cls, file) : GetLangsLibList()->GetLib(cls);
    } else {
        lib = TCustomJsLib::ClassGetLibForFile(LibClassOf<TCustomJsLib>(), file);
    }
    auto* js = dynamic_cast<TCustomJsLib*>(lib);
    return js ? js : GetSharedJsLib();
}

namespace {

// The model class a script's lower-case base name and folder name call for; nil when the name
// names none. Decided is set when the name decides by itself (also for the plain model).
const char* LibClassNameForScript(const std::string& base, const std::string& folder, ILangsFileItems* items,
                                  bool& decided) {
    decided = false;
    auto at = [&](size_t i) { return i < base.size() ? base[i] : '\0'; };
    if (base.rfind("ext", 0) == 0 && (base.size() == 3 || base[3] == '-')) return ExtJsLibClassName;
    if (base.size() < 6 || base.rfind("jquery", 0) != 0) {
        if (folder == "ui" && ItemsLinkLibByName(items, JQueryLibClassName)) return JQueryUIPluginLibClassName;
        return nullptr;
    }
    if (base == "jquery") return JQueryLibClassName;
    bool dashOrDot = at(6) == '-' || at(6) == '.';
    if ((base.size() > 8 && dashOrDot && base.compare(7, 2, "ui") == 0) ||
        (base.size() > 13 && base.compare(6, 8, ".effects") == 0))
        return JQueryUIPluginLibClassName;
    if (base.size() < 8 || !dashOrDot) {
        decided = true;
        return nullptr;
    }
    if (at(7) >= '0' && at(7) <= '9') return JQueryLibClassName;
    if (base.size() < 10 || base.compare(7, 3, "min") != 0) return JQueryPluginLibClassName;
    return JQueryLibClassName;
}

}  // namespace

bool DetectJsLibClassByFileName(const std::string& fileName, const std::string&, TCustomJsLib*& lib,
                                ILangsFileItems* items) {
    lib = GetSharedJsLib();
    std::string name = LowerCaseUTF8(GetFileName(fileName));
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.substr(dot + 1) != "js") return false;
    std::string base = name.substr(0, dot);
    std::string folder = LowerCaseUTF8(GetFileName(GetFileDir(fileName)));
    bool decided;
    const char* className = LibClassNameForScript(base, folder, items, decided);
    if (!className) return decided;
    TLangLibClass cls;
    if (!GetLangsLibList()->FindLibClass(className, cls)) return false;
    auto* js = dynamic_cast<TCustomJsLib*>(GetLangsLibList()->GetLib(cls));
    if (!js) return false;
    lib = js;
    return true;
}

void RegisterJsLibBase() {
    TLangLibClass cls = LibClassOf<TCustomJsLib>();
    GetLangsLibList()->RegisterLibClass(cls);
    GetLangsLibList()->GetLib(cls);
    GetLangsLibList()->SetDefaultLib(11, cls);
}

}  // namespace orvik

// The XML and HTML outline fillers.
#include "libmodels/outline/markup_fillers.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/files/files.h"
#include "foundation/settings/config_files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "codemodel/files/files_list_intf.h"
#include "libmodels/dom/element_ids.h"
#include "libmodels/loaders/requirejs_model.h"
#include "libmodels/markup/markup_libs.h"
#include "libmodels/markup/markup_opts.h"
#include "libmodels/outline/css_outline.h"
#include "parsers/markup/html_scanner.h"
#include "platform/com/type_libraries.h"

#include <mutex>

namespace orvik {

namespace {

// Builds the outline of XML and HTML text while a scanner walks through it. Fill resets the state
// and starts the scanner, whose handler sends its tokens to the virtual HandleToken: a tag-name
// token adds the tag's item, and the later tag-complete token fills in what depends on attributes.
// The HTML filler adds links, forms, ids, names and templates to this tag tree, and hands script
// and style text to the fillers of those languages, which write into the same Items. The items
// refer to each other by index, with negative numbers for categories or for "none yet". The
// plug-in registry is shared by all fillers and guarded by a lock.
constexpr uint8_t ikTag = 20;
constexpr uint32_t kLinkFlags = 0x14000000;
constexpr uint32_t kGlobalFlags = 0x8100000;
// Categories of a page: -(entry + 2).
constexpr int32_t catLinks = -2, catDom = -3, catNames = -4, catIds = -5, catTemplates = -6;

// Guards GPlugins, because fills on worker threads read the list while other code may register or
// clear classes.
std::mutex GPluginLock;
std::vector<std::pair<std::string, TXmlFillFileItemsPluginClass>> GPlugins;

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Accepts one optional sign followed by digits only: "12" and "-3" pass, while "", "-" and "1.5"
// do not.
bool IsIntegerText(const std::string& s) {
    if (s.empty()) return false;
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Null when the registered options are of another class, so callers test the result before using
// it.
TXmlOpts* MarkupOpts() { return dynamic_cast<TXmlOpts*>(GetLangsOptsList()->GetOpts(1)); }

}  // namespace

// Masks are not checked for duplicates: a mask registered twice yields two plug-ins for a matching
// script.
void RegisterXmlFillFileItemsPlugin(const std::string& mask, TXmlFillFileItemsPluginClass pluginClass) {
    std::lock_guard lock(GPluginLock);
    GPlugins.emplace_back(mask, std::move(pluginClass));
}

// Empties the registry only. Plug-ins already created belong to their filler and stay until its
// next Fill or its destruction.
void ClearXmlFillFileItemsPlugins() {
    std::lock_guard lock(GPluginLock);
    GPlugins.clear();
}

int32_t XmlFillFileItemsPluginCount() {
    std::lock_guard lock(GPluginLock);
    return int32_t(GPlugins.size());
}

// ---- TXmlFillFileItems ----

TXmlFillFileItems::TXmlFillFileItems(const TLangsFillFileItemsRec& request) : TLangsFillFileItems(request) {
    ParentStack.assign(10, RootParent);
}

// Defined here because the header only forward-declares TXmlParser, and unique_ptr needs the
// complete type to delete it. The plug-ins were created with a pointer to this filler, so they go
// while the scanner still exists.
TXmlFillFileItems::~TXmlFillFileItems() {
    Plugins.clear();
    Scanner.reset();
}

std::unique_ptr<TXmlParser> TXmlFillFileItems::CreateScanner() { return std::make_unique<TXmlParser>(); }

// A file known to the configuration manager is bound to the library class recorded for it; any
// other file, or a class without a library, falls back to TXmlLib.
void TXmlFillFileItems::BeginFill() {
    if (!Items) return;
    TCustomLangLib* lib = nullptr;
    TConfigFileInfo* info = nullptr;
    if (!FileName.empty() && ConfigManager().FindInfo(FileName, info) && info && info->LibClass)
        lib = GetLangsLibList()->GetLib(static_cast<TLangLibClass>(info->LibClass));
    if (!lib) lib = GetLangsLibList()->GetLib<TXmlLib>();
    Items->AddLib(lib, true);
}

void TXmlFillFileItems::ScanText() {
    // The scanner is created on first use, not in the constructor, where a virtual call would not
    // yet reach the HTML filler's CreateScanner.
    if (!Scanner) Scanner = CreateScanner();
    // AddTagItem takes the nesting depth from the tag stack, so the scanner has to keep one.
    Scanner->KeepTagStack = true;
    // The handler captures this filler, which also owns the scanner. Tokens reported in any state
    // other than Scanning are ignored.
    Scanner->SetHandler([this](void*) {
        if (Scanner->ParseState == TScanState::Scanning) HandleToken(Scanner->TokenKind);
    });
    Scanner->ParseText(Text);
}

// Resets what an earlier run left behind, so a filler can be run again. Slot 0 is written anew
// because RootParent may have changed since the stack was made.
bool TXmlFillFileItems::Fill(TLangsFillFileItemsRec& request) {
    Plugins.clear();
    if (ParentStack.empty()) ParentStack.assign(10, RootParent);
    ParentStack[0] = RootParent;
    Options = GetLangsOptsList()->GetOpts(1);
    FOrder = 0;
    CurrentTagItem = -1;
    ScanText();
    return true;
}

void TXmlFillFileItems::AddTagItem() {
    const std::string& name = Scanner->TagName;
    if (name.empty() || name[0] == '/') {
        // With no current item, the tag-complete token of a closing tag leaves the previous
        // element's detail text alone.
        CurrentTagItem = -1;
        return;
    }
    // Declarations, processing instructions and server blocks are no elements.
    if (name[0] == '!' || name[0] == '?' || name[0] == '%') return;
    // The item's parent is the slot at its depth, and the item itself goes one slot deeper for its
    // children. With TagStackCount 2 the parent is ParentStack[2] and the item is stored in
    // ParentStack[3], where a tag at count 3 finds it. A sibling simply overwrites that slot.
    const size_t depth = size_t(std::max(Scanner->TagStackCount, 0));
    // The ten initial slots serve depths up to 8; depth 9 grows the stack to 11.
    if (ParentStack.size() < depth + 2) ParentStack.resize(depth + 2, RootParent);
    const int32_t index = Items->AddItem(name, ParentStack[depth], Options, ikTag);
    if (TLangsVarInfRec* rec = Items->GetItem(index)) {
        rec->LangKind = 1;
        rec->StartPos = rec->EndPos = int32_t(Scanner->TagStart + 1);
        // Numbers the tags in document order, starting from 0 in each fill.
        rec->Tag = FOrder++;
    }
    ParentStack[depth + 1] = index;
    CurrentTagItem = index;
}

// Takes the first listed attribute whose trimmed value is neither empty nor an integer, so the
// order of the names is their priority. For a DIV with id "12" and name "menu" the id is passed
// over and the detail becomes "menu". When nothing fits, TypeName is left as it was.
void TXmlFillFileItems::SetTagDetail() {
    if (CurrentTagItem < 0) return;
    TLangsVarInfRec* rec = Items->GetItem(CurrentTagItem);
    if (!rec) return;
    const std::string& tag = Scanner->UpperTagName;
    std::vector<const char*> names;
    if (tag == "A" || tag == "LINK")
        names = {"href"};
    else if (tag == "SCRIPT" || tag == "QX-INC-FILE")
        names = {"src"};
    else if (tag == "META")
        names = {"name", "http-equiv"};
    else if (tag == "OPTION")
        names = {"id", "name", "caption", "class", "value"};
    else
        names = {"id", "name", "caption", "class"};
    for (const char* n : names) {
        std::string value;
        Scanner->GetAttributeValue(n, value);
        value = Trim(value);
        if (!value.empty() && !IsIntegerText(value)) {
            rec->TypeName = value;
            return;
        }
    }
}

// The exact type test limits this notification to plain XML fillers; THtmlFillFileItems sends its
// own from its override. The library data sees the token before the item for it is added.
void TXmlFillFileItems::HandleToken(uint8_t tokenKind) {
    if (typeid(*this) == typeid(TXmlFillFileItems))
        if (auto* data = dynamic_cast<TXmlLibData*>(Items->GetLibData())) data->TokenScanned(tokenKind);
    if (tokenKind == tkTagName)
        AddTagItem();
    else if (tokenKind == tkTagComplete)
        SetTagDetail();
}

// ---- THtmlFillFileItems ----

THtmlFillFileItems::THtmlFillFileItems(const TLangsFillFileItemsRec& request) : TXmlFillFileItems(request) {
    // The base constructor has already filled the stack with its own RootParent of -1, so the
    // stack must be assigned again after the change.
    RootParent = catDom;
    ParentStack.assign(10, RootParent);
}

std::unique_ptr<TXmlParser> THtmlFillFileItems::CreateScanner() { return std::make_unique<THtmlParser>(); }

// Has to run after every step that may have bound Items to another library or replaced its data,
// since the front-matter range is lost with the old data. Both bounds are 0 when the page has
// none.
void THtmlFillFileItems::BindHtmlLib() {
    if (Items) Items->AddLib(GetLangsLibList()->GetLib<THtmlLib>(), false);
    // Later fills of embedded languages may have made the page's data anew.
    if (auto* data = Items ? dynamic_cast<THtmlLibData*>(Items->GetLibData()) : nullptr) {
        data->FrontMatterStart = FFrontStart;
        data->FrontMatterEnd = FFrontEnd;
    }
}

void THtmlFillFileItems::BeginFill() {
    if (Items) Items->AddLib(GetLangsLibList()->GetLib<THtmlLib>(), true);
}

bool THtmlFillFileItems::Fill(TLangsFillFileItemsRec& request) {
    // The id list is shared between files. This file's old entries go first, because AddHtmlItem
    // adds the current ones during the scan and ids deleted from the page would otherwise remain.
    if (TElementByIdList* ids = GetElementByIdList()) ids->RemoveFile(FileName);
    FInterOpts = GetLangsOptsList()->GetOpts(24);
    FFormCount = FFormIndex = 0;
    FFormName.clear();
    // These are indexes into the items of one fill; kept over a second fill, they would point at
    // unrelated items.
    FFormItem = FFormIdItem = -1;
    FDocumentItem = FWindowItem = -1;
    // Server blocks count as VBScript (5) until a LANGUAGE directive selects JavaScript (6).
    FServerLang = 5;
    FileExt = GetFileExt(FileName);
    // A front-matter block: three equal characters first, the same three again later.
    FFrontStart = FFrontEnd = 0;
    size_t first = 0;
    while (first < Text.size() && Blank(Text[first])) ++first;
    // The length test comes first so that short texts are not read past their end. For "---", a
    // line break, "title: x", a line break and "---", the second marker is found at 13, giving the
    // range 3 to 16, closing marker included. Without a second marker both bounds stay 0.
    if (first + 3 <= Text.size() && Text[first] == Text[first + 1] && Text[first] == Text[first + 2] &&
        !Blank(Text[first])) {
        const size_t second = Text.find(Text.substr(first, 3), first + 3);
        if (second != std::string::npos) {
            FFrontStart = int32_t(first + 3);
            FFrontEnd = int32_t(second + 3);
        }
    }
    // Bound before the scan because HandleToken passes tokens to the library data, and again
    // afterwards because embedded fills may have changed it.
    BindHtmlLib();
    if (MarkupOpts()) MarkupOpts()->GetBuiltinItems();
    TXmlFillFileItems::Fill(request);
    BindHtmlLib();
    return true;
}

void THtmlFillFileItems::FinishFill() {
    TXmlFillFileItems::FinishFill();
    if (File && !File->HasFlag(12)) File->SetFlag(1, true);
}

std::string THtmlFillFileItems::AttrValue(const char* name) {
    std::string value;
    Scanner->GetAttributeValue(name, value);
    return value;
}

void THtmlFillFileItems::AddLinkItem(const std::string& name, uint8_t langKind) {
    const int32_t index = Items->AddItem(name, catLinks, Options, ikLink, kLinkFlags);
    if (TLangsVarInfRec* rec = Items->GetItem(index)) {
        rec->LangKind = langKind;
        rec->StartPos = int32_t(Scanner->TagStart + 1);
        rec->EndPos = int32_t(Scanner->TagEnd);
        rec->EditRare().ExtraText1 = name;
    }
}

// Works in three steps: the type text selects a language, the reference is resolved to a path, and
// the file is linked. "text/css" becomes "css" and gives 4, an empty type counts as JavaScript
// (6), and "javascript1.5" matches by its prefix. A type that selects no language or a blank
// reference ends the call before anything is added.
bool THtmlFillFileItems::LinkReferencedFile(const std::string& reference, const std::string& typeText, bool linkItem,
                                            IPtr<ILangsFileItems>* linkedOut) {
    if (linkedOut) *linkedOut = nullptr;
    std::string type = LowerCase(typeText);
    if (type.find("text/") != std::string::npos) type.erase(0, 5);
    uint8_t kind = 0;
    if (type == "css" || type == "stylesheet")
        kind = 4;
    else if (type.empty() || type.rfind("javascript", 0) == 0)
        kind = 6;
    else if (type.rfind("vbscript", 0) == 0)
        kind = 5;
    if (kind == 0 || Trim(reference).empty()) return false;
    std::string ref = Trim(reference);
    const bool fileUrl = ref.rfind("file:", 0) == 0;
    std::string path;
    if (fileUrl) {
        // A file URL names an absolute path and keeps it.
        path = UrlToFilePath(ref);
    } else if (ref.find("://") != std::string::npos) {
        // References with another scheme are not resolved to local files; they get neither a link
        // nor an item.
        return false;
    } else {
        // A leading "/" is the site root: the page's folder first, then the active project's.
        const std::string rel = ref[0] == '/' ? ref.substr(1) : ref;
        const std::string folder = GetFilePath(FileName);
        path = ResolvePathOrUrl(rel, folder);
        // The project root is tried only when the page's folder lacks the file, and its path is
        // taken only if the file exists there.
        if (!CheckFileExists(path))
            if (std::shared_ptr<TProjectBase> project = GetActiveProject()) {
                const std::string root = project->GetRootDir();
                if (!root.empty()) {
                    const std::string other = ResolvePathOrUrl(rel, IncludeTrailingPathDelimiter(root));
                    if (CheckFileExists(other)) path = other;
                }
            }
    }
    if (CheckDirExists(path)) return false;
    // A file found in neither place is passed on by bare name, so a missing "js/app.js" is linked
    // as "app.js".
    if (!CheckFileExists(path)) path = GetFileName(path);
    IPtr<ILangsFileItems> linked;
    const bool found = LinkFile(path, false, linked, std::string());
    // The item does not depend on the result of LinkFile, so a reference to a missing file still
    // shows in the outline.
    if (linkItem) AddLinkItem(GetFileName(path), kind);
    if (linkedOut) *linkedOut = linked;
    // Only the files linked directly by the sheet are added here; the loop does not descend
    // further.
    if (found && kind == 4 && linked) {
        // The sheets a linked sheet imports count for the page too.
        for (const TLangsLinkedFileRec& rec : linked->GetLinkedFiles()) {
            if (!rec.File) continue;
            IPtr<ILangsFileItems> ignored;
            LinkFile(rec.File->GetFileName(), false, ignored, std::string());
        }
    }
    if (found && kind == 6) {
        // The matching classes are copied under the lock and called after it is released. A
        // plug-in factory that used the registry itself would otherwise block on the mutex, which
        // is not recursive.
        std::vector<TXmlFillFileItemsPluginClass> classes;
        {
            std::lock_guard lock(GPluginLock);
            for (const auto& [mask, cls] : GPlugins)
                if (MatchesMask(GetFileName(path), mask)) classes.push_back(cls);
        }
        for (const auto& cls : classes)
            if (auto plugin = cls(this)) Plugins.push_back(std::move(plugin));
    }
    return found;
}

// The index is a reference to the caller's field: below 0 it means that the global does not exist
// yet, and the new item's index is written back for later calls. The positions are 0 because the
// object has no place in the page.
int32_t THtmlFillFileItems::GlobalItem(int32_t& index, const char* name) {
    if (index < 0) {
        index = Items->AddItem(name, -1, FInterOpts, ikVar, kGlobalFlags);
        if (TLangsVarInfRec* rec = Items->GetItem(index)) {
            rec->LangKind = 24;
            rec->ValueType = vtObject;
            rec->StartPos = rec->EndPos = 0;
        }
    }
    return index;
}

// GlobalItem comes first because it may create the owner. If the owner already has a member of
// that name, the first one stays and the new item is not attached.
void THtmlFillFileItems::AddMember(int32_t& owner, const char* ownerName, int32_t member) {
    const int32_t at = GlobalItem(owner, ownerName);
    TLangsVarInfRec* rec = Items->GetItem(at);
    TLangsVarInfRec* m = Items->GetItem(member);
    if (!rec || !m) return;
    int32_t existing = -1;
    if (Items->FindMember(m->Name, true, rec, existing)) return;
    Items->AddChildSorted(member, rec->Members, true);
}

// End comes before start in the parameter list; both are int32_t, so the compiler won't notice a
// swap. The parent category selects the branch: names, ids, or a plain item for the rest.
void THtmlFillFileItems::AddHtmlItem(const std::string& upperTag, const std::string& name, int32_t parent,
                                     int32_t end, int32_t start) {
    std::string typeName;
    GetHtmlElementTypeName(Scanner->TagName, typeName);
    const bool control =
        upperTag == "BUTTON" || upperTag == "TEXTAREA" || upperTag == "SELECT" || upperTag == "INPUT";
    // Only these four controls are attached to a form; other elements inside it go to the document
    // or window.
    bool inForm = control && FFormCount > 0;
    if (inForm && FFormName.empty() && FFormItem < 0) {
        // Controls of an unnamed form are reached through "forms(n)".
        FFormName = "forms(" + std::to_string(FFormIndex) + ")";
        // Created once per form, by its first control with an id or name; later controls find
        // FFormItem set and reuse it.
        FFormItem = Items->AddItem(FFormName, catNames, FInterOpts, ikName);
        if (TLangsVarInfRec* rec = Items->GetItem(FFormItem)) {
            rec->LangKind = 24;
            rec->ValueType = vtObject;
            rec->TypeName = "HTMLFormElement";
            rec->StartPos = int32_t(Scanner->TagStart);
            rec->EndPos = int32_t(Scanner->TagEnd);
        }
        AddMember(FDocumentItem, "Document", FFormItem);
    }
    if (parent == catNames) {
        // A control inside a form is listed under the form's item, anything else under the names
        // category.
        const int32_t owner = inForm && FFormItem >= 0 ? FFormItem : catNames;
        const int32_t index = Items->AddItem(name, owner, FInterOpts, ikName);
        TLangsVarInfRec* rec = Items->GetItem(index);
        if (!rec) return;
        rec->LangKind = 24;
        rec->ValueType = vtObject;
        rec->TypeName = typeName;
        rec->StartPos = start;
        rec->EndPos = end;
        // The outermost named form becomes the owner of the controls that follow. A form nested in
        // it has FFormCount 2 and does not replace it.
        if (upperTag == "FORM" && FFormCount == 1 && FFormItem < 0) {
            FFormItem = index;
            FFormName = name;
            AddMember(FDocumentItem, "Document", index);
        } else if (inForm && FFormItem >= 0) {
            rec->SetLinkIndex(-1);
            if (TLangsVarInfRec* form = Items->GetItem(FFormItem)) Items->AddChildSorted(index, form->Members, true);
        } else {
            AddMember(FDocumentItem, "Document", index);
        }
        return;
    }
    if (parent == catIds) {
        const int32_t index = Items->AddItem(name, catIds, FInterOpts, ikId);
        TLangsVarInfRec* rec = Items->GetItem(index);
        if (!rec) return;
        rec->LangKind = 24;
        rec->ValueType = vtObject;
        rec->TypeName = typeName;
        rec->StartPos = start;
        rec->EndPos = end;
        if (upperTag == "OBJECT") {
            // An ActiveX object is typed by the class of its program id.
            const std::string progId = Trim(AttrValue("progid"));
            int libIndex = -1;
            // When the program id is unknown, the object keeps the type name of its element.
            if (!progId.empty() && FindTypeLibInfo(progId, libIndex)) {
                std::string className;
                GetTypeLibCoClassName(progId, libIndex, className);
                rec->TypeName = className.empty() ? progId : className;
                rec->SetTypeIndex(libIndex);
                // The local copy changes too, because AddId below has to register the class and
                // not the element type.
                typeName = rec->TypeName;
            }
        }
        if (TElementByIdList* ids = GetElementByIdList()) ids->AddId(File, name, typeName);
        if (upperTag == "FORM") FFormIdItem = index;
        AddMember(FWindowItem, "Window", index);
        if (inForm && FFormItem >= 0) {
            // The id item itself belongs to the window, so the form receives an alias to it and
            // the control can be reached both ways.
            const int32_t alias = Items->AddAliasItem(name, FFormItem, FInterOpts, index, Items);
            if (TLangsVarInfRec* form = Items->GetItem(FFormItem)) Items->AddChildSorted(alias, form->Members, true);
        }
        return;
    }
    const bool link = parent == catLinks;
    const int32_t index = Items->AddItem(name, parent, FInterOpts, link ? ikLink : uint8_t(1), link ? kLinkFlags : 0);
    if (TLangsVarInfRec* rec = Items->GetItem(index)) {
        rec->ValueType = vtObject;
        rec->TypeName = typeName;
        rec->StartPos = start;
        rec->EndPos = end;
    }
}

// Runs the filler of an embedded language over part of the page, adding to the page's own Items.
// The language range is recorded before the blank test, so a block holding only spaces still
// belongs to its language although no filler runs.
void THtmlFillFileItems::FillScript(uint8_t langKind, int32_t start, int32_t end) {
    if (end <= start) return;
    // The end is inclusive: a caret right before the closing tag is still in the block.
    Items->AddLangRange(langKind, start, end, 0);
    bool blank = true;
    for (int32_t i = start; i < end && blank; ++i) blank = Blank(Text[size_t(i)]);
    if (blank) return;
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(langKind);
    TXmlOpts* markup = MarkupOpts();
    if (!opts || opts->LangKind != langKind) return;
    // Works on a copy, so the page's own Request keeps its values. The copy names the block by
    // start and length, and passes the category for that language's items.
    TLangsFillFileItemsRec request = Request;
    request.Items = Items;
    request.Flags |= ffLibraryFill;
    request.Value1 = start;
    request.TextLength = end - start;
    request.Value3 = markup ? (langKind == 5 ? markup->VbsCategory : markup->JsCategory) : 0;
    std::unique_ptr<TLangsFillFileItems> filler;
    if (opts->CreateFileItemsFiller(request, filler) && filler && filler->CanFill()) {
        filler->Thread = Thread;
        filler->SetItems(Items);
        filler->Fill(request);
        // The embedded filler is destroyed before this one is set again as the filler of Items,
        // and ItemInfo is pointed back at the page's items for the rest of the scan.
        filler.reset();
        Items->SetFiller(this);
        ItemInfo->SetFileItems(Items);
    }
    BindHtmlLib();
}

// The loader's entry module: when the page's loader script is the project's RequireJS file, the
// module's folder becomes the loader's base folder and the module its configuration file, unless
// they are known already.
void THtmlFillFileItems::HandleDataMain(std::string main, const IPtr<ILangsFileItems>& scriptItems) {
    // A module name such as "app/main" becomes "app/main.js". The caller passes only non-empty
    // names, which the access to main[0] below relies on.
    if (GetFileExt(main).empty()) main += ".js";
    IPtr<ILangsFile> script = scriptItems ? scriptItems->GetFile() : nullptr;
    const bool requireJs = script && (dynamic_cast<TRequireJsLib*>(scriptItems->GetLib()) ||
                                      IsSameFileName(script->GetFileName(), TRequireJsLib::GetRequireJsFile()));
    if (requireJs && TRequireJsLib::Instance()) {
        const std::string rel = main[0] == '/' ? main.substr(1) : main;
        const std::string file = ResolvePathOrUrl(rel, GetFilePath(FileName));
        IPtr<ILangsFileItems> holder;
        TRequireJsLibData* data = TRequireJsLib::RequireJsData(holder);
        // The first page to name an entry module decides the base folder; later pages leave it
        // alone.
        if (data && data->BaseFolder.empty()) {
            data->SetBaseFolder(GetFileDir(file));
            // The scripts that see the loader resolve their module ids again.
            if (ILangsFilesList* cache = GetLangsFilesIntf())
                for (const IPtr<ILangsFile>& f : cache->GetAllFiles()) {
                    if (!f || !SameText(GetFileExt(f->GetFileName()), ".js")) continue;
                    IPtr<ILangsFileItems> items;
                    f->GetItems(items);
                    // Marks only scripts that link the loader, and leaves out the page's own
                    // items.
                    if (items && items != Items && items->IsFileLinked(script)) f->SetChanged(true);
                }
        }
        if (TRequireJsLib::GetConfigFile().empty() && CheckFileExists(file)) TRequireJsLib::SetConfigFile(file);
    }
    // The entry module is linked even when the script is not the RequireJS loader.
    LinkReferencedFile(main, "javascript", true);
}

// Runs at the tag-complete token, since it needs the attributes. FORM is counted before its own id
// and name are handled, so AddHtmlItem sees a count of 1 for an outermost form.
void THtmlFillFileItems::HandleStartTag() {
    const std::string& tag = FUpperTag;
    if (tag == "FORM") {
        // Only an outermost form advances the index that names unnamed forms; a nested one just
        // raises the count.
        if (FFormCount == 0) ++FFormIndex;
        ++FFormCount;
    } else if (tag == "LINK") {
        const std::string rel = LowerCase(Trim(AttrValue("rel")));
        const std::string href = AttrValue("href");
        // The whole rel text must match, so "alternate stylesheet" is not linked. It then serves
        // as the type text that selects CSS.
        if (!href.empty() && (rel == "stylesheet" || rel == "css")) LinkReferencedFile(href, rel, true);
    } else if (tag == "SCRIPT") {
        std::string language = AttrValue("language");
        if (language.empty()) language = AttrValue("type");
        // Remembered for the raw token with the script's text, which HandleToken passes to
        // FillScript.
        FBlockLang = LowerCase(language).find("vbscript") != std::string::npos ? 5 : 6;
        const std::string src = AttrValue("src");
        IPtr<ILangsFileItems> scriptItems;
        if (!src.empty()) LinkReferencedFile(src, AttrValue("language"), true, &scriptItems);
        std::string main = Trim(AttrValue("data-main"));
        if (!main.empty()) HandleDataMain(main, scriptItems);
    } else if (tag == "TEMPLATE") {
        const std::string id = AttrValue("id");
        if (!id.empty())
            AddHtmlItem(tag, id, catTemplates, int32_t(Scanner->TagEnd), int32_t(Scanner->TagStart));
    }
    // These tags get no id or name items; their attributes are used above or in the detail text.
    if (tag != "LINK" && tag != "META" && tag != "SCRIPT") {
        for (const char* attr : {"id", "name"}) {
            TAttrValueRec* rec = nullptr;
            if (!Scanner->FindAttribute(attr, rec) || !rec || Trim(rec->Value).empty()) continue;
            // The item covers the attribute's value, not the whole tag.
            AddHtmlItem(tag, rec->Value, attr[0] == 'i' ? catIds : catNames, int32_t(rec->ValueEnd),
                        int32_t(rec->ValueStart));
        }
    }
}

void THtmlFillFileItems::HandleToken(uint8_t tokenKind) {
    // A parse that may not go on (the program ends, parsing is suspended) adds nothing more.
    if (!ParseAllowed(File)) return;
    if (typeid(*this) == typeid(THtmlFillFileItems))
        if (auto* data = dynamic_cast<TXmlLibData*>(Items->GetLibData())) data->TokenScanned(tokenKind);
    switch (tokenKind) {
        case tkTagName: {
            FUpperTag = Scanner->UpperTagName;
            // With the name cleared, the tag-complete token of such a long tag is ignored as well.
            if (FUpperTag.size() > 100) {
                FUpperTag.clear();
                return;
            }
            if (FUpperTag == "/FORM") {
                // One closing tag ends all open forms, while FFormIndex keeps counting through the
                // page.
                FFormCount = 0;
                FFormName.clear();
                FFormItem = FFormIdItem = -1;
            }
            AddTagItem();
            return;
        }
        case tkTagComplete:
            if (FUpperTag.empty() || FUpperTag[0] == '/') return;
            HandleStartTag();
            SetTagDetail();
            return;
        case tkComment: {
            // <!-- #INCLUDE FILE="name" -->
            std::string text;
            Scanner->CopyText(Scanner->TokenStart, Scanner->TokenEnd, text);
            const std::string trimmed = Trim(text);
            // Compared in upper case, so "#include file" matches too. The name is the text between
            // the first two double quotes, and the server language set so far decides how the file
            // is linked.
            if (UpperCase(trimmed).rfind("#INCLUDE FILE", 0) != 0) return;
            const size_t q1 = trimmed.find('"');
            const size_t q2 = q1 == std::string::npos ? q1 : trimmed.find('"', q1 + 1);
            if (q2 == std::string::npos) return;
            const std::string name = trimmed.substr(q1 + 1, q2 - q1 - 1);
            LinkReferencedFile(name, FServerLang == 6 ? "javascript" : "vbscript", true);
            return;
        }
        case tkRaw: {
            const int32_t start = int32_t(Scanner->TokenStart), end = int32_t(Scanner->TokenEnd);
            if (Scanner->RawKind == rkServerBlock) {
                // Of the server blocks, only those opened as "%" are filled as script.
                if (Scanner->TagName != "%") return;
                std::string text;
                Scanner->CopyText(Scanner->TokenStart, Scanner->TokenEnd, text);
                const std::string trimmed = Trim(text);
                const size_t eq = trimmed.find('=');
                // For the text @LANGUAGE="JScript" CODEPAGE=1 the "=" is at 9, so the key is
                // "LANGUAGE". The value is cut at the space and stripped of its quotes, giving
                // JScript and language 6 for the server blocks that follow. Any other name selects
                // 5, and the directive itself is not filled as script.
                if (trimmed.size() > 11 && trimmed[0] == '@' && eq != std::string::npos &&
                    SameText(Trim(trimmed.substr(1, eq - 1)), "LANGUAGE")) {
                    std::string name = Trim(trimmed.substr(eq + 1));
                    const size_t sp = name.find_first_of(" \t\r\n%");
                    if (sp != std::string::npos) name.erase(sp);
                    if (!name.empty() && (name[0] == '"' || name[0] == '\'')) name = TrimChars(name, "\"'");
                    FServerLang = SameText(name, "jscript") || SameText(name, "javascript") ? 6 : 5;
                    return;
                }
                FillScript(FServerLang, start, end);
            } else if (Scanner->RawKind == rkScript) {
                FillScript(FBlockLang, start, end);
            } else if (Scanner->RawKind == rkStyle) {
                if (end > start) Items->AddLangRange(4, start, end, 0);
                TXmlOpts* markup = MarkupOpts();
                // The rules are read straight from the page's text, so their positions are page
                // offsets and need no shift.
                CssOutlineFill(this, start, end, markup ? markup->CssCategory : 0);
                BindHtmlLib();
            }
            return;
        }
        default:
            return;
    }
}

void InstallMarkupFillers() {
    SetMarkupFillerFactory([](TMarkupFillerKind kind, const TLangsFillFileItemsRec& request)
                               -> std::unique_ptr<TLangsFillFileItems> {
        switch (kind) {
            case TMarkupFillerKind::Html: return std::make_unique<THtmlFillFileItems>(request);
            case TMarkupFillerKind::Xml: return std::make_unique<TXmlFillFileItems>(request);
            case TMarkupFillerKind::Css: {
                // Style sheets need no filler class of their own: the base filler runs the outline
                // procedure set here.
                auto filler = std::make_unique<TLangsFillFileItems>(request);
                filler->OnFillProc = CssOutlineFillProc;
                return filler;
            }
        }
        return nullptr;
    });
}

}  // namespace orvik

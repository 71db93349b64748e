// The fill driver and the helpers every filler uses.
#include "codemodel/fill/file_items_filler.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/fill/items_cache_hook.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/process.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

// Runs one fill of a file's or a library's store. Constructing a filler binds it to the request's
// store through SetItems, and RunFill then takes one of two paths: it resolves the references
// already recorded in the file's own store, or it empties the store as needed and fills it by Fill
// or from the items cache. Subclasses supply Fill and call the helpers at the end for base types
// and linked files. These share ItemInfo, whose current lookup record each name search overwrites,
// and ReResolving, which keeps the cheaper path from recording things twice. StatementInfo and
// Path exist only while RunFill works.
void ClearFillFileItemsRec(TLangsFillFileItemsRec& rec) { rec = TLangsFillFileItemsRec(); }

// ---- TStatementInfo, TLangsProc ----

TStatementInfo::TStatementInfo() : Path(std::make_unique<TLangsPathInfo>()) {}
// Defined here because the header only forward-declares TLangsPathInfo, and the unique_ptr needs
// the complete type to delete it.
TStatementInfo::~TStatementInfo() = default;

// Empties the path object instead of replacing it, so the raw Path pointer that RunFill takes from
// this record stays valid between statements.
void TStatementInfo::Clear() {
    Path->Clear(true);
    Kind = Pass = ExportKind = 0;
    Data = nullptr;
    EndPos = StartPos = 0;
}

TLangsProc::TLangsProc(const IPtr<ILangsFileItems>& items)
    : Items(items), File(items ? items->GetFile() : nullptr) {}

// ---- TLangsFillFileItems ----

TLangsFillFileItems::TLangsFillFileItems(const TLangsFillFileItemsRec& request) : Request(request) {
    // ItemInfo must exist before SetItems, which passes the store on to it. Options and the case
    // rule are read only afterwards, when the context knows its store.
    ItemInfo = std::make_unique<TLangsItemInfo>();
    SetItems(request.Items);
    ItemInfo->Filler = this;
    Options = ItemInfo->Opts;
    CaseSensitive = Options->CaseSensitive ? 1 : 0;
    Flags = Request.Flags;
    Thread = Request.Thread;
    CurrentRef = ItemInfo->CurLocate;
    FileName = File ? File->GetFileName() : (Items ? Items->GetFileName() : std::string());
    ShortName = GetFileName(FileName);
    FileExt = GetFileExt(FileName);
    Folder = GetFileDir(FileName);
}

// Another filler may have registered itself with the store since, so the link is cleared only when
// it still names this one.
TLangsFillFileItems::~TLangsFillFileItems() {
    if (Items && Items->GetFiller() == this) Items->SetFiller(nullptr);
    ItemInfo.reset();
}

void TLangsFillFileItems::SetItems(const IPtr<ILangsFileItems>& items) {
    // a store that is left behind must not name this filler any more
    if (Items && Items != items && Items->GetFiller() == this) Items->SetFiller(nullptr);
    Items = items;
    ItemsObject = items ? items->GetObject() : nullptr;
    RefItems = ItemsObject ? &ItemsObject->RefItems() : nullptr;
    Text = items ? items->GetSourceText() : std::string();
    // Points into the member Text, so any change to Text must set this pointer again.
    TextBuffer = Text.c_str();
    LineBreak = uint8_t(DetectLineBreak(Text, 1));
    LineBreakLength = LineBreak == 1 ? 2 : 1;
    File = items ? items->GetFile() : nullptr;
    FileObject = File ? File->GetObject() : nullptr;
    ItemInfo->SetFileItems(items);
    if (items) items->SetFiller(this);
    // Zero stands for the whole text. A length that is already set, by the caller or by an earlier
    // call, is kept when the store is switched.
    if (Request.TextLength == 0) Request.TextLength = int32_t(Text.size());
}

void TLangsFillFileItems::SetCurrentPos(int32_t pos) {
    ItemInfo->MoveTo(pos);
    Options = ItemInfo->Opts;
}

int32_t TLangsFillFileItems::GetCurrentPos() const { return ItemInfo->CaretPos; }

bool TLangsFillFileItems::CanFill() {
    // Compares the exact dynamic type: a subclass passes even with no callback set, while the
    // plain base class needs one because its Fill would do nothing.
    if (typeid(*this) != typeid(TLangsFillFileItems)) return true;
    return bool(OnFill) || bool(OnFillProc);
}

// OnFillProc wins when both callbacks are set. With neither, the answer is true, which RunFill
// takes as a successful parse.
bool TLangsFillFileItems::Fill(TLangsFillFileItemsRec& request) {
    if (OnFillProc) return OnFillProc(request, this);
    if (OnFill) return OnFill(request, this);
    return true;
}

// RunFill reads Path from the result at once, so an override must return a record, never null.
std::unique_ptr<TStatementInfo> TLangsFillFileItems::CreateStatementInfo() {
    return std::make_unique<TStatementInfo>();
}

std::unique_ptr<TLangsProc> TLangsFillFileItems::CreateProc() { return std::make_unique<TLangsProc>(Items); }

// FillState is set first so that handlers of both events can read it. The first event fires on the
// calling thread, the second on the main thread; without Thread the direct call is enough, since
// RunFill does no work off the main thread in that case.
void TLangsFillFileItems::SetFillState(uint8_t value) {
    FillState = value;
    FireAppEvent(LangsFillStateEvent(), this);
    if (Thread) TThread::Synchronize(Thread, [this] { FireAppEvent(LangsFillStateMainEvent(), this); });
    else FireAppEvent(LangsFillStateMainEvent(), this);
}

namespace {
bool IsBlankText(const std::string& text) {
    // The bytes must be unsigned: 0xC3, the start of a UTF-8 letter, is 195 here, but as a signed
    // char it would be -61 and count as blank. Empty text is blank too.
    for (unsigned char c : text)
        if (c > ' ') return false;
    return true;
}

IPtr<ILangsFileHelper> HelperOf(const IPtr<ILangsFile>& file) {
    IPtr<ILangsFileHelper> helper;
    if (file) file->GetFileHelper(helper);
    return helper;
}
}  // namespace

void TLangsFillFileItems::EndFill(bool libFill) {
    if (ItemsObject && !libFill) ItemsObject->ReadOnly = true;
    if (Items && Items->GetFiller() == this) Items->SetFiller(nullptr);
    // Path points into StatementInfo, so it is dropped before its owner.
    Path = nullptr;
    StatementInfo.reset();
}

// Returns true without filling when called off the main thread with no Thread, and false without a
// store. After a parse the result is still true even if Fill failed; that outcome goes into the
// file's changed flag instead.
bool TLangsFillFileItems::RunFill() {
    if (!Thread && !IsMainThread()) return true;
    if (!Items) return false;
    TItemTextPool sharedTexts;  // the items' names and types, each text once
    if (IsBlankText(Text)) {
        if (TCustomLangLib* lib = Items->GetLib()) {
            lib->InitFileItems(*ItemInfo);
            lib->FinishFill(*ItemInfo);
        }
        if (File) File->SetChanged(false);
    }
    if (FileObject) FileObject->SetFillFailed(false);
    StatementInfo = CreateStatementInfo();
    Path = StatementInfo->Path.get();
    bool libFill = Flags & ffLibraryFill;
    bool result = true;
    // Guards run in reverse order of declaration, so the failure guard marks the file before
    // EndFill lets go of the store.
    TScopeGuard ended([&] { EndFill(libFill); });
    TFailureGuard failed([this] {
        if (File) File->SetChanged(false);
        if (FileObject) FileObject->SetFillFailed(true);
    });
    // Nobody waits for a blank text's items: the definition files they would link wait for a
    // completion (a priority parse) or some content. A store that left them out is filled anew
    // once they are wanted.
    const bool defer = !libFill && File && !(Flags & ffPriority) && IsBlankText(Text) && !File->GetDefinition() &&
                       !File->GetLibraryDefinition();
    // Example: a blank file filled in the background gets the deferred flag. A later fill with
    // ffPriority has defer false and finds the flag set, so it must parse in full, as resolving
    // old references again would not link the definition files.
    const bool definitionsWanted = !libFill && File && !defer && File->HasFlag(lfDefinitionsDeferred);
    {
        IPtr<ILangsFileItems> current;
        if (File && !libFill) File->GetItems(current);
        if (!libFill && current && current->GetObject()->RefItems().Count() > 0 && !definitionsWanted) {
            // the text did not change: resolve the recorded references again instead of parsing
            ReResolving = 1;
            // Moves the filler to the file's own store and frees the requested one from it.
            // ItemsObject changes with it, so the ReadOnly lines here and in EndFill act on the
            // store really worked on.
            SetItems(current);
            Request.Items = current;
            ItemsObject->ReadOnly = false;
            result = ReResolveReferences(Request);
            if (File) {
                File->SetChanged(false);
                if (!(Flags & ffKeepTimes)) File->SetFillTime(DataFoldersNow());
            }
            ItemsObject->RefreshLinkStamps();
        } else {
            ItemsObject->ReadOnly = false;
            if (!libFill) {
                Items->ReleaseChainLinks();
                Items->Clear();
                if (File) File->SetFlag(3, GetHostInfo()->IsFileInHostFolder(File));
            }
            if (Options && Options->Lib) Items->AddLib(Options->Lib, true);
            if (defer) {
                // Flags is a copy made in the constructor, while Fill receives Request, so both
                // must carry the bit.
                Flags |= ffDeferDefinitions;
                Request.Flags |= ffDeferDefinitions;
            }
            if (!libFill && File) File->SetFlag(lfDefinitionsDeferred, (Flags & ffDeferDefinitions) != 0);
            BeginFill();
            IPtr<ILangsFileHelper> helper = libFill ? nullptr : HelperOf(File);
            if (libFill) {
                SetFillState(fsLibFillStarted);
            } else {
                if (helper) helper->BeforeFill(Items);
                SetFillState(fsFillStarted);
            }
            if (File) File->SetFlag(7, File->HasFlag(4));
            bool parsed;
            IItemsCacheHook* cache = GetItemsCacheHook();
            // The cache is asked only while FilledOnce is unset. A Fill that returns false leaves
            // it unset, so the next run may ask the cache again.
            if (!ItemsObject->FilledOnce && cache) {
                if ((File && File->HasFlag(8)) || cache->Load(Items)) {
                    parsed = true;
                    if (File) File->SetFlag(8, true);
                } else {
                    parsed = Fill(Request);
                    if (parsed) ItemsObject->FilledOnce = true;
                }
            } else {
                parsed = Fill(Request);
            }
            ItemsObject->TrimCapacity();
            if (File && !(Flags & ffKeepTimes)) File->SetFillTime(DataFoldersNow());
            ItemsObject->RefreshLinkStamps();
            if (libFill) {
                SetFillState(fsLibFillEnded);
            } else {
                ItemsObject->PackLinkedFiles();
                // The hand-over comes before FinishFill, AfterFill and the ended state, so those
                // steps already find the store in its file. ReadOnly is set only later, in
                // EndFill.
                if (File && !(Flags & ffNoHandOver)) File->SetNewItems(Items, nullptr);
                // A failed parse leaves the file marked as changed, except while the program
                // terminates: parsed false with asTerminating set still gives false.
                if (File) File->SetChanged(!(parsed || (AppState.load() & asTerminating)));
                FinishFill();
                if (helper) helper->AfterFill(Items);
                SetFillState(fsFillEnded);
            }
        }
    }
    return result;
}

// ---- base types, linked files ----

bool TLangsFillFileItems::ResolveTypeName(const std::string& name) {
    if (!TypeNameResolver) return false;
    return TypeNameResolver(name, *ItemInfo, 0, -1, -1, nullptr, 1);
}

// Names left unresolved are recorded in RefItems for a later pass. With A found at Scope 0, B not
// found and C found at Scope 2, the text recorded is "B,C", although C may have its base reference
// already. The lookup record must be used before the next name overwrites it.
void TLangsFillFileItems::AddItemBaseTypes(TLangsVarInfRec& item, const std::vector<std::string>& names) {
    std::string unresolved;
    for (const std::string& name : names) {
        if (ResolveTypeName(name)) {
            TLangsLocateRec& found = *ItemInfo->CurLocate;
            bool added = AddItemBaseRef(item, Items.get(), found.Items, found.ItemIndex);
            if (added && found.Scope == 0) continue;
        }
        if (!unresolved.empty()) unresolved += ',';
        unresolved += name;
    }
    if (!ReResolving && !unresolved.empty() && RefItems) AddItemTypeNames(*RefItems, unresolved, item, false);
}

void TLangsFillFileItems::AddItemBaseTypesFromText(const std::string& text, TLangsVarInfRec& item) {
    std::vector<std::string> names;
    for (const std::string& part : SplitCommaText(text, true)) {
        // Only non-blank names count towards the 20, so "A, ,B" uses two. Names past the limit are
        // dropped and not recorded as unresolved either.
        if (names.size() == 20) break;
        std::string name = Trim(part);
        if (!name.empty()) names.push_back(name);
    }
    AddItemBaseTypes(item, names);
}

// The result tells whether the file was found, not whether linkedItems was set. Without the load
// hook no file is found, yet a link item can still be added.
bool TLangsFillFileItems::LinkFile(const std::string& fileName, bool addLinkItem, IPtr<ILangsFileItems>& linkedItems,
                                   const std::string& caption) {
    linkedItems = nullptr;
    std::string path = ResolvePathOrUrl(fileName, Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder));
    // When nothing exists at the path resolved against this file's folder, the hook gets the name
    // as written and can search by itself.
    if (!CheckFileExists(path)) path = fileName;
    IPtr<ILangsFile> file;
    if (LoadLinkedFileHook) LoadLinkedFileHook(path, Items, file, true, false, false);
    bool found = bool(file);
    if (found) file->GetObject()->GetActiveItems(linkedItems);
    // Loading may have linked a file into the store, so the context is set to the same position
    // again and Options is read anew before AddItem uses it.
    SetCurrentPos(GetCurrentPos());
    // While re-resolving, the link item from the earlier parse is still in the store, and adding
    // it again would duplicate it.
    if (addLinkItem && !ReResolving) {
        int32_t index = Items->AddItem(caption.empty() ? fileName : caption, -2, Options, ikLink, 0x10000000);
        if (TLangsVarInfRec* rec = Items->GetItem(index)) {
            if (StatementInfo) {
                rec->StartPos = StatementInfo->StartPos;
                rec->EndPos = StatementInfo->EndPos;
            }
            rec->EditRare().ExtraText1 = fileName;
            rec->SetMarker(found ? 0 : 1);
        }
    }
    return found;
}

// A name that is not found does not stop the rest. The empty caption makes each link item show its
// file name.
void TLangsFillFileItems::LinkFiles(const std::string& fileNames, bool addLinkItems) {
    for (const std::string& part : SplitCommaText(fileNames, true)) {
        std::string name = Trim(part);
        if (name.empty()) continue;
        IPtr<ILangsFileItems> ignored;
        LinkFile(name, addLinkItems, ignored, std::string());
    }
}

}  // namespace orvik

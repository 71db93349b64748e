// The reader's fill pass: taking part, the library model and the standard definitions, the tree,
// and the node positions.
#include <algorithm>
#include <future>
#include <mutex>

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/code_items.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/links/linked_files_by_type.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/scanners/jsx_markup.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "codemodel/startup/shared_paths.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "parsers/jsparser/js_parser_ipc_tool.h"
#include "parsers/jstree/js_tree_ahead.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

std::atomic<int> gLiveProcs{0};

std::mutex gParserLock;
TJsTreeParser gParser;

constexpr uint64_t kContinueCacheMs = 100;
// From this size on the parser tool works beside the fill's own scans of the text.
constexpr size_t kParseAsideSize = 64 * 1024;

// The plain JavaScript library of the registry, by class.
bool IsPlainJsLib(const TCustomJsLib* lib) { return lib && typeid(*lib) == typeid(TCustomJsLib); }

bool LibHasClassName(const TCustomLangLib* lib, const char* className) {
    return lib && LibClassNameOf(typeid(*lib)) == className;
}

bool ItemsHaveLibNamed(ILangsFileItems* items, const char* className) {
    if (!items) return false;
    if (LibHasClassName(items->GetLib(), className)) return true;
    for (TCustomLangLib* lib : items->GetObject()->GetSecondaryLibs())
        if (LibHasClassName(lib, className)) return true;
    return false;
}

}  // namespace

// ---- the tree source ----

void SetJsTreeParser(TJsTreeParser parser) {
    std::lock_guard g(gParserLock);
    gParser = std::move(parser);
}

TJsTreeParser GetJsTreeParser() {
    std::lock_guard g(gParserLock);
    if (gParser) return gParser;
    return [](const std::string& text, const std::string& fileName, IPtr<IJsonObject>& tree) {
        int offset = 0;
        return GetJsParserIpcTool()->Parse(text, fileName, tree, offset);
    };
}

void RegisterJsTreeReader() {
    ParseAheadHook = ParseJsTreesAhead;
    TextReadAheadHook = [](const IPtr<ILangsFile>& file) {
        return file ? JsTreeTextReadAhead(file->GetFileName()) : nullptr;
    };
    RegisterJsFillerClass([](const TLangsFillFileItemsRec& request) -> std::unique_ptr<TLangsFillFileItems> {
        return std::make_unique<TAcornFillFileItems>(request);
    });
    TypeItemFromNodeHook = [](TCustomJsLibData* data, int32_t itemIndex, TJsonValue* node) {
        ILangsFileItems* items = data ? data->GetItems() : nullptr;
        auto* reader = items ? static_cast<TLangsFillFileItems*>(items->GetFiller()) : nullptr;
        auto* acorn = dynamic_cast<TAcornFillFileItems*>(reader);
        if (!acorn || !node) return false;
        return acorn->ReadValue(nullptr, itemIndex, 0, node, {}) == 1;
    };
}

void UnregisterJsTreeReader() {
    ParseAheadHook = nullptr;
    TextReadAheadHook = nullptr;
    RegisterJsFillerClass(nullptr);
    TypeItemFromNodeHook = nullptr;
}

// ---- procs and statement information ----

TAcornProc::TAcornProc(const IPtr<ILangsFileItems>& items) : TLangsProc(items) { ++gLiveProcs; }
TAcornProc::~TAcornProc() { --gLiveProcs; }
int TAcornProc::LiveCount() { return gLiveProcs.load(); }

void TAcornProc::SetClassIndex(int32_t index) {
    ClassIndex = index;
    TLangsVarInfRec* rec;
    if (Items && Items->TryGetItem(index, rec) && rec->Kind == ikClass) IsClass = 1;
}

void TJsStatementInfo::Clear() {
    TASTStatementInfo::Clear();
    Node = nullptr;
}

// ---- the reader ----

TAcornFillFileItems::TAcornFillFileItems(const TLangsFillFileItemsRec& request) : TJsonASTFillFileItems(request) {}

TAcornFillFileItems* AcornFillerOf(const TLangsItemInfo& ii) {
    auto* filler = static_cast<TLangsFillFileItems*>(ii.Filler);
    return filler ? dynamic_cast<TAcornFillFileItems*>(filler) : nullptr;
}

TAcornFillFileItems::~TAcornFillFileItems() {
    ScopeStack.clear();
    PendingScopes.clear();
    FPendingProcs.clear();
}

std::unique_ptr<TStatementInfo> TAcornFillFileItems::CreateStatementInfo() {
    auto info = std::make_unique<TJsStatementInfo>();
    info->Filler = this;
    return info;
}

std::unique_ptr<TLangsProc> TAcornFillFileItems::CreateProc() { return std::make_unique<TAcornProc>(Items); }

void TAcornFillFileItems::ScopePopped(TScopeStackInfo&) { CurrentProcRef = static_cast<TAcornProc*>(CurrentProc); }

bool TAcornFillFileItems::CanContinue() {
    // A True answer is trusted for a short time only: closing the program must not wait for a fill.
    uint64_t now = GetTickCount64Safe();
    if (ContinueCache && now - FContinueStamp < kContinueCacheMs) return true;
    bool ok = ParseAllowed(File);
    ContinueCache = ok ? 1 : 0;
    FContinueStamp = now;
    return ok;
}

namespace {

// A tree offset as a byte offset into the text: the tool's numbers are outside input, so the sum
// is made in 64 bits and held to the text.
int32_t ClampedOffset(int64_t byte, int64_t sourceOffset, size_t textSize) {
    const int64_t limit = int64_t(std::min<size_t>(textSize, size_t(INT32_MAX)));
    return int32_t(std::clamp<int64_t>(byte + sourceOffset, 0, limit));
}

}  // namespace

int32_t TAcornFillFileItems::NodeStart(const TJsonValue* node) const {
    return ClampedOffset(FOffsets.ToByte(JsInt(node, "start", 0)), SourceOffset, Text.size());
}

int32_t TAcornFillFileItems::NodeEnd(const TJsonValue* node) const {
    return ClampedOffset(FOffsets.ToByte(JsInt(node, "end", 0)), SourceOffset, Text.size());
}

std::string TAcornFillFileItems::NodeSourceText(const TJsonValue* node) const {
    int32_t a = std::clamp(NodeStart(node), 0, int32_t(Text.size()));
    int32_t b = std::clamp(NodeEnd(node), a, int32_t(Text.size()));
    return Text.substr(size_t(a), size_t(b - a));
}

void TAcornFillFileItems::SetItemPos(const TJsonValue* node, TLangsVarInfRec& item, bool startOnly) {
    item.StartPos = NodeStart(node);
    item.EndPos = startOnly ? item.StartPos : NodeEnd(node);
}

bool TAcornFillFileItems::IdentifierName(const TJsonValue* node, std::string& name) const {
    name.clear();
    TJsonValue* n = JsChild(node, "name");
    if (!n || n->Kind() != jkString) return false;
    const std::string& s = n->StringValue();
    if (s.empty() || s == "\xE2") return false;
    name = s.compare(0, 3, "___") == 0 ? s.substr(1) : s;
    return true;
}

bool TAcornFillFileItems::GetChildName(const TJsonValue* node, TJsonValue*& child, int kind, std::string_view key,
                                       std::string& name) {
    name.clear();
    child = JsObject(node, key.empty() ? std::string_view("id") : key);
    return child && JsKind(child) == kind && IdentifierName(child, name);
}

// ---- the pass ----

bool TAcornFillFileItems::SelectLibrary(bool wholeFile) {
    TCustomJsLib* lib = nullptr;
    // The library the file's items hold (the store being filled took the options' library already).
    if (File && File->HasFlag(lfReuseJsLibrary)) {
        IPtr<ILangsFileItems> current;
        File->GetItems(current);
        if (current) lib = dynamic_cast<TCustomJsLib*>(current->GetLib());
    }
    if (!lib && wholeFile) {
        TCustomJsLib* detected = nullptr;
        if (DetectJsLibClassByFileName(FileName, Text, detected, Items.get())) lib = detected;
    }
    if (!lib) lib = GetJsLibForFile(File);
    if (!lib) return false;
    Lib = lib;
    // A plug-in (jQuery UI is one too) without a jQuery of its own takes the definition file's.
    if ((LibHasClassName(lib, JQueryPluginLibClassName) || LibHasClassName(lib, JQueryUIPluginLibClassName)) &&
        !ItemsHaveLibNamed(Items.get(), JQueryLibClassName)) {
        IPtr<ILangsFileItems> linked;
        LinkFile(GetDataFolder() + "jQuery.js", true, linked, "jQuery.js");
    }
    if (!IsPlainJsLib(lib)) JQuerySwitch = 0;
    if (Items->GetLib() != lib) Items->AddLib(lib, wholeFile);
    LibData = Items->GetLibData();
    return true;
}

void TAcornFillFileItems::LinkStandardDefinitions() {
    IPtr<ILangsFileItems> linked;
    if (File && File->GetHostKind() == 3) {
        std::string global;
        GetJScriptGlobalName(global);
        LinkFile(global, true, linked, global);
    } else {
        std::string ecma;
        GetEcmaScriptDefsPath(ecma);
        LinkFile(ecma, true, linked, "EcmaScript.js");
    }
    GetLinkedFilesByFileTypeList()->ApplyLinkedFiles(Items);
    // The libraries of the linked stores join this one (released links do not).
    for (const TLangsLinkedFileRec& rec : Items->GetLinkedFiles()) {
        if (rec.State == TLinkedFileState::Released || !rec.File) continue;
        IPtr<ILangsFileItems> items;
        rec.File->GetObject()->GetActiveItems(items);
        if (items && items != Items) Items->AddLinkedStoreLib(items);
    }
}

void TAcornFillFileItems::RecordLanguageRanges(const std::string& text) {
    std::vector<TLanguageSection> ranges;
    if (!ScanJsxRanges(ranges, text)) return;
    for (const TLanguageSection& r : ranges) {
        if (r.SchemeIndex < 0) continue;
        int32_t start = int32_t(std::max<int64_t>(r.StartOffset, 0));
        int32_t end = int32_t(std::min<int64_t>(r.EndOffset, int64_t(text.size()) - 1));
        if (end < start) continue;
        Items->AddLangRange(ValidLanguageKind(r.LanguageKind), start + SourceOffset, end + SourceOffset, r.SchemeIndex);
    }
}

bool TAcornFillFileItems::Fill(TLangsFillFileItemsRec& request) {
    const bool embedded = (request.Flags & ffLibraryFill) != 0;
    const uint8_t fileType = File ? File->GetFileType() : 0;
    if (!embedded && !IsJsTreeFileType(fileType)) return true;
    if (!Items) return false;

    // A whole file is read in place: Text stays as it is for the whole fill.
    std::string section;
    if (embedded) {
        int32_t size = int32_t(Text.size());
        int32_t start = std::clamp(request.Value1, 0, size);
        int32_t length = std::clamp(request.TextLength, 0, size - start);
        SourceOffset = start;
        section = Text.substr(size_t(start), size_t(length));
    } else {
        SourceOffset = 0;
    }
    const std::string& text = embedded ? section : Text;
    // The tree: the one the file model holds, else the one read ahead for this text, else the
    // parser's. A large text goes to the parser tool first, so that the tool works while the
    // standard definitions load and this thread scans the text for its language ranges and line
    // offsets.
    IPtr<IInterface> attached;
    if (File) File->GetAttachment(attached);
    IPtr<IJsonObject> held = QueryIntf<IJsonObject>(attached);
    GetJsParserIpcTool();
    auto parse = [this, &text, embedded] {
        if (embedded || !TakeJsTreeParsedAhead(FileName, text, Root)) GetJsTreeParser()(text, FileName, Root);
    };
    std::future<void> parsed;
    if (!held && text.size() >= kParseAsideSize) parsed = std::async(std::launch::async, parse);

    // The reference list starts with an empty entry.
    if (RefItems) AddUsageRec(*RefItems, nullptr, true, rkUsage);
    JQuerySwitch = 1;
    SelectLibrary(!embedded);
    if (!(request.Flags & ffDeferDefinitions)) LinkStandardDefinitions();
    if (Lib) Lib->InitFileItems(*ItemInfo);

    if (!CanContinue()) return false;
    // Only a plain script may still become a jQuery file: a plug-in, jQuery UI or core file keeps
    // the model its name chose, so that its "$" wrapper does not replace it.
    JQuerySwitch = IsPlainJsLib(Lib) ? 1 : 0;
    if (!embedded) TypeScriptFile = (fileType == 13 || fileType == 14) ? 1 : 0;

    if (held) Root = held;
    else if (!parsed.valid()) parse();
    if (!embedded && fileType != 13) RecordLanguageRanges(text);
    FOffsets.Build(text);
    SourceLength = int32_t(text.size());
    if (parsed.valid()) parsed.get();
    TJsonValue* rootNode = Root ? Root->GetJsonObject() : nullptr;
    if ((!rootNode || !JsArray(rootNode, "body")) && CanContinue()) {
        JsonParseObject("{\"body\":[]}", Root, false);
        rootNode = Root ? Root->GetJsonObject() : nullptr;
    }
    if (!rootNode || !JsArray(rootNode, "body")) return false;
    RootValue = IPtr<TJsonValue>(rootNode);

    RootShift = -request.Value3;
    if (auto* jsData = dynamic_cast<TCustomJsLibData*>(Items->GetLibData())) jsData->RootShift = RootShift;
    LibData = Items->GetLibData();
    if (!CanContinue()) return false;

    ReadDirectives();

    TASTScope root;
    auto rootProc = std::make_unique<TAcornProc>(Items);
    rootProc->Kind = pkFile;
    rootProc->Start = SourceOffset;
    rootProc->End = SourceOffset + int32_t(text.size());
    root.Proc = rootProc.get();
    root.Body = JsArray(rootNode, "body");
    WalkScope(root);
    if (Lib) Lib->FinishFill(*ItemInfo);
    bool result = CanContinue();
    Doc = TInlineDoc();
    CurrentScope = TASTScope();
    SavedScope = TASTScope();
    CurrentProc = nullptr;
    CurrentProcRef = nullptr;
    PendingScopes.clear();
    FPendingProcs.clear();
    return result;
}

}  // namespace orvik

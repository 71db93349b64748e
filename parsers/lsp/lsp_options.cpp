/*
 * Backs completion, declaration lookup and the symbol list with a language server. ConnectServer
 * creates the session and turns the server on; before that, completion and declaration lookup fall
 * back to TCommonOpts. Both turn the caret into a line and character of the session's document
 * text, ask the session, and copy the answer into the caller's records. The filler reaches the
 * same session through its options and turns the server's symbols into code items.
 */
#include "parsers/lsp/lsp_options.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/net/socket_transport.h"
#include "foundation/text/json.h"

#include <map>

namespace orvik {

namespace {

// Prefers the file set on the item info and falls back to the file of its items; null when neither
// is there.
IPtr<ILangsFile> FileOf(TLangsItemInfo& itemInfo) {
    if (itemInfo.File) return itemInfo.File;
    return itemInfo.FileItems ? itemInfo.FileItems->GetFile() : nullptr;
}

// The item kind of a completion item kind of the protocol.
uint8_t CompletionKindToItemKind(int64_t kind) {
    // Several protocol kinds fold into one item kind: 7, 8 and 22 all give ikClass. A number not
    // listed, such as 6, gives ikVar.
    switch (kind) {
        case 2: return ikMethod;
        case 3: case 4: return ikFunction;
        case 5: case 10: return ikProperty;
        case 7: case 8: case 13: case 22: case 25: return ikClass;
        case 9: return ikModule;
        case 14: return ikKeyword;
        case 20: case 21: return ikConst;
        case 23: return ikEvent;
        default: return ikVar;
    }
}

std::string TextOrValue(const IPtr<IJsonObject>& obj, const char* name) {
    IPtr<IJSONData> data;
    // A missing member gives an empty text, so completion items without documentation still get
    // listed.
    if (!obj->TryGetMember(name, data) || !data) return std::string();
    std::string text;
    LspHoverText(data, text);
    return text;
}

}  // namespace

TLangServerOpts::TLangServerOpts() = default;
// Ended explicitly while the rest of the object is still whole, because the session's callbacks
// hold this pointer.
TLangServerOpts::~TLangServerOpts() { Session.reset(); }

std::unique_ptr<TCustomTransportClient> TLangServerOpts::CreateTransport(const std::string& host, uint16_t port,
                                                                         bool framing) {
    return std::make_unique<TSocketTransportClient>(port, host, framing);
}

bool TLangServerOpts::GetServerCommandLine(std::string& exe, std::string& params, std::string&, uint16_t&) {
    // Names no server: exe and params are cleared, while host and port stay as the caller set
    // them.
    exe.clear();
    params.clear();
    return false;
}

void TLangServerOpts::ConnectServer(const TFileTypeSet& fileTypes) {
    // The session asks this object for its transport and command line through these callbacks, so
    // it must not outlive the object.
    Session = std::make_unique<TLangServerSession>(
        [this](const std::string& host, uint16_t port, bool framing) { return CreateTransport(host, port, framing); },
        [this](std::string& exe, std::string& params, std::string& host, uint16_t& port) {
            return GetServerCommandLine(exe, params, host, port);
        },
        fileTypes);
    UseServer = true;
}

void TLangServerOpts::FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    if (!UseServer) {
        TCommonOpts::FillCompletionList(itemInfo, request);
        return;
    }
    IPtr<ILangsFile> file = FileOf(itemInfo);
    if (!Session || !file) return;
    const std::string text = TLangServerSession::DocumentText(file);
    int32_t line, character;
    // The caret offset only makes sense against the text the server knows, hence the session's
    // document text and not another copy.
    LspPositionOf(text, itemInfo.CaretPos, line, character);
    IPtr<IJSONData> answer;
    if (!Session->LspCompletion(file, line, character, answer)) return;
    IPtr<IJsonArray> items;
    IPtr<IJsonObject> list;
    // The answer may be a bare array or an object that holds the array in "items"; any other shape
    // leaves the list untouched.
    if (!answer->TryGetArray(items) && answer->TryGetObject(list) && list) list->TryGetMemberArray("items", items);
    if (!items) return;
    for (int i = 0; i < items->Count(); ++i) {
        IPtr<IJsonObject> item;
        if (!items->TryGetObject(i, item) || !item) continue;
        std::string label;
        if (!item->TryGetMemberString("label", label) || label.empty()) continue;
        std::string detail, kindName;
        item->TryGetMemberString("detail", detail);
        // An item without a kind is read as 6, which maps to ikVar.
        GetItemKindName(CompletionKindToItemKind(item->ReadInteger("kind", 6)), kindName);
        request.List().Add(FormatCompletionItemExProc(kindName, label, detail, TextOrValue(item, "documentation")));
        // List and InsertList run in parallel, one entry each per item. Items are skipped before
        // either is touched; adding to just one would shift the insert texts against the shown
        // lines.
        request.InsertList.push_back(label);
    }
}

bool TLangServerOpts::FindDeclaration(TLangsItemInfo& itemInfo) {
    if (!UseServer) return TCommonOpts::FindDeclaration(itemInfo);
    IPtr<ILangsFile> file = FileOf(itemInfo);
    if (!Session || !file) return false;
    const std::string text = TLangServerSession::DocumentText(file);
    int32_t line, character;
    LspPositionOf(text, itemInfo.CaretPos, line, character);
    bool found = false;
    TLspLocationArray locations;
    if (Session->LspDefinition(file, line, character, locations)) {
        // Only the first location is used, even if the server names several.
        const TLspLocation& loc = locations.front();
        itemInfo.DeclFile = loc.FileName;
        itemInfo.DeclPos = loc.Range.StartPos;
        itemInfo.DeclItem = -1;
        found = true;
    }
    // Asked for even when no definition came back: a description alone also counts as found, and
    // then the Decl fields stay as they were.
    IPtr<IJSONData> contents;
    std::string description;
    if (Session->LspHover(file, line, character, contents) && LspHoverText(contents, description) &&
        !description.empty()) {
        itemInfo.HintDescription = description;
        found = true;
    }
    return found;
}

// ---- the symbol filler ----

int ClampSymbolKind(int64_t kind) { return kind < 0 || kind > 26 ? 0 : int(kind); }

// The table is indexed by the protocol's symbol kind, 0 to 26, and the clamp keeps the index
// inside it: 5 gives 30, while -1 and 27 both fall to entry 0. A new entry needs the array size
// and the clamp's limit changed together.
uint8_t SymbolKindToItemKind(int kind) {
    static const uint8_t table[27] = {0,  211, 210, 200, 212, 30, 9,  10, 34, 11, 36, 30, 11, 14,
                                      12, 4,   2,   3,   6,   5,  31, 35, 37, 38, 39, 40, 30};
    return table[ClampSymbolKind(kind)];
}

bool TLangServerFillFileItems::Fill(TLangsFillFileItemsRec&) {
    auto* opts = dynamic_cast<TLangServerOpts*>(Options);
    // No session, a failed one or a server that does not start still returns true, with no items
    // added.
    if (!opts || !opts->Session || opts->Session->Failed() || !opts->Session->LspEnsureStarted()) return true;
    IPtr<IJsonArray> symbols;
    if (!opts->Session->LspDocumentSymbol(File, symbols) || !symbols || symbols->Count() == 0) return true;
    // The first element decides the shape for the whole answer: with a "selectionRange" it is read
    // as a nested tree, otherwise as a flat list.
    IPtr<IJsonObject> first;
    if (symbols->TryGetObject(0, first) && first && first->Exists("selectionRange"))
        LspFillFromDocumentSymbols(symbols, -1);
    else
        LspFillFromSymbolInformation(symbols);
    return true;
}

void TLangServerFillFileItems::LspFillFromSymbolInformation(const IPtr<IJsonArray>& symbols) {
    // The flat list names its containers by text only, so a parent must come before its members.
    // If A is added as item 0, a later f with container A gets parent 0; an unknown container
    // leaves -1. When a name repeats, the latest symbol wins.
    std::map<std::string, int32_t> names;  // the latest symbol of each name
    for (int i = 0; i < symbols->Count(); ++i) {
        IPtr<IJsonObject> element;
        if (!symbols->TryGetObject(i, element) || !element) continue;
        std::string name;
        if (!element->TryGetMemberString("name", name)) continue;
        int32_t parent = -1;
        std::string container;
        if (element->TryGetMemberString("containerName", container)) {
            auto it = names.find(container);
            if (it != names.end()) parent = it->second;
        }
        const uint8_t kind = SymbolKindToItemKind(ClampSymbolKind(element->ReadInteger("kind", 0)));
        const int32_t index = Items->AddItem(name, parent, Options, kind, 0);
        names[name] = index;
        TLangsVarInfRec* rec = Items->GetItem(index);
        bool deprecated = false;
        // This bit marks the item as deprecated; the nested form sets the same one.
        if (element->TryGetMemberBoolean("deprecated", deprecated) && deprecated) rec->Flags |= 0x40000000;
        TLspLocation loc;
        // Without a readable location the item still stays in the list, with the positions AddItem
        // gave it.
        if (LspReadLocation(element, Text, loc, "location")) {
            rec->StartPos = loc.Range.StartPos;
            rec->EndPos = loc.Range.EndPos;
        }
    }
}

void TLangServerFillFileItems::LspFillFromDocumentSymbols(const IPtr<IJsonArray>& symbols, int32_t parent) {
    for (int i = 0; i < symbols->Count(); ++i) {
        IPtr<IJsonObject> element;
        if (!symbols->TryGetObject(i, element) || !element) continue;
        std::string name;
        // An element without a name is skipped together with its children, as they would have no
        // parent item.
        if (!element->TryGetMemberString("name", name)) continue;
        const uint8_t kind = SymbolKindToItemKind(ClampSymbolKind(element->ReadInteger("kind", 0)));
        const int32_t index = Items->AddItem(name, parent, Options, kind, 0);
        TLangsVarInfRec* rec = Items->GetItem(index);
        bool deprecated = false;
        if (element->TryGetMemberBoolean("deprecated", deprecated) && deprecated) rec->Flags |= 0x40000000;
        IPtr<IJsonObject> range;
        TLspRange r;
        // The selection range wins and the full range serves only when it is missing. If the one
        // chosen cannot be read, the other is not tried.
        if ((element->TryGetMemberObject("selectionRange", range) || element->TryGetMemberObject("range", range)) &&
            LspReadRange(range, Text, r)) {
            rec->StartPos = r.StartPos;
            rec->EndPos = r.EndPos;
        }
        IPtr<IJsonArray> children;
        // The new item's index becomes the children's parent, so a parent is added before its
        // children. All use of rec comes before this call, which adds more items to the same list.
        if (element->TryGetMemberArray("children", children) && children) LspFillFromDocumentSymbols(children, index);
    }
}

}  // namespace orvik

/*
 * Takes the user from the word at the caret to its definition, in the editor or in the code
 * explorer's tree. GotoDefinition works from a filled TLangsItemInfo: HTML goes by the token under
 * the caret, a code reference by the file it names, anything else by DeclPos and DeclFile. Imports
 * and aliases lead on from their own definition through a further lookup. GotoDefinitionTree may
 * open the other file first and then waits for the explorer's rebuild event, keeping the node to
 * select in shared variables. InstallGotoDefinition connects the editor commands to the text frame
 * hooks.
 */
#include "documents/gui/services/goto_definition.h"
#include "foundation/core/caught.h"

#include <QTimer>

#include <Qsci/qsciscintillabase.h>

#include "codemodel/caret/reference_lookups.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/gui/services/navigation_site.h"
#include "documents/hooks/code_explorer.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "parsers/markup/tag_search.h"

namespace orvik {

namespace {

using Sci = QsciScintillaBase;

constexpr uint32_t kImportFlag = 0x2000;
constexpr uint8_t kLangHtml = 1;
constexpr uint8_t kLangCss = 4;

// Between GotoDefinitionTree and the explorer's answer: the node to select.
int32_t gTreeItemId = -1;
uint8_t gTreeLangKind = 0;
int gTreeEvent = 0;
// With "select" it names the handler, so SelectInExplorer must unregister with the same pair that
// GotoDefinitionTree registered.
const char* const kTreeTag = "goto definition tree";

// The colon and the dot count, so "xlink:href" is one name. The cast matters because isalnum is
// undefined for negative char values.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

const TLangsVarInfRec* CurrentItem(TLangsItemInfo& context) {
    if (!context.FileItems || context.DeclItem < 0 || context.DeclItem >= context.FileItems->Count()) return nullptr;
    return context.FileItems->GetItem(context.DeclItem);
}

bool DefinitionInOtherFile(TLangsItemInfo& context, const std::string& current) {
    return !context.DeclFile.empty() && !IsSameFileName(context.DeclFile, current);
}

// A jump from the word start in the current file; offsets 0-based.
void JumpFromWord(TLangsItemInfo& context, const std::string& current, int32_t target, const std::string& file) {
    // Both positions go up by one for the jump: a target of 41 is passed as 42. An empty file
    // stands for the current one.
    JumpFromFileLineTo(context.ContextPos + 1, target + 1, current, file.empty() ? current : file, true);
}

// A reference resolved against the page's folder, else the active project's folder; empty when
// neither has the file.
std::string ResolveReferencedPath(std::string ref, const std::string& current) {
    // A root path is tried relative to each folder: "/js/app.js" becomes "js/app.js", looked for
    // from the page's folder and then from the project's. A lone "/" leaves nothing and gives an
    // empty result.
    if (!ref.empty() && ref[0] == '/') ref.erase(0, 1);
    if (ref.empty()) return std::string();
    std::string path = UrlToFilePath(ResolvePathOrUrl(ref, GetFilePath(current)));
    if (CheckFileExists(path)) return path;
    if (std::shared_ptr<TProjectBase> project = GetActiveProject()) {
        path = UrlToFilePath(ResolvePathOrUrl(ref, GetFilePath(project->GetFileName())));
        if (CheckFileExists(path)) return path;
    }
    return std::string();
}

// The file a code reference names: a "types" reference's declaration file, else the module or
// file the reference resolves to (the page's folder, then the project's); empty when none exists.
std::string ReferencedFile(TLangsItemInfo& context, const std::string& current) {
    TCustomLangLibData* data = context.FileItems ? context.FileItems->GetLibData() : nullptr;
    std::string path;
    // A "types" reference ends here either way; it does not fall back to a path lookup.
    if (context.Flags & lifTypesReference) {
        if (!data || !data->FindTypeDeclaration(context.DirectiveText, path, false)) return std::string();
        return CheckFileExists(path) ? path : std::string();
    }
    if (data) {
        path = UrlToFilePath(ResolveReferencedFile(context, GetFileDir(current)));
        if (CheckFileExists(path)) return path;
    }
    return ResolveReferencedPath(context.DirectiveText, current);
}

// Tries the token under the caret first: a tag name goes to its partner tag, a non-empty attribute
// value to the file it names. Both return even when nothing is found, so only other places use the
// context's DeclPos.
void GotoHtmlDefinition(TfmeChild& frame, TLangsItemInfo& context) {
    TSourceEditor& ed = *frame.Editor();
    const std::string text = ed.GetText();
    const std::string current = frame.GetFileName();
    const THtmlCaretToken token = ScanHtmlToken(text, size_t(ed.Sci(Sci::SCI_GETCURRENTPOS)));
    if (token.Kind == THtmlCaretToken::tkTagName) {
        size_t start = 0, end = 0;
        const bool found = token.Closing ? FindOpeningTag(start, end, token.TagName, text, token.TokenStart)
                                         : FindClosingTag(start, end, token.TagName, text, token.TokenEnd);
        if (found) ed.Sci(Sci::SCI_GOTOPOS, (unsigned long)(start + 1));
        return;
    }
    if (token.Kind == THtmlCaretToken::tkAttrValue && !token.AttrValue.empty()) {
        std::string ref = token.AttrValue;
        // RequireJS lets data-main leave out the extension, so "js/main" is looked for as
        // "js/main.js".
        if (SameText(token.AttrName, "data-main")) ref = EnsureFileExt(ref, ".js", true);
        const std::string path = ResolveReferencedPath(ref, current);
        if (!path.empty()) JumpFromWord(context, current, 0, path);
        return;
    }
    if (context.DeclPos >= 0) JumpFromWord(context, current, context.DeclPos, context.DeclFile);
}

// The located item of the context after a lookup: its record and the file it lies in.
bool LocatedPlace(TLangsItemInfo& context, int32_t& pos, std::string& file) {
    TLangsLocateRec* located = context.CurLocate;
    if (!located || !located->Rec || !located->Items) return false;
    IPtr<ILangsFile> model = located->Items->GetFile();
    if (!model) return false;
    pos = located->Rec->StartPos;
    file = model->GetFileName();
    return true;
}

// An imported name: a member of an imported class is looked up in that class's definition,
// anything else by its qualified name from the next file in scope.
void GotoImported(TLangsItemInfo& context, const TLangsVarInfRec& item) {
    if (!context.FileItems || item.ParentIndex >= context.FileItems->Count()) return;
    const TLangsVarInfRec* parent = context.FileItems->GetItem(item.ParentIndex);
    bool found;
    if (parent && parent->Kind == ikClass) {
        found = FindDefinitionInFiles(parent->Alias().ClassName, context, 0, 0, -1, nullptr, false) &&
                LocateName(context, item.Name, false);
    } else {
        std::string name;
        GetItemQualifiedName(item, context.FileItems.get(), false, name);
        found = ResolveExpression(name, context, 1, -2, -1, nullptr, 0);
    }
    int32_t pos = 0;
    std::string file;
    if (found && LocatedPlace(context, pos, file)) JumpToFileLine(pos + 1, file, true);
}

// An alias: what it stands for; a class's member stands for the class itself.
void GotoAliased(TLangsItemInfo& context, const TLangsVarInfRec& item, const std::string& current) {
    int32_t index = -1;
    IPtr<ILangsFileItems> items;
    if (!ResolveItemElsewhere(&item, context, 0, index, items) || !items || index < 0 || index >= items->Count())
        return;
    const TLangsVarInfRec* target = items->GetItem(index);
    // One step up only: a class record at index 7 with ParentIndex 3 gives way to item 3, whose
    // StartPos is then the target.
    if (target->Kind == ikClass && target->ParentIndex >= 0 && target->ParentIndex < items->Count())
        target = items->GetItem(target->ParentIndex);
    IPtr<ILangsFile> model = items->GetFile();
    if (!model || !CheckFileExists(model->GetFileName())) return;
    JumpFromWord(context, current, target->StartPos, model->GetFileName());
}

// Runs as the handler of the tree event, or directly from GotoDefinitionTree when no file was
// opened. The event's data is a number carried in a pointer, and values other than the finished
// one are ignored. Once finished, it unregisters before looking for the explorer, so a later
// rebuild does not select the old node again.
void SelectInExplorer(void* data, bool&, int&) {
    if (intptr_t(data) != kExplorerRebuildFinished) return;
    UnregisterAppEvent(gTreeEvent, AppEventProc(kTreeTag, "select", nullptr));
    ICodeExplorer* explorer = CodeExplorer();
    if (!explorer) return;
    if (gTreeLangKind == kLangHtml || gTreeLangKind == kLangCss) explorer->SelectMarkup(gTreeItemId);
    else explorer->SelectItem(gTreeItemId);
}

}  // namespace

// Walks back from the caret to the "<" of its tag, then reads forward through the name and the
// attributes. Take a tag named a with href="x.js", its "<" at 0 and the caret at 10: the value
// spans 9 to 13, so the result is tkAttrValue with "x.js", TokenStart 9 and TokenEnd 13. Outside a
// tag, or on an attribute's name, Kind stays at its default.
THtmlCaretToken ScanHtmlToken(std::string_view text, size_t caret) {
    THtmlCaretToken token;
    caret = std::min(caret, text.size());
    // The tag around the caret: the nearest "<" before it with no ">" between.
    size_t lt = caret;
    while (lt > 0) {
        const char c = text[lt - 1];
        if (c == '>') return token;
        if (c == '<') break;
        --lt;
    }
    if (lt == 0) return token;
    size_t p = lt;  // after "<"
    if (p < text.size() && text[p] == '/') {
        token.Closing = true;
        ++p;
    }
    size_t nameEnd = p;
    while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
    if (nameEnd == p) return token;
    // Both ends count, so a caret right behind the last letter is still on the name.
    if (caret >= p && caret <= nameEnd) {
        token.Kind = THtmlCaretToken::tkTagName;
        token.TagName = std::string(text.substr(p, nameEnd - p));
        token.TokenStart = lt - 1;
        token.TokenEnd = nameEnd;
        return token;
    }
    // Attributes up to the caret: name = "value" | 'value' | value.
    size_t q = nameEnd;
    while (q < text.size() && q < caret) {
        while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
        const size_t attrStart = q;
        while (q < text.size() && IsNameChar(text[q])) ++q;
        // No name here, as at ">" or "/", ends the scan; this also keeps the loop from standing
        // still.
        if (q == attrStart) return token;
        const std::string name(text.substr(attrStart, q - attrStart));
        size_t r = q;
        while (r < text.size() && std::isspace(static_cast<unsigned char>(text[r]))) ++r;
        if (r >= text.size() || text[r] != '=') {
            q = r;
            continue;
        }
        ++r;
        while (r < text.size() && std::isspace(static_cast<unsigned char>(text[r]))) ++r;
        size_t valueStart = r, valueEnd;
        if (r < text.size() && (text[r] == '"' || text[r] == '\'')) {
            const char quote = text[r];
            valueStart = r + 1;
            valueEnd = text.find(quote, valueStart);
            // An unclosed quote makes the value run to the end of the text; the min below keeps q
            // inside it.
            if (valueEnd == std::string_view::npos) valueEnd = text.size();
            q = std::min(valueEnd + 1, text.size());
        } else {
            valueEnd = r;
            while (valueEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[valueEnd])) &&
                   text[valueEnd] != '>')
                ++valueEnd;
            q = valueEnd;
        }
        if (caret >= valueStart && caret <= valueEnd) {
            token.Kind = THtmlCaretToken::tkAttrValue;
            token.TagName = std::string(text.substr(p, nameEnd - p));
            token.AttrName = name;
            token.AttrValue = std::string(text.substr(valueStart, valueEnd - valueStart));
            token.TokenStart = valueStart;
            token.TokenEnd = valueEnd;
            return token;
        }
    }
    return token;
}

// A reference text is enough for a yes, even before its file is looked for. A failure is logged
// and counts as no.
bool CanGotoDefinition(TLangsItemInfo& context) {
    try {
        if (!context.DirectiveText.empty()) return true;
        if (context.DeclPos < 0) return false;
        TfmeChild* frame = ActiveTextFrame();
        const std::string current = frame ? frame->GetFileName() : std::string();
        // Equal positions in the same file mean the caret is on the definition itself: DeclPos 120
        // with ContextPos 340 says yes at once, while 120 with 120 needs an alias or an import.
        if (context.DeclPos != context.ContextPos || DefinitionInOtherFile(context, current)) return true;
        const TLangsVarInfRec* item = CurrentItem(context);
        return item && (item->Kind == ikAlias || (item->Flags & kImportFlag));
    } catch (...) {
        LogCaught("Looking for a definition to go to");
        return false;
    }
}

void GotoDefinition(TLangsItemInfo& context) {
    TfmeChild* frame = ActiveTextFrame();
    if (!frame) return;
    // The shared completion context may describe an earlier caret place, so the frame prepares it
    // anew; another context is used as the caller passed it.
    if (&context == &CompletionItemInfo()) frame->PrepareItemInfo(context, true);
    const std::string current = frame->GetFileName();
    if (context.LangKind == kLangHtml) {
        GotoHtmlDefinition(*frame, context);
        return;
    }
    if (!context.DirectiveText.empty()) {
        const std::string path = ReferencedFile(context, current);
        if (path.empty()) return;
        // A DeclPos of -1 becomes 0, so a file that refers to itself without a position jumps to
        // its start.
        if (IsSameFileName(path, current)) JumpFromWord(context, current, std::max(context.DeclPos, 0), current);
        else JumpFromWord(context, current, 0, path);
        return;
    }
    if (context.DeclPos < 0) return;
    if (context.DeclPos == context.ContextPos && !DefinitionInOtherFile(context, current)) {
        // On the definition itself: only an alias or an import leads on, to what it names.
        const TLangsVarInfRec* item = CurrentItem(context);
        if (!item) return;
        // An item that is both goes the import's way; an import without a parent item is still
        // tried as an alias.
        if ((item->Flags & kImportFlag) && item->ParentIndex >= 0) GotoImported(context, *item);
        else if (item->Kind == ikAlias) GotoAliased(context, *item, current);
        return;
    }
    JumpFromWord(context, current, context.DeclPos, context.DeclFile);
}

void GotoDefinitionTree(TLangsItemInfo& context) {
    // A stopped timer also turns away a call made while another one is still at work here, since
    // that one stopped it.
    if (!frmCommonChild || !frmCommonChild->CheckTimer || !frmCommonChild->CheckTimer->isActive()) return;
    QTimer* timer = frmCommonChild->CheckTimer;
    timer->stop();
    // Starts the timer again on every way out, including when the other file could not be opened.
    struct TRestart {
        QTimer* Timer;
        ~TRestart() { Timer->start(); }
    } restart{timer};
    TfmeChild* frame = ActiveTextFrame();
    if (!frame) return;
    if (&context == &CompletionItemInfo()) frame->PrepareItemInfo(context, true);
    gTreeItemId = context.DeclItem;
    gTreeLangKind = context.LangKind;
    ICodeExplorer* explorer = CodeExplorer();
    const std::string current = frame->GetFileName();
    bool opened = false;
    if (DefinitionInOtherFile(context, current)) {
        // Read before OpenFile, which can change the active frame; it becomes the starting point
        // of the recorded jump.
        const int32_t origin = int32_t(frame->Editor()->Sci(Sci::SCI_GETCURRENTPOS));
        TNavigationSite& site = NavigationSite();
        if (!site.OpenFile || !site.OpenFile(context.DeclFile)) return;
        opened = true;
        if (explorer) {
            gTreeEvent = explorer->TreeRebuiltEventId();
            // Registered before CheckDefinitions below, so a rebuild that follows the check is not
            // missed.
            RegisterAppEvent(gTreeEvent, AppEventProc(kTreeTag, "select", &SelectInExplorer));
        }
        int32_t caret = 0;
        if (site.FrameCaret) site.FrameCaret(context.DeclFile, caret);
        JumpFromFileLineTo(origin + 1, caret + 1, current, context.DeclFile, true);
        CheckDefinitions(false);
    }
    if (explorer) explorer->MakeVisible();
    if (!opened) {
        // No file was opened, so there is no rebuild to wait for, and the handler is called
        // directly with the finished value.
        bool stop = false;
        int result = 0;
        SelectInExplorer(reinterpret_cast<void*>(kExplorerRebuildFinished), stop, result);
    }
}

// GotoDefinitionTree opens files through the navigation site, so that is installed along with the
// hooks.
void InstallGotoDefinition() {
    InstallNavigationSite();
    TTextFrameHooks& hooks = TextFrameHooks();
    hooks.CanGotoDefinition = [](TLangsItemInfo& context) { return CanGotoDefinition(context); };
    hooks.GotoDefinition = [](TLangsItemInfo& context) { GotoDefinition(context); };
}

}  // namespace orvik

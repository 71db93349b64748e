// The options of the script languages.
#include "codemodel/scriptlangs/script_lang_opts.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/js_statement.h"
#include "codemodel/scriptlangs/command_help.h"
#include "codemodel/scriptlangs/help_index_map.h"
#include "codemodel/scriptlangs/script_fill_procs.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/vbscript/vbs_library.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"

#include <mutex>

namespace orvik {

namespace {
// Gives each script language its fixed settings and chooses its keyword file, caret-statement
// reader and filler. The JavaScript filler class and the VBScript procedures arrive by
// registration and sit in the statics here under ClassesLock; until then the inherited behaviour
// serves. INI, batch and shell options attach their own fill procedures to a plain filler. Batch
// options also treat items of the built-in command file as commands, with descriptions and help
// topics of their own.
std::mutex ClassesLock;
TFileItemsFillerClass RegisteredJsFiller;
// Changes only when TJsOpts creates a filler, so after a new registration it keeps the former
// class until the next creation.
TFileItemsFillerClass LastJsFiller;
TVbsFillProc VbsFillProc;
TVbsCaretStatementProc VbsCaretStatement = nullptr;
}  // namespace

void RegisterJsFillerClass(TFileItemsFillerClass fillerClass) {
    std::lock_guard lock(ClassesLock);
    RegisteredJsFiller = std::move(fillerClass);
}

TFileItemsFillerClass GetRegisteredJsFillerClass() {
    std::lock_guard lock(ClassesLock);
    // Returns a copy, so the caller can run it without holding the lock.
    return RegisteredJsFiller;
}

TFileItemsFillerClass GetJsFillerClass() {
    std::lock_guard lock(ClassesLock);
    return LastJsFiller;
}

void RegisterVbsProcs(TVbsFillProc fillProc, TVbsCaretStatementProc caretStatement) {
    std::lock_guard lock(ClassesLock);
    VbsFillProc = std::move(fillProc);
    VbsCaretStatement = caretStatement;
}

std::string ScriptKeywordFileName(const std::string& base) {
    // With the indexed help, "JsKeys" becomes "JsKeys1.txt", otherwise "JsKeys.txt". The map is
    // asked on each call, so a changed entry shows at the next one.
    return GetDataFolder() + base + (IsScriptHelpIndexed() ? "1.txt" : ".txt");
}

// ---- TJsOpts ----

TJsOpts::TJsOpts() {
    Lib = GetSharedJsLib();
    LangKind = 6;
    DefaultExt = ".js";
    CaseSensitive = true;
    CallsWithoutParentheses = false;
    HelpFile = "script56";
    QuoteChars = "\"''";
    Delimiters = std::string(JsLangDelimiters);
}

void TJsOpts::GetKeywordsFileName(std::string& fileName) { fileName = ScriptKeywordFileName("JsKeys"); }

bool TJsOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                    std::unique_ptr<TLangsFillFileItems>& filler) {
    TFileItemsFillerClass cls = GetRegisteredJsFillerClass();
    // On this path LastJsFiller stays as it was, since no registered class made the filler.
    if (!cls) return TCommonOpts::CreateFileItemsFiller(request, filler);
    // Runs outside the lock: a filler constructor that asks for the registered class would
    // otherwise block on ClassesLock.
    filler = cls(request);
    {
        std::lock_guard lock(ClassesLock);
        LastJsFiller = cls;
    }
    return true;
}

bool TJsOpts::PrepareLine(TLangsItemInfo& itemInfo) { return GetJsCaretStatement(itemInfo); }

// ---- TVbsOpts ----

TVbsOpts::TVbsOpts() {
    Lib = GetLangsLibList()->GetLib<TVbsLib>();
    LangKind = 5;
    DefaultExt = ".vbs";
    CaseSensitive = false;
    CallsWithoutParentheses = true;
    ResolverFlag = true;
    HelpFile = "script56";
}

void TVbsOpts::GetKeywordsFileName(std::string& fileName) { fileName = ScriptKeywordFileName("VbsKeys"); }

bool TVbsOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                     std::unique_ptr<TLangsFillFileItems>& filler) {
    // The inherited result is dropped on purpose; success is judged by whether a filler exists.
    TCommonOpts::CreateFileItemsFiller(request, filler);
    std::lock_guard lock(ClassesLock);
    // The procedure is copied into the filler, so a later registration affects only fillers made
    // after it. With none registered, the filler keeps what the base gave it.
    if (filler && VbsFillProc) filler->OnFillProc = VbsFillProc;
    return bool(filler);
}

bool TVbsOpts::PrepareLine(TLangsItemInfo& itemInfo) {
    TVbsCaretStatementProc proc;
    {
        std::lock_guard lock(ClassesLock);
        // Copied under the lock and called after its release, so reading a statement neither
        // blocks other threads here nor locks twice.
        proc = VbsCaretStatement;
    }
    return proc ? proc(itemInfo) : TCommonOpts::PrepareLine(itemInfo);
}

// ---- TCppOpts ----

TCppOpts::TCppOpts() {
    LangKind = 13;
    DefaultExt = ".cpp";
    CaseSensitive = false;
}

bool TCppOpts::PrepareLine(TLangsItemInfo& itemInfo) { return GetJsCaretStatement(itemInfo); }

// ---- TIniOpts ----

TIniOpts::TIniOpts() {
    LangKind = 11;
    DefaultExt = ".ini";
    CaseSensitive = false;
}

bool TIniOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                     std::unique_ptr<TLangsFillFileItems>& filler) {
    filler = std::make_unique<TLangsFillFileItems>(request);
    // Needs no options bound to it, unlike the batch and shell procedures, because it reads them
    // from the filler.
    filler->OnFillProc = FillIniSections;
    return true;
}

bool TIniOpts::PrepareLine(TLangsItemInfo& itemInfo) {
    std::string text = itemInfo.FileItems ? itemInfo.FileItems->GetSourceText() : std::string();
    // Clamps the caret into the text: a negative position becomes 0, one past the end becomes the
    // end.
    size_t pos = std::min(size_t(std::max(itemInfo.CaretPos, 0)), text.size());
    size_t begin = pos;
    while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
    // The search starts at the caret, so a caret on a line break ends the line there. In
    // "a=1\nb=2" with the caret at 5, begin is 4, no break follows, and the line is "b=2".
    size_t end = text.find_first_of("\r\n", pos);
    itemInfo.LineText = text.substr(begin, (end == std::string::npos ? text.size() : end) - begin);
    return true;
}

// ---- TBatOpts ----

TBatOpts::TBatOpts() : CommandFileName(BatchCommandFileName) {
    LangKind = 12;
    DefaultExt = ".cmd";
    CaseSensitive = false;
}

void TBatOpts::SetUppercaseKeys(bool value) {
    // An unchanged value returns early, which spares the walk over the cached command items.
    if (value == UppercaseKeys) return;
    TCommonOpts::SetUppercaseKeys(value);
    TLangsFilesList* cache = GetLangsFilesList();
    IPtr<ILangsFileItems> items;
    // If the command file is not found, only the inherited step takes effect.
    if (!cache || !cache->FindFileItems(CommandFileName, items) || !items) return;
    // The names are rewritten in place in records that the cache shares, so the code model lock is
    // held for the whole loop.
    std::lock_guard lock(CodeModelLock());
    for (int32_t i = 0, n = items->Count(); i < n; ++i)
        if (TLangsVarInfRec* rec = items->GetItem(i)) rec->Name = value ? UpperCaseUTF8(rec->Name) : LowerCaseUTF8(rec->Name);
}

void TBatOpts::GetItemCategories(std::string& text) {
    TCommonOpts::GetItemCategories(text);
    text += ",Label";
}

namespace {
// The character before the word at the caret.
char CharBeforeCaret(TLangsItemInfo& itemInfo) {
    // The column counts the characters before the caret: in "echo %" column 6 reads index 5, the
    // '%'. At column 0, or when the column does not fit the line text, the source text at the
    // caret position is used instead.
    if (itemInfo.CaretCol > 0 && size_t(itemInfo.CaretCol) <= itemInfo.LineText.size())
        return itemInfo.LineText[size_t(itemInfo.CaretCol) - 1];
    if (!itemInfo.FileItems || itemInfo.CaretPos <= 0) return '\0';
    std::string source = itemInfo.FileItems->GetSourceText();
    return size_t(itemInfo.CaretPos) <= source.size() ? source[size_t(itemInfo.CaretPos) - 1] : '\0';
}
}  // namespace

void TBatOpts::FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    // After '%' only variables make sense.
    if (CharBeforeCaret(itemInfo) == '%') request.ItemFilter = [](const TLangsVarInfRec& item) { return item.Kind == ikVar; };
    // The filter must already be in the request here, because this call fills the list.
    TCommonOpts::FillCompletionList(itemInfo, request);
    // The member-list flag: the list is complete as it stands.
    request.AllMembers = true;
    request.Handled = true;
}

bool TBatOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                     std::unique_ptr<TLangsFillFileItems>& filler) {
    filler = std::make_unique<TLangsFillFileItems>(request);
    // The procedure holds a bare pointer to these options, so they must outlive the filler.
    filler->OnFillProc = [this](TLangsFillFileItemsRec& r, TLangsFillFileItems* f) { return FillBatchItems(r, f, this); };
    return true;
}

// CurLocate must not be null. CommandFileName has to stay equal to BatchCommandFileName, the name
// FillBatchItems links, or commands are no longer recognised.
bool TBatOpts::IsCommandItem(TLangsItemInfo& itemInfo) {
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    return loc.Items && loc.ItemIndex >= 0 && loc.Items->GetFileName() == CommandFileName;
}

bool TBatOpts::FindDeclaration(TLangsItemInfo& itemInfo) {
    bool result = TCommonOpts::FindDeclaration(itemInfo);
    // Set whether or not the declaration was found.
    itemInfo.Flags |= lifBatchDeclaration;
    // A description from the inherited lookup wins; the help source is asked only for a command
    // that still has none.
    if (!itemInfo.HintDescription.empty() || !IsCommandItem(itemInfo)) return result;
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    TLangsVarInfRec* rec = loc.Items->GetItem(loc.ItemIndex);
    if (!rec) return result;
    std::string text;
    GetCommandHelpText(rec->Name, text);
    // When the help source has no text, the located type name stands in and is stored with the
    // item as well.
    if (text.empty()) text = loc.TypeName;
    itemInfo.HintDescription = text;
    // Kept with the item, so the help source is asked once per command.
    loc.Items->SetItemDescription(text, *rec);
    // The description does not alter the outcome: the inherited result is returned even when help
    // text was found.
    return result;
}

bool TBatOpts::IsKeywordAtCaret(TLangsItemInfo& itemInfo) { return IsCommandItem(itemInfo); }

void TBatOpts::GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) {
    topic.clear();
    // The help file is named even when the item is no command; the empty topic then tells the
    // caller there is nothing to show.
    helpFile = "shell";
    if (!IsCommandItem(itemInfo)) return;
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    if (TLangsVarInfRec* rec = loc.Items->GetItem(loc.ItemIndex)) WriteCommandHelpScript(rec->Name, true, topic);
}

// ---- TUnixShellOpts ----

TUnixShellOpts::TUnixShellOpts() {
    LangKind = 20;
    DefaultExt = ".sh";
    CaseSensitive = true;
}

void TUnixShellOpts::GetKeywordsFileName(std::string& fileName) { fileName = GetDataFolder() + "UnixShellKey.txt"; }

void TUnixShellOpts::FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    // The mode is set before the common fill so that it applies while the list is built.
    request.Mode = 2;
    TCommonOpts::FillCompletionList(itemInfo, request);
    // The member-list flag: the list is complete as it stands.
    request.AllMembers = true;
    request.Handled = true;
}

bool TUnixShellOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                           std::unique_ptr<TLangsFillFileItems>& filler) {
    filler = std::make_unique<TLangsFillFileItems>(request);
    // As with batch files, the filler borrows these options and must not outlive them.
    filler->OnFillProc = [this](TLangsFillFileItemsRec& r, TLangsFillFileItems* f) { return FillShellItems(r, f, this); };
    return true;
}

}  // namespace orvik

// Inserting a chosen completion entry by the rules of the language at the caret, and the second
// lists and editors that marker entries open.
#include <QApplication>

#include <algorithm>
#include <fstream>

#include "codemodel/caret/caret_entry_points.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/bracket_matcher.h"
#include "codemodel/scriptlangs/common_opts.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/active_document.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/services/completion_choice_rules.h"
#include "editor/completion/completion_item_text.h"
#include "editor/gui/carets/edit_cells.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "libmodels/gui/html_completion_insert.h"
#include "libmodels/markup/dm_html.h"
#include "platform/dbf/dbf_table.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

namespace {

// The language kind of the choice: the second list's, else the one at the caret, else the file's.
uint8_t ChoiceLanguageKind(TSourceEditor& editor) {
    // A second list opened for style values sets SecondListKind to 4, so its choice is handled as
    // kind 4 whatever language the caret stands in. Zero counts as undecided at each step and
    // passes the question on.
    uint8_t kind = CompletionRequest().SecondListKind;
    if (kind == 0) kind = LanguageKindAtCaret(&editor);
    if (kind == 0) kind = ActiveHighlighterKind();
    return kind;
}

// The first non-blank character at or after Pos on its line; a space when none.
char NextNonBlank(const std::string& text, size_t pos) {
    for (; pos < text.size() && text[pos] != '\n' && text[pos] != '\r'; ++pos)
        if (text[pos] != ' ' && text[pos] != '\t') return text[pos];
    return ' ';
}

}  // namespace

void TfrmCommonChild::FillSecondList(const std::vector<std::string>& entries, int object) {
    FPopup->Items->Clear();
    // The object slot holds a small number cast to a pointer, not an address. CompletionChosen
    // casts it back to read the entry's code, so it must not be dereferenced.
    for (const std::string& e : entries)
        FPopup->Items->AddObject(e, reinterpret_cast<TObject*>(static_cast<intptr_t>(object)));
    // With this flag the next choice puts quotes around the entry, and inside a string it replaces
    // the whole string instead of the word before the caret.
    CompletionRequest().QuotedValues = true;
}

// The outcome travels through handled and reopen; CompletionChosen ignores the returned bool. Both
// arrive as true and false, so a path that leaves them alone ends the choice, while a path that
// fills a new list flips both to have the popup open again.
bool TfrmCommonChild::ChooseMarker(const std::string& description, bool& handled, bool& reopen) {
    const TEntryMarker m = SplitEntryMarker(description);
    TLangsItemInfo& ii = CompletionItemInfo();
    TCodeCompletionRec& request = CompletionRequest();
    TdmHtml& dm = dmHtml();
    FillActiveItemInfo(ii, nullptr);
    if (m.Marker == "css_Classes" || m.Marker == "htm_IDs" || m.Marker == "htm_Tags" || m.Marker == "css_Props") {
        std::vector<std::string> entries;
        int object = 0;
        if (m.Marker == "css_Classes") {
            entries = ClassNamesOfSelectors(GetCssSelectorNames('.'), m.Param != "0");
            // The names come without the selectors' dots already.
            if (entries.empty()) {
                for (const std::string& n : GetCssSelectorNames('.')) entries.push_back(m.Param == "0" ? n : "." + n);
                // std::unique drops only neighbouring duplicates, so the sort has to come first:
                // b, a, b becomes a, b, b and then a, b.
                std::sort(entries.begin(), entries.end());
                entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
            }
        } else if (m.Marker == "htm_IDs") {
            TStringListUTF8 ids;
            ListItemNamesOfKind(ii.FileItems.get(), ids, 16, "#");
            for (int i = 0; i < ids.Count(); ++i) entries.push_back(ids.Get(i));
        } else if (m.Marker == "htm_Tags") {
            TStringListUTF8 tags;
            dm.ListTags(tags, true);
            for (int i = 0; i < tags.Count(); ++i) entries.push_back(tags.Get(i));
            object = htmlTagItemObject;
        } else {
            TStringListUTF8 props;
            dm.ListCssProperties(props);
            for (int i = 0; i < props.Count(); ++i) entries.push_back(props.Get(i));
            object = cssPropertyItemObject;
        }
        FillSecondList(entries, object);
        reopen = true;
        handled = false;
        return true;
    }
    if (StartsWith("css_PropVal_", m.Marker)) {
        // The prefix is 12 characters long, so "css_PropVal_color" yields "color".
        const std::string property = m.Marker.substr(12);
        FPopup->Items->Clear();
        // Stays 0 when the property isn't found, which leads to the list branch below and not to a
        // value editor.
        int kind = 0;
        std::string values, units;
        int64_t id = 0;
        if (dm.cdsProp().LocateName(property, true) && dm.cdsProp().GetInteger("Id", id))
            dm.GetCssPropertyValues(int(id), values, false, true, kind, units);
        dm.CompletionValue = property;
        if (kind < 1) {
            FPopup->Items->SetTextStr(values);
            request.QuotedValues = true;
            // Needed so that the choice from this list comes back through the kind 4 branch of
            // CompletionChosen.
            request.SecondListKind = 4;
            reopen = true;
            handled = false;
            return true;
        }
        std::string value = values;
        // A kind of 1 or more selects a value editor in place of a list. When the editor is
        // accepted, its value becomes the popup's item, already quoted, and nothing is written to
        // the document here.
        if (CallValueEditHandlers(kind, value, property, std::string())) {
            FPopup->SetItems("\"" + value + "\"");
        }
        return true;
    }
    if (m.Marker == "css_Json") {
        TSourceEditor* editor = ActiveEditor();
        if (!editor) return true;
        const std::string text = ii.FileItems ? ii.FileItems->GetSourceText() : editor->GetText();
        const size_t wordStart = size_t(std::max(0, ii.ContextPos));
        std::string block;
        int start = int(wordStart), end = int(wordStart);
        if (wordStart < text.size() && text[wordStart] == '{') {
            // The matching brace is included in the block. For x={a:1}; with wordStart 2 the brace
            // closes at 6, so the block is {a:1} and end is 7, one past it.
            const size_t close = FindMatchingBrace(text, wordStart);
            if (close != std::string::npos) {
                block = text.substr(wordStart, close + 1 - wordStart);
                end = int(close + 1);
            }
        }
        std::string value;
        if (CallValueEditHandlers(14, value, std::string(), block)) {
            FInsertion = TInsertion();
            FInsertion.Text = value;
            FInsertion.Start = start;
            // Without a block the range is empty, so the value is inserted at start and nothing is
            // replaced.
            FInsertion.End = block.empty() ? start : end;
            InsertCompletionText();
        }
        return true;
    }
    return true;
}

// Works through the special cases first, each with its own return: read-only text, marker entries,
// the ".." entry, synchronous editing, then kinds 1 and 4, which insert by their own routines.
// Only what remains reaches the general insertion, which fills FInsertion and ends in
// InsertCompletionText.
void TfrmCommonChild::CompletionChosen(const std::string& value, const std::string& keyChar, bool& handled,
                                       bool& reopen, Qt::KeyboardModifiers shift) {
    // 1.
    handled = true;
    reopen = false;
    TLangsItemInfo& ii = CompletionItemInfo();
    ii.SetWideScope(false);
    // InsertCompletionText leaves the record as it was, so it is cleared here; otherwise a
    // CaretBack or ReTrigger of the previous choice would act on this one.
    FInsertion = TInsertion();
    // Stays at -1 unless kind 6 finds a language range at the insertion start; any other value
    // switches off the name decoration and the statement end below.
    int rangeTag = -1;
    // 2.
    const char typed = !keyChar.empty() && (unsigned char)keyChar[0] < 128 ? keyChar[0] : '\0';
    // 3.
    SetMainStatusText(std::string());
    StoreTypeChoice();
    TSourceEditor* editor = ActiveEditor();
    // Done ahead of the returns below, so the editor gets its own hook back even when the document
    // is read-only or no language is found.
    RestoreCommandHook(editor);
    if (!editor) return;
    // 4.
    if (editor->isReadOnly()) {
        ShowMessageDlg("Document is ReadOnly", mtInformation, MsgDlgBtn(mbOK));
        return;
    }
    // 5.
    const uint8_t kind = ChoiceLanguageKind(*editor);
    if (kind == 0) return;
    // 6.
    Choosing = true;
    const int selected = FPopup->GetSelectedIndex();
    const int code = selected >= 0 && selected < FPopup->Items->Count()
                         ? int(reinterpret_cast<intptr_t>(FPopup->Items->GetObject(selected)))
                         : 0;
    const std::string& description = FPopup->LastDescription;
    TCodeCompletionRec& request = CompletionRequest();
    // 7.
    if (!description.empty() && code != 5) {
        // A description marks an entry that stands for an action, so its text is not inserted as
        // it is; entries with code 5 are exempt and go on as ordinary ones.
        ChooseMarker(description, handled, reopen);
        return;
    }
    // 8.
    if (StartsWith("..", value)) {
        FPopup->CloseList();
        const std::string file = IncludeTrailingPathDelimiter(GetVendorCommonFolder(true)) + "ActiveX.txt";
        // Opening in append mode creates the missing file, and the temporary stream closes it at
        // once, so the dialog has a file to open.
        if (!CheckFileExists(file)) std::ofstream(file, std::ios::app);
        if (ValueDialogHooks().EditTextFileDialog) ValueDialogHooks().EditTextFileDialog(file, "Program ID");
        return;
    }
    // 9.
    if (auto* synEdit = dynamic_cast<TqxSynEdit*>(editor); synEdit && synEdit->SyncroEdit().Active()) {
        // Hands the choice back to the caller; none of the insertion below runs while the
        // synchronous edit is active.
        handled = false;
        return;
    }
    // Plain.
    bool plain = request.NoDecoration;
    if (!plain && ii.CurLocate->Rec && (ii.CurLocate->Rec->Kind == 19 || ii.CurLocate->Rec->Kind == 30)) plain = true;
    // The key and the Alt state are asked only when neither the request nor the item's kind has
    // already settled on plain text.
    if (!plain) plain = SmartKeyPlain(FPopup->SmartKeyMode, typed, (shift & Qt::AltModifier) != 0);

    std::string text = value;
    if (kind == 1) {
        InsertHtmlCompletion(*editor, value, plain);
        CheckDefinitions(true);
        return;
    }
    if (kind == 4) {
        const bool inserted = InsertCssCompletion(text, *editor, plain, *FPopup->Items);
        if (!inserted) {
            // The entry needs a value first: the reopened list keeps kind 4, so the next choice
            // arrives in this same branch.
            request.SecondListKind = 4;
            reopen = true;
            handled = false;
            return;
        }
        // The data module's insertion has put the text in already, also after a second list.
        CheckDefinitions(true);
        return;
    }

    // General insertion. 1.
    FillActiveItemInfo(ii, nullptr);
    // The context is refreshed before use, since the target range and the decoration below rely on
    // ContextPos, InString and DefInfo.
    PrepareActiveItemInfo(ii, false);
    // The statement's nesting and keywords at the caret.
    RescanCaretContext(ii);
    // An entry of a code item names its item: the context locates that one; other entries are
    // looked up by their name.
    TCodeCompletionListData* data =
        selected >= 0 && selected < FPopup->Items->Count() ? FPopup->Items->ListData(selected) : nullptr;
    TLangsVarInfRec* entryRec = nullptr;
    if (data && data->Items && data->Index >= 0 && data->Items->TryGetItem(data->Index, entryRec) && entryRec) {
        DescribeEntry(selected, true);
        ii.CurLocate->Items = data->Items;
        ii.CurLocate->ItemIndex = data->Index;
        ii.CurLocate->Rec = entryRec;
        ii.CurLocate->TypeIndex = -1;
    } else {
        ii.ContextName = value;
        ii.DefInfo.Word = value;
        DescribeEntry(selected, false);
    }
    // 2.
    FInsertion.ChainStart = ChainStartPos() != 0 ? ChainStartPos() : ii.ContextPos;
    ChainStartPos() = 0;
    // 3.
    const std::string doc = editor->GetText();
    const int caret = editor->CaretPos();
    if (request.QuotedValues && ii.InString) {
        int start = caret, end = caret;
        auto ends = [](char c) { return c == '"' || c == '\'' || c == '\r' || c == '\n'; };
        while (start > 0 && !ends(doc[size_t(start - 1)])) --start;
        while (end < int(doc.size()) && !ends(doc[size_t(end)])) ++end;
        // Widens the range over both quotes, because new ones are added to the text below. In
        // a="foo" with the caret at 5 the scan gives 3 to 6, and the range becomes 2 to 7.
        FInsertion.Start = std::max(0, start - 1);
        FInsertion.End = std::min(int(doc.size()), end + 1);
    } else if ((ii.Flags & lifFileReference) && ii.DirectiveStart > 0) {
        FInsertion.Start = ii.DirectiveStart;
        FInsertion.End = ii.DirectiveEnd;
    } else {
        // The smaller of the two keeps the range from running backwards when the context begins
        // after the caret.
        FInsertion.Start = std::min(ii.ContextPos, caret);
        FInsertion.End = caret;
    }
    // 4.
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(kind);
    if (request.QuotedValues) {
        const char atStart = FInsertion.Start < int(doc.size()) ? doc[size_t(FInsertion.Start)] : '\0';
        const char q = SecondListQuote(typed, atStart);
        text = std::string(1, q) + text + std::string(1, q);
    } else if (dynamic_cast<TCommonOpts*>(opts)) {
        // 5.
        const char next = NextNonBlank(doc, size_t(FInsertion.End));
        // 1-based character positions.
        TPoint followAt = CharPosToCaretXY(*editor, FInsertion.End + 1);
        const char follow = FindCharInLinesForward(*editor, followAt, false);
        int32_t caretBack = 0;
        if (!plain) {
            IPtr<ILangsFileItems> fileItems = ii.FileItems;
            if (ii.File) ii.File->GetItems(fileItems);
            if (kind == 6 && fileItems) {
                const THLRangeRec* range = nullptr;
                if (fileItems->FindLangRange(FInsertion.Start, range) && range) rangeTag = range->Value;
            }
            if (rangeTag == -1) DecorateAcceptedName(text, caretBack, ii, typed, next);
            // The typed key is added only if the decoration left the caret at the end. With a
            // caretBack the caret belongs inside the text, and DecorateAcceptedName has already
            // been given the key.
            if (caretBack == 0 && !keyChar.empty()) {
                if ((unsigned char)keyChar[0] >= 128) {
                    text += keyChar;
                } else if ((unsigned char)typed >= ' ') {
                    // Control characters such as Enter and Tab, and the zero that stands for no
                    // key, fall below the space and add nothing. A quote key encloses the name on
                    // both sides.
                    text += typed;
                    if (typed == '"' || typed == '\'') text.insert(text.begin(), typed);
                }
            }
            if (kind == 6 && rangeTag == -1) {
                const std::string end = ScriptStatementEnd(follow, next, ii.DefInfo.CallDepth != 0);
                if (!end.empty()) {
                    text += end;
                    // Keeps the caret where it was relative to the name: foo() with caretBack 1
                    // becomes foo(); with 2, still between the parentheses. Counting one fits an
                    // end of a single byte.
                    ++caretBack;
                }
            }
            if (kind == 9 && !text.empty() && text.back() == ')' &&
                (SameText(ii.DefInfo.Keyword, "def") || SameText(ii.DefInfo.FirstKeyword, "def"))) {
                text += ":";
                // Same adjustment for the colon: run() with 1 becomes run(): with 2.
                ++caretBack;
            }
        } else if ((unsigned char)typed >= ' ') {
            text += typed;
            if (typed == '"' || typed == '\'') text.insert(text.begin(), typed);
        }
        FInsertion.CaretBack = caretBack;
        FInsertion.ReTrigger = FPopup->AutoOnDot && typed == '.';
    }
    FInsertion.Text = text;
    // 6.
    InsertCompletionText();
}

// Carries out whatever FInsertion holds, for both the general insertion and the block editor of
// ChooseMarker. Offsets are bytes, and the caller must have filled the whole record.
void TfrmCommonChild::InsertCompletionText() {
    TSourceEditor* editor = ActiveEditor();
    if (!editor) return;
    const int length = int(editor->Sci(QsciScintillaBase::SCI_GETLENGTH));
    const int start = std::clamp(FInsertion.Start, 0, length);
    // Uses the clamped start as its lower bound, so the range is never reversed and stays within
    // the document.
    const int end = std::clamp(FInsertion.End, start, length);
    editor->Sci(QsciScintillaBase::SCI_BEGINUNDOACTION);
    editor->Sci(QsciScintillaBase::SCI_SETTARGETRANGE, start, end);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, FInsertion.Text.size(), FInsertion.Text.c_str());
    int caret = start + int(FInsertion.Text.size());
    // With start 10, the text foo(); and CaretBack 2 the caret goes to 16 - 2 = 14, between the
    // parentheses. It never lands before the inserted text.
    if (FInsertion.CaretBack > 0) caret = std::max(start, caret - FInsertion.CaretBack);
    editor->Sci(QsciScintillaBase::SCI_GOTOPOS, caret);
    editor->Sci(QsciScintillaBase::SCI_ENDUNDOACTION);
    if (FInsertion.ReTrigger) {
        // Set before the popup is scheduled, so the next choice finds where the chain began.
        ChainStartPos() = FInsertion.ChainStart;
        CheckDefinitions(true);
        FPopup->ScheduleAutoTrigger(editor);
    } else if (FInsertion.CaretBack > 0) {
        // A caret left inside the inserted text is taken as the sign that arguments may follow, so
        // the parameter hint is scheduled. A pending list after a dot takes precedence.
        scpParams->ScheduleActivate(editor);
    }
}

}  // namespace orvik

// The shared editor services object.
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QKeyEvent>
#include <QTimer>

#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/caret/reference_lookups.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/completion/completion_type_data.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/scriptlangs/common_opts.h"
#include "codemodel/valueeditors/value_editors.h"
#include "documents/frames/child_frame.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/gui/search/replace_dialog.h"
#include "documents/gui/services/caption_completion_form.h"
#include "documents/gui/services/active_document.h"
#include "documents/services/markup_at_caret.h"
#include "documents/services/services_state.h"
#include "editor/completion/completion_item_text.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/snippets/auto_complete.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/lexer/multi_language_hooks.h"
#include "editor/settings/word_delimiters.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "codemodel/scanners/bracket_matcher.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/markup/html_scanner.h"
#include "widgets/actions/action_list.h"

namespace orvik {

// Points to the services object built last; a destructor clears it only if it still points to the
// object being destroyed.
TfrmCommonChild* frmCommonChild = nullptr;

namespace {


// The editor of a text frame given as an event's data (the document frame); null for others.
TSourceEditor* EditorOfFrame(void* data) {
    // Valid only for data stored as a TCustomChildFrame pointer. Null passes through both casts as
    // null.
    auto* frame = dynamic_cast<TfmeChild*>(static_cast<TCustomChildFrame*>(data));
    return frame ? frame->Editor() : nullptr;
}
// Its address is what counts: InitEditorServices registers handlers under it and
// DoneEditorServices removes them by it.
const int kUnitOwner = 0;

// Hands out the owning pointer, so that PrepareCompletion can replace the whole record instead of
// clearing it field by field. A reference got from CompletionRequest() before that replacement
// dangles afterwards.
std::unique_ptr<TCodeCompletionRec>& RequestPtr() {
    static std::unique_ptr<TCodeCompletionRec> r = std::make_unique<TCodeCompletionRec>();
    return r;
}

// A handler's failure never crosses the event loop: it is shown and the handler ends.
template <class F>
void Guarded(F&& f) {
    // Whatever f wrote through its references before it threw stays written, so a handler should
    // set its output flags with that in mind.
    try {
        f();
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    }
}

void SetStatus(const std::string& text) { SetMainStatusText(text); }

}  // namespace

TCodeCompletionRec& CompletionRequest() { return *RequestPtr(); }

// One record lives through the whole completion: the parse and the fill set it from the caret,
// CompletionSelectionChanged rewrites its flags and hints for the selected entry, and
// ShowCaptionChoices reads its positions. Code that changes it while the list is open changes what
// those steps see.
TLangsItemInfo& CompletionItemInfo() {
    static TLangsItemInfo ii(true);
    return ii;
}

TLangsItemInfo& ParamsItemInfo() {
    static TLangsItemInfo ii(true);
    return ii;
}

// Position 0 stands for no chain. It is put back to 0 when the active file's items were swapped,
// when a fill offers nothing, and in CompletionDone.
int32_t& ChainStartPos() {
    static int32_t pos = 0;
    return pos;
}

// The order of the numbered steps matters: the popup comes before the caption form, which is built
// on the popup's form, and the application events are registered last, when the members their
// handlers use exist.
TfrmCommonChild::TfrmCommonChild(QWidget* owner) : QWidget(owner) {
    setObjectName("frmCommonChild");
    setWindowTitle("frmCommonChild");
    hide();
    frmCommonChild = this;

    // 1.
    SortedList = std::make_unique<TStringListUTF8>(true);
    TypeDataList = std::make_unique<TCodeCompletionTypeDataList>();
    // 2.
    InstallParseCallbacks();
    // The hook captures nothing and goes through CompletionPopup, so it does nothing while there
    // is no popup.
    SetCompletionColumnsHook = [](int32_t first, int32_t second) {
        if (CompletionPopup) CompletionPopup->SetColumns({int(first), int(second)});
    };
    // 3.
    FPopup = std::make_unique<TqxCodeCompletion>(this);
    CompletionPopup = FPopup.get();
    // text carries the current word in and the adjusted word out, and show decides whether the
    // list opens.
    FPopup->OnFillItems = [this](TqxCodeCompletion&, std::string& text, bool& show, int&, int&) {
        Guarded([&] { CompletionExecute(text, show); });
    };
    FPopup->OnCancel = [this](TqxCodeCompletion&) { Guarded([&] { CompletionDone(); }); };
    FPopup->OnPositionChanged = [this](TqxCodeCompletion&) { Guarded([&] { CompletionSelectionChanged(); }); };
    // 4.
    if (!FPopup->PopupMenu()) FPopup->CreatePopupMenu();
    if (QMenu* menu = FPopup->PopupMenu()) {
        UppercaseKeywordsItem = menu->addAction(tr("Uppercase Keywords"));
        UppercaseKeywordsItem->setCheckable(true);
        connect(UppercaseKeywordsItem, &QAction::triggered, this, [this] { Guarded([&] { ToggleUppercaseKeywords(); }); });
        menu->addSeparator();
        const char* words[] = {"Project", "User", "Default"};
        // The tag is captured by value, since the loop variable is gone when the action fires. Tag
        // 1 gives the entry "User Predefined Variables" and opens that set.
        for (int tag = 0; tag < 3; ++tag) {
            QAction* a = menu->addAction(tr(words[tag]) + tr(" Predefined Variables"));
            a->setData(tag);
            connect(a, &QAction::triggered, this, [this, tag] { Guarded([&] { OpenPredefinedVariables(tag); }); });
        }
    }
    // 5.
    FPopup->Form().setProperty("helpKeyword", "scpCode");
    // 6.
    CaptionForm = new TCaptionCompletionForm(&FPopup->Form());
    CaptionForm->ListForm = &FPopup->Form();
    // Borrowed pointers: the boxes are children of the caption form and live as long as it does.
    CaptionTypeBox = CaptionForm->TypeBox();
    CaptionScopeBox = CaptionForm->ScopeBox();
    CaptionForm->OnShown = [this](TCaptionCompletionForm&) { Guarded([&] { CaptionShown(); }); };
    CaptionForm->OnTypeSelected = [this](TCaptionCompletionForm&) { Guarded([&] { CaptionTypeSelected(); }); };
    CaptionForm->OnStoreChoice = [this] { Guarded([&] { StoreTypeChoice(); }); };
    CaptionForm->OnFocusEditor = [this] {
        if (TSourceEditor* editor = ActiveEditor()) editor->setFocus();
    };
    FPopup->Form().SetCompanion(CaptionForm);
    FPopup->OnItemChosen = [this](const std::string& name, const std::string& key, bool& handled, bool& refill,
                                  Qt::KeyboardModifiers shift) {
        Guarded([&] { CompletionChosen(name, key, handled, refill, shift); });
    };
    // 7.
    scpParams = new TqxFuncParametersHint(this);
    scpParams->OnActivate = [this](TqxFuncParametersHint& hint, const TPoint& pos) {
        Guarded([&] {
            if (!ParamsCanShow(pos)) hint.SetActive(false);
        });
    };
    scpParams->OnGetParams = [this](TqxFuncParametersHint&, TPoint& pos, bool& show) {
        Guarded([&] {
            bool moved = false;
            show = ParamsGetLines(pos, moved);
        });
    };
    scpParams->OnGetIndex = [this](TqxFuncParametersHint&, int& index, bool&) {
        Guarded([&] { ParamsGetIndex(index); });
    };
    // 8.
    sacTemp = std::make_unique<TqxAutoComplete>();
    sacTemp->OnExecute = [this](TqxAutoComplete& store) {
        Guarded([&] {
            // Read at every use: the code templates dialog may have changed the file meanwhile.
            const std::string file = SnippetsGetFile();
            FSnippetFile = file;
            store.LoadFromFile(file);
        });
    };
    sacTemp->OnPrepareBody = [this](TqxAutoComplete&, std::string& body) {
        Guarded([&] { SnippetsAdjustText(body); });
    };
    imglCommon = std::make_unique<TImageList>();
    imglBrowsers = std::make_unique<TImageList>();
    imglGutterGlyphs = std::make_unique<TImageList>();
    // 9.
    CheckTimer = new QTimer(this);
    // In milliseconds, so two ticks a second once the timer runs; it is not started here.
    CheckTimer->setInterval(500);
    connect(CheckTimer, &QTimer::timeout, this, &TfrmCommonChild::CheckTimerTick);
    // 10.
    RegisterAppEvent(AppEventChildActivated, AppEventMethod(this, &TfrmCommonChild::FrameActivated));
    // A finished parse of the active document ends a chained completion.
    RegisterAppEvent(LangsFileStateEvent(), AppEventProc(this, "fileState", [](void* d, bool&, int&) {
                         auto* state = static_cast<TLangsFileStateData*>(d);
                         // Other states of the file leave the chain alone, as its items have not
                         // been replaced yet.
                         if (!state || !state->File || state->State != TLangsFileState::ItemsSwapped) return;
                         const std::string active = ActiveFileName();
                         if (!active.empty() && IsSameFileName(state->File->GetFileName(), active)) ChainStartPos() = 0;
                     }));
    // Every text frame's editor is served from its opening to its closing.
    RegisterAppEvent(AppEventChildOpened, AppEventProc(this, "attach", [this](void* d, bool&, int&) {
                         TSourceEditor* editor = d ? EditorOfFrame(d) : nullptr;
                         if (!editor) return;
                         // The frame's address is used as a key, so the closing event finds the
                         // editor by comparing pointers and need not ask a frame that is being
                         // taken down.
                         FAttached[d] = editor;
                         AttachEditor(editor);
                     }));
    // The frame may have freed its editor by now: only one still alive is detached.
    RegisterAppEvent(AppEventChildClosed, AppEventProc(this, "detach", [this](void* d, bool&, int&) {
                         auto it = FAttached.find(d);
                         if (it == FAttached.end()) return;
                         if (it->second) DetachEditor(it->second.data());
                         FAttached.erase(it);
                     }));
}

TfrmCommonChild::~TfrmCommonChild() {
    // Unregistered first, so that no event reaches a handler of this object while its members go.
    // The globals below are cleared only if they still refer to this object, which leaves those of
    // a newer one in place.
    UnregisterAppEventObject(this);
    RemoveParseCallbacks();
    SetCompletionColumnsHook = nullptr;
    if (CompletionPopup == FPopup.get()) CompletionPopup = nullptr;
    if (frmCommonChild == this) frmCommonChild = nullptr;
}

// The same three helpers must appear in DetachEditor; one left out there would keep serving a
// closed editor.
void TfrmCommonChild::AttachEditor(TSourceEditor* editor) {
    if (!editor) return;
    FPopup->AddEditor(editor);
    scpParams->AttachEditor(editor);
    sacTemp->AddEditor(editor);
}

void TfrmCommonChild::DetachEditor(TSourceEditor* editor) {
    if (!editor) return;
    FPopup->RemoveEditor(editor);
    scpParams->DetachEditor(editor);
    sacTemp->RemoveEditor(editor);
}

// The difference decides what may happen: letters do not open a value editor, a trigger needs a
// name or an object before it, and any other mode counts as an explicit request.
int TfrmCommonChild::LaunchKind() const {
    switch (FPopup->LaunchMode) {
        case clmTrigger:
            return lkTrigger;
        case clmLetters:
            return lkLetters;
        default:
            return lkExplicit;
    }
}

// Brings the popup, the type box and the language tables back to a clean start before a fill. With
// keepRequest the record of the last fill survives and only the lists around it are emptied;
// without it a new record is made, which ends the life of references to the old one.
void TfrmCommonChild::PrepareCompletion(bool keepRequest, uint8_t& kind, TCustomLangOpts*& opts) {
    TSourceEditor* editor = ActiveEditor();
    if (!keepRequest) {
        RequestPtr() = std::make_unique<TCodeCompletionRec>();
        TCodeCompletionRec& r = CompletionRequest();
        r.FileName = ActiveFileName();
        // The fill writes straight into the popup's own list, which is why Items->Count() tells
        // afterwards whether something was found. The popup keeps the ownership.
        r.TargetList = FPopup->Items.get();
    }
    SortedList->Clear();
    FPopup->SetColumns(std::vector<int>());
    FPopup->SetEndOfTokenChars(std::string());
    FPopup->Items->Clear();
    TypeDataList->Clear();
    CaptionTypeBox->clear();
    CaptionTypeBox->hide();
    // Scopes run from 1 to 4, so -1 matches none of them.
    CaptionScopeAtShow = -1;
    FPopup->Form().ShowCompanion = false;

    // The language at the caret goes first, as a file can hold several, such as a script inside a
    // page. The kind of the file's model is used only when the caret gives 0.
    kind = editor ? LanguageKindAtCaret(editor) : 0;
    if (kind == 0) kind = ActiveHighlighterKind();
    opts = GetLangsOptsList()->GetOpts(kind);
    if (UppercaseKeywordsItem) {
        // Offered only where the language ignores case, since changing the case of keywords
        // elsewhere would change the code.
        UppercaseKeywordsItem->setVisible(opts && !opts->CaseSensitive);
        UppercaseKeywordsItem->setChecked(opts && opts->UppercaseKeys);
    }
    SetLanguageKind(kind);
    // Saved only while the services' hook is off. Otherwise the saved hook would be the services'
    // own, and RestoreCommandHook would put it straight back.
    if (editor && !CommandHookInstalled(editor)) SavedCommandHook = editor->OnBeforeCommand;
}

void TfrmCommonChild::SetLanguageKind(uint8_t kind) {
    // An unchanged kind keeps the tables as they are, including what PrepareQuotedValue did to
    // them. CompletionDone therefore sets LanguageKind to 0 before it calls this, so that a known
    // language is built anew.
    if (kind == LanguageKind) return;
    LanguageKind = kind;
    FPopup->WordDelimiters = GetWordDelimiters(kind);
    // Emptied first, so a language without options ends up with no trigger characters instead of
    // those of the previous one.
    FPopup->TriggerChars.reset();
    if (TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(kind))
        for (int c = 0; c < 256; ++c)
            if (opts->CharSet[size_t(c)]) FPopup->TriggerChars.set(size_t(c));
    // The language's word delimiters end a token; a "." that triggers a list always does, so
    // that a second dot closes the list and opens the one of the longer path.
    // Single bytes only: a byte of a longer UTF-8 sign would cut characters of names apart.
    FPopup->EndOfTokenChr.clear();
    // The letter é, for example, is the bytes C3 and A9; both are 80 or above and are left out.
    for (const char c : FPopup->WordDelimiters)
        if ((unsigned char)c < 0x80) FPopup->EndOfTokenChr += c;
    if (FPopup->TriggerChars.test('.') && FPopup->EndOfTokenChr.find('.') == std::string::npos)
        FPopup->EndOfTokenChr += '.';
}

// Fills the popup for the caret. After the reset and a parse if one is due, one of four sources
// answers: module names, a referenced file, markup, or the options of the language. Each leaves a
// value kind: 0 means that the entries are a list to show, any other number that a value editor
// takes over and its result becomes the entry.
void TfrmCommonChild::CompletionExecute(std::string& currentWord, bool& canExecute) {
    // Arms CompletionDone again, which ignores calls while this is set.
    Choosing = false;
    uint8_t valueKind = 0;
    // Left before PrepareCompletion, so a running search keeps the request and the lists of the
    // last completion untouched.
    if (ActiveIncrementalSearch()) {
        canExecute = false;
        return;
    }
    uint8_t kind = 0;
    TCustomLangOpts* opts = nullptr;
    PrepareCompletion(false, kind, opts);
    TSourceEditor* editor = ActiveEditor();
    TLangsItemInfo& ii = CompletionItemInfo();
    // Taken after PrepareCompletion, which has just replaced the record.
    TCodeCompletionRec& request = CompletionRequest();
    FCurrentWord = currentWord;
    if (kind != 0 && editor) {
        // The parse goes before the lookup: it renews the items that the context is resolved
        // against and clears what was located in the old ones.
        ParseActiveModel();
        PrepareActiveItemInfo(ii, true);
        // Kept for FillMarkup and PrepareQuotedValue, which work on the text and need the same
        // caret.
        FCaretOffset = editor->CaretPos();
        // A string that names a file or a module.
        if (ii.Flags & lifFileReference) {
            if (ii.Flags & lifModuleString) {
                // A context without file items has no library, and then no list opens.
                TCustomLangLibData* lib = ii.FileItems ? ii.FileItems->GetLibData() : nullptr;
                canExecute = lib && lib->CompleteModuleNames(ii, request);
                if (canExecute) {
                    ShowCaptionChoices();
                    currentWord = FCurrentWord;
                    FPopup->Form().ShowCompanion = !CaptionTypeBox->isHidden();
                }
                return;
            }
            if (!(ii.Flags & 0x2)) {
                valueKind = 12;
                // The folder of the edited file is passed as the base for the reference.
                request.ValueText = ResolveReferencedFile(ii, GetFileDir(request.FileName));
                request.ValueName = ii.DirectiveText;
                request.ValueExtra.clear();
            }
        }
        if (valueKind == 0) {
            // Both markup kinds share FillMarkup, which treats 4 as CSS and 1 as HTML.
            if (kind == 1 || kind == 4) {
                std::string value;
                FillMarkup(kind, value, valueKind);
            } else {
                // A trigger character opens the list only after a name (the member's object).
                if (LaunchKind() == lkTrigger && ii.CurLocate->Text.empty() && ii.DefInfo.ObjectName.empty()) {
                    canExecute = false;
                    return;
                }
                // The cast is only a test: languages with common options also offer types for the
                // name before the caret, so their chooser is emptied before the fill and shown
                // after it. The others get a list with one column setting and no type box.
                if (dynamic_cast<TCommonOpts*>(opts)) {
                    request.ItemList.clear();
                    request.TypeChooser->Clear();
                    request.Mode = 3;
                    opts->FillCompletionList(ii, request);
                    valueKind = request.ValueKind;
                    ShowCaptionChoices();
                } else if (opts) {
                    FPopup->SetColumns({70});
                    request.ItemList.clear();
                    request.Mode = 3;
                    opts->FillCompletionList(ii, request);
                    valueKind = request.ValueKind;
                }
            }
        }
    }
    // The fill may have changed the word, for instance cut it to the part inside quotes or emptied
    // it for a selection.
    currentWord = FCurrentWord;
    if (valueKind == 0) {
        // A list without entries still opens when there are types to choose from. isHidden() is
        // asked and not isVisible(), because a box inside a form not yet on screen is never
        // visible, though it has been set to show.
        canExecute = FPopup->Items->Count() > 0 || !CaptionTypeBox->isHidden();
        if (!canExecute) ChainStartPos() = 0;
        FPopup->Form().ShowCompanion = !CaptionTypeBox->isHidden();
        return;
    }
    canExecute = false;
    // Swallows the editor's commands while the value is being edited. The two ways out below that
    // give no value call CompletionDone, which takes the hook off again.
    InstallCommandHook(editor);
    // Plain typing must not bring up a value editor, so the attempt ends here.
    if (LaunchKind() == lkLetters) {
        CompletionDone();
        return;
    }
    // A copy is edited, so the request keeps the value as it was found in the text.
    std::string value = request.ValueText;
    if (EditValueByKind(valueKind, value, request.ValueName, request.ValueExtra)) {
        // The value is the only entry, chosen at once.
        FPopup->SetItems(value);
    } else {
        CompletionDone();
    }
}

// Fills the list for a style sheet (kind 4) or a page and reports a value kind when the caret
// stands on a value with its own editor. For a page the text is then scanned once more, because
// the token under the caret decides how the typed word and the type box are prepared.
void TfrmCommonChild::FillMarkup(uint8_t kind, std::string& value, uint8_t& valueKind) {
    TSourceEditor* editor = ActiveEditor();
    if (!editor) return;
    TCodeCompletionRec& request = CompletionRequest();
    const std::string text = editor->GetText();
    // Held within the text: with 10 bytes and an offset of 12 the caret becomes 10.
    const size_t caret = size_t(std::min<int>(FCaretOffset, int(text.size())));
    std::string extra, styleRef;
    TdmHtml& dm = dmHtml();
    if (kind == 4) {
        // A negative answer becomes 0, which means no value. Without the limit -1 would turn into
        // 255 in the byte and start a value editor.
        valueKind = uint8_t(std::max(0, dm.FillCssCompletionText(text, caret, value, extra, styleRef, *FPopup->Items)));
        request.ValueText = value;
        request.ValueName = extra;
        request.ValueExtra = styleRef;
        return;
    }
    THtmlCompletionDoc doc;
    doc.FileName = request.FileName;
    // The tags of a JSX script are no page of their own: the script's React components are
    // offered beside the HTML tags, as the items' own completion does.
    if (JsxCommentKindAtCaret(*editor) >= 0) doc.HtmlLibData = doc.XmlLibData = false;
    valueKind = uint8_t(std::max(0, dm.FillHtmlCompletionText(text, caret, doc, *FPopup->Items, value, extra, styleRef)));
    request.ValueText = value;
    request.ValueName = extra;
    request.ValueExtra = styleRef;
    const THtmlCaretScan scan = ScanHtmlAtCaret(text, caret);
    switch (scan.TokenKind) {
        case 1:
            dm.EditedTagName = scan.TagName;
            break;
        case 4:
            // The bounds are those of the token around the caret, so the word is cut to the part
            // being typed.
            PrepareQuotedValue(int(scan.TokenStart), int(scan.TokenEnd), false);
            break;
        case 6:
            // While letters are typed here, the entries just filled are thrown away; with no value
            // kind and the type box hidden, CompletionExecute then opens nothing.
            if (LaunchKind() == lkLetters) {
                FPopup->Items->Clear();
            } else if (editor->hasSelectedText()) {
                // With a selection, a blank row in the type box takes the typed text:
                // EditorCommandHook copies the popup's word into row 0 and keeps the command from
                // the editor, where it could replace the selection.
                FCurrentWord.clear();
                CaptionTypeBox->clear();
                CaptionTypeBox->addItem(QString());
                CaptionTypeBox->setCurrentIndex(0);
                CaptionTypeBox->show();
                FPopup->Form().ShowCompanion = true;
                InstallCommandHook(editor);
            }
            break;
        default:
            break;
    }
}

// Copies the types found by the fill into the type box and selects the one the request names.
// Without types the box is hidden and the companion form stays away.
void TfrmCommonChild::ShowCaptionChoices() {
    TCodeCompletionRec& request = CompletionRequest();
    CaptionTypeBox->clear();
    // The object slot holds a number cast to a pointer, not an address. As item data it is the
    // index by which GetTypeChoice finds the type again.
    for (int i = 0; i < request.TypeChooser->Count(); ++i)
        CaptionTypeBox->addItem(QString::fromStdString(request.TypeChooser->Get(i)),
                                int(reinterpret_cast<intptr_t>(request.TypeChooser->GetObject(i))));
    CaptionTypeBox->setVisible(CaptionTypeBox->count() > 0);
    FPopup->Form().ShowCompanion = !CaptionTypeBox->isHidden();
    CaptionTypeBox->setCurrentIndex(request.SelectedType);
    // Read after the selection is made, so it is the text the user first sees.
    CaptionTextAtShow = CaptionTypeBox->currentText().toStdString();
    const TLangsItemInfo& ii = CompletionItemInfo();
    // Must follow the fill, which sets QuotedValues, and it may change the word that
    // CompletionExecute hands back.
    PrepareQuotedValue(ii.ContextPos, ii.CaretPos, !request.QuotedValues);
}

void TfrmCommonChild::PrepareQuotedValue(int start, int end, bool plain) {
    // Cleared ahead of the checks, so trigger characters are off for this list even when a bound
    // is negative. SetLanguageKind brings them back.
    FPopup->TriggerChars.reset();
    TSourceEditor* editor = ActiveEditor();
    if (!editor || start < 0 || end < 0) return;
    const std::string text = editor->GetText();
    const TQuotedValueRule r = PrepareQuotedValueRule(text, size_t(start), size_t(end), size_t(FCaretOffset),
                                                      CompletionItemInfo().InString, plain);
    if (r.Stop) return;
    // The move is relative: from 20, a move of -1 puts the caret at 19.
    if (r.CaretMove) editor->SetCaretPos(editor->CaretPos() + r.CaretMove);
    // Inside quotes only a space or a quote ends a word. In class="btn btn-lg" the hyphen
    // therefore does not split btn-lg, and the space before it starts a new word.
    if (r.QuoteDelimiters) {
        FPopup->WordDelimiters = " \"'";
        FPopup->SetEndOfTokenChars(" \"'");
    }
    if (r.SetWord) FCurrentWord = r.Word;
}

namespace {

int EntryKindCode(TqxCodeCompletion& popup, int itemIndex) {
    if (itemIndex < 0 || itemIndex >= popup.Items->Count()) return 0;
    // The slot holds a small number and must not be followed as a pointer. An index outside the
    // list gives 0.
    return int(reinterpret_cast<intptr_t>(popup.Items->GetObject(itemIndex)));
}

}  // namespace

// Describes the selected entry in the status line and tells the window whether help exists for it.
// The kind code of the entry picks the describer. An empty list or no selection sends an empty
// text and no help, which clears what the previous entry left.
void TfrmCommonChild::CompletionSelectionChanged() {
    TLangsItemInfo& ii = CompletionItemInfo();
    ii.Flags = 0;
    std::string status;
    if (FPopup->Items->Count() > 0) {
        const int index = FPopup->GetSelectedIndex();
        if (index >= 0) {
            const int code = EntryKindCode(*FPopup, index);
            if (code == htmlTagItemObject) {
                DescribeMarkupEntry(index);
            } else if (code == cssPropertyItemObject) {
                DescribeMarkupEntry(index);
            } else if (code == 5) {
                DescribeModuleEntry(index);
            } else {
                if (!CaptionTypeBox->isHidden()) {
                    // The type shown in the box replaces the one found at the caret, so a member
                    // is looked up in the type the user sees.
                    ii.CurLocate->TypeName = CaptionTypeBox->currentText().toStdString();
                    if (code == 1) LastTypeLibIndex = ii.CurLocate->TypeIndex;
                }
                TCodeCompletionListData* data = index < FPopup->Items->Count() ? FPopup->Items->ListData(index) : nullptr;
                // An entry that carries its own code items is described from them directly; the
                // others are looked up by name in DescribeEntry.
                const bool isItem = data && data->Items;
                DescribeEntry(index, isItem);
                if (isItem) FillItemHintInfo(ii, data->Index, data->Items);
            }
            // A signature says more than a description and goes first.
            status = !ii.HintSignature.empty() ? ii.HintSignature : ii.HintDescription;
        }
    }
    SetStatus(status);
    SetMainHelpAvailable((ii.Flags & lifHelpAvailable) != 0);
}

void TfrmCommonChild::DescribeMarkupEntry(int index) {
    TLangsItemInfo& ii = CompletionItemInfo();
    ii.Flags |= 0x4000;
    const std::string name = Trim(GetCompletionItemName(FPopup->Items->Get(index)));
    TdmHtml& dm = dmHtml();
    // In a style sheet, and for a property entry anywhere, the name is looked up among CSS
    // properties, otherwise among tags. The name is stored in dmHtml only together with the help
    // flag.
    if (EntryKindCode(*FPopup, index) == cssPropertyItemObject || LanguageKind == 4) {
        if (dm.HasCssPropertyHelp(name)) {
            dm.CompletionValue = name;
            ii.Flags |= lifHelpAvailable;
        }
    } else if (dm.HasTagHelp(name)) {
        dm.EditedTagName = name;
        ii.Flags |= lifHelpAvailable;
    }
    ii.HintDescription = name;
}

void TfrmCommonChild::DescribeModuleEntry(int index) {
    TLangsItemInfo& ii = CompletionItemInfo();
    std::string text = FPopup->Items->Get(index);
    std::string description;
    SplitCompletionItemDescription(text, description);
    // The split takes part of the module's name for a description, so both parts are joined again
    // before the lookup.
    std::string name = GetCompletionItemName(text) + description;
    TCustomLangLibData* lib = ii.FileItems ? ii.FileItems->GetLibData() : nullptr;
    std::string fileName;
    if (!lib || !lib->ResolveModuleFile(name, fileName, std::string()) || fileName.empty()) return;
    ii.HintDescription = fileName;
}

void TfrmCommonChild::DescribeEntry(int index, bool isItem) {
    TLangsItemInfo& ii = CompletionItemInfo();
    ii.HintSignature.clear();
    ii.HintDescription.clear();
    if (index < 0 || index >= FPopup->Items->Count()) return;
    std::string text = FPopup->Items->Get(index);
    std::string description;
    SplitCompletionItemDescription(text, description);
    // An entry with a description of its own is not looked up; its hints stay empty.
    if (!description.empty()) return;
    std::string name = GetCompletionItemName(text);
    // Marks the name as a call: if the name comes out as Foo, an entry with a parenthesis is
    // looked up as Foo().
    if (text.find('(') != std::string::npos) name += "()";
    ii.CurLocate->Text = name;
    ii.DefInfo.IsKeyword = StartsWith("keyword", text);
    // With atCaret false the name set above is resolved, not the word at the caret.
    if (!isItem) PrepareActiveItemInfo(ii, false);
}

// Ends a completion and gives the editor back its normal state. Cancelling the popup and the
// failing ways of CompletionExecute can both lead here, so Choosing lets the first call through
// and stops the rest until the next fill.
void TfrmCommonChild::CompletionDone() {
    if (Choosing) return;
    Choosing = true;
    ChainStartPos() = 0;
    CompletionItemInfo().SetWideScope(false);
    TSourceEditor* editor = ActiveEditor();
    RestoreCommandHook(editor);
    // Zero differs from a known language, so SetLanguageKind rebuilds the delimiters and triggers
    // that a quoted value had narrowed.
    LanguageKind = 0;
    if (editor) SetLanguageKind(LanguageKindAtCaret(editor));
    SetStatus(std::string());
    RequestActiveParse();
}

bool TfrmCommonChild::CommandHookInstalled(TSourceEditor* editor) const {
    // The mark sits on the editor because two std::function objects cannot be compared. An editor
    // that never had the property reads as false.
    return editor && editor->property("orvikServicesHook").toBool();
}

void TfrmCommonChild::InstallCommandHook(TSourceEditor* editor) {
    // A second call must not save again, as it would store the services' hook as the one to
    // restore.
    if (!editor || CommandHookInstalled(editor)) return;
    // One slot serves all editors, so the hook has to come off one editor before it goes onto
    // another.
    SavedCommandHook = editor->OnBeforeCommand;
    editor->setProperty("orvikServicesHook", true);
    editor->OnBeforeCommand = [this](TSourceEditor& e, TSynEditorCommand& command, std::string& ch) {
        // The command goes through a plain int and is written back, because EditorCommandHook
        // changes it by reference.
        int c = command;
        EditorCommandHook(e, c, ch);
        command = c;
    };
}

void TfrmCommonChild::RestoreCommandHook(TSourceEditor* editor) {
    if (!editor || !CommandHookInstalled(editor)) return;
    editor->OnBeforeCommand = SavedCommandHook;
    editor->setProperty("orvikServicesHook", false);
}

// Runs in place of the editor's own hook while a completion holds the keys. If the type box is
// shown, the popup's current word is mirrored into its first row, which is added when missing.
void TfrmCommonChild::EditorCommandHook(TSourceEditor&, int& command, std::string&) {
    if (!CaptionTypeBox->isHidden()) {
        std::string word = FPopup->CurrentString();
        if ((command == ecLeft || command == ecDeleteLastChar) && !word.empty()) {
            // Removes a whole UTF-8 character, not a byte. The word né is 6E C3 A9: n starts at 2,
            // A9 is a continuation byte, so n goes to 1 and the word is cut to the single letter
            // n.
            size_t n = word.size() - 1;
            while (n > 0 && ((unsigned char)word[n] & 0xC0) == 0x80) --n;
            word.resize(n);
        }
        if (CaptionTypeBox->count() == 0) CaptionTypeBox->addItem(QString());
        CaptionTypeBox->setItemText(0, QString::fromStdString(word));
    }
    // Set for every command, with or without the type box, so none reaches the editor under its
    // own code while the hook is on.
    command = 0;
}

void TfrmCommonChild::FrameActivated(void* data, bool&, int&) {
    // The waits update the frame active at that moment, so a frame coming to the front may show an
    // old mark and is brought up to date here.
    SetFrameParsingIndicator(data, CheckRunning.load());
    if (TSourceEditor* editor = ActiveEditor()) {
        // The same order as in PrepareCompletion: the caret's language, then the file's. The
        // tables are then right for the new document before the first key.
        uint8_t kind = LanguageKindAtCaret(editor);
        if (kind == 0) kind = ActiveHighlighterKind();
        SetLanguageKind(kind);
    }
}

// Registers the settings handlers under the unit's own address, not the services object's, so they
// can outlive it. Each checks CompletionPopup, which is null while no services object exists.
void InitEditorServices() {
    InitEditorServicesUnit();
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(&kUnitOwner, "LoadCompletionSettings", [](void* d, bool&, int&) {
                         if (d && CompletionPopup) LoadCompletionSettings(*static_cast<IFPIniFileUTF8*>(d), *CompletionPopup);
                     }));
    RegisterAppEvent(AppEventSettingsSaved, AppEventProc(&kUnitOwner, "SaveCompletionSettings", [](void* d, bool&, int&) {
                         if (d && CompletionPopup) SaveCompletionSettings(*static_cast<IFPIniFileUTF8*>(d), *CompletionPopup);
                     }));
}

void DoneEditorServices() {
    // The reverse of InitEditorServices: the handlers go before the unit they rely on is shut
    // down.
    UnregisterAppEventObject(&kUnitOwner);
    DoneEditorServicesUnit();
}

void TfrmCommonChild::CheckTimerTick() {
    // A parse of a text that keys still change is stale when it ends: the first tick after the
    // typing pauses starts it.
    if (TfmeChild* frame = ActiveTextFrame(); frame && frame->TypingGoesOn()) return;
    // Also reached without an active text frame, since nobody is typing then.
    Guarded([] { CheckDefinitionsOnTick(); });
}

}  // namespace orvik

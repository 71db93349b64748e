// The text frame and the code model: binding the file's model, the model's events, the file type
// (highlighter, settings, completion scope), the idle-time parse request and the caret context.
#include "documents/gui/frames/text_frame.h"

#include <QTimer>

#include <algorithm>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/caret_entry_points.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/frames/main_form.h"
#include "documents/frames/main_form_messages.h"
#include "documents/gui/services/active_document.h"
#include "documents/gui/services/common_child.h"
#include "documents/hooks/text_frame_hooks.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/settings/editor_settings.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/highlighters/multi/multi_highlighter.h"
#include "editor/highlighters/plain_text.h"
#include "editor/settings/word_delimiters.h"
#include "foundation/core/app_events.h"
#include "libmodels/markup/dm_html.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "platform/synedit/custom_highlighter.h"

namespace orvik {

using Sci = QsciScintillaBase;

namespace {

// Only the address matters. Registering and unregistering pass the same one together with the same
// handler name, so both must be kept in step.
const int kClassHandlerTag = 0;

// The text frame showing Model among the main window's documents, with a reference.
IPtr<TfmeChild> FindTextChildByCodeModel(const ILangsFile* model) {
    // Compares model objects, not file names, and skips documents that are not text frames. The
    // result is null without a main form, without a model or when no frame shows it.
    TMainFormRef form;
    if (!form || !model) return nullptr;
    ICustomChildFormArray docs;
    form->GetChildInterfaces(docs, true, "");
    for (const IPtr<ICustomChildForm>& doc : docs) {
        auto* frame = dynamic_cast<TfmeChild*>(doc.get());
        if (!frame) continue;
        IPtr<ILangsFile> m;
        frame->GetCodeModel(m);
        if (m.get() == model) return IPtr<TfmeChild>(frame);
    }
    return nullptr;
}

// Runs ApplyFileType on the main thread with a reference taken now; a frame that is gone or
// closed by then is left alone.
void QueueApplyFileType(TfmeChild* frame) {
    // The reference keeps the frame's memory valid until the queued call runs. A Release that
    // returns 0 means this was the last one, so the frame must not be touched after it; otherwise
    // ApplyFileTypeIfOpen still checks for a closed frame.
    frame->AddRef();
    TThread::Queue(nullptr, [frame] {
        if (frame->Release() == 0) return;
        frame->ApplyFileTypeIfOpen();
    });
}

std::string LastFolderName(const std::string& fileName) { return GetFileName(GetFileDir(fileName)); }

// A caption without the leading blanks and "*" of a tab text, and without a folder before "/".
std::string BareCaption(const std::string& caption, bool& hadFolder) {
    // " *shop/index.php" gives "index.php" with hadFolder set, and "index.php" comes back
    // unchanged with it cleared. The cut is at the first slash.
    size_t i = 0;
    while (i < caption.size() && (caption[i] == ' ' || caption[i] == '*')) ++i;
    std::string s = caption.substr(i);
    const size_t slash = s.find('/');
    hadFolder = slash != std::string::npos;
    return hadFolder ? s.substr(slash + 1) : s;
}

}  // namespace

// ---- class-level handlers of the model's events ------------------------------------------------

void TfmeChild::RegisterClassHandlers() {
    RegisterAppEvent(LangsFileStateEvent(), AppEventProc(&kClassHandlerTag, "TfmeChild.FileState", &OnFileState),
                     false);
    RegisterAppEvent(LangsFillStateMainEvent(),
                     AppEventProc(&kClassHandlerTag, "TfmeChild.FillState", &OnFillState), false);
}

void TfmeChild::UnregisterClassHandlers() {
    UnregisterAppEvent(LangsFileStateEvent(), AppEventProc(&kClassHandlerTag, "TfmeChild.FileState", nullptr));
    UnregisterAppEvent(LangsFillStateMainEvent(), AppEventProc(&kClassHandlerTag, "TfmeChild.FillState", nullptr));
}

// Can be called on a worker thread as well as the main one, hence the two ways taken below. Files
// without flag 12, and models that no text frame shows, are ignored.
void TfmeChild::OnFileState(void* data, bool&, int&) {
    auto* d = static_cast<TLangsFileStateData*>(data);
    if (!d || !d->File || !d->File->HasFlag(12)) return;
    IPtr<TfmeChild> frame = FindTextChildByCodeModel(d->File);
    if (!frame) return;
    switch (d->State) {
        case TLangsFileState::NewItems:
            // New items: the explorer refreshes; the frame's other bits stay as they are.
            frame->SetStateFlag(tfsExplorerRefresh, true);
            break;
        case TLangsFileState::ItemsSwapped:
            if (IsMainThread()) {
                if (frame->IsActiveFrame()) frame->RequestParse();
            } else {
                // The frame can be closed or lose the focus of the main window before the queued
                // call runs, so both are tested again there, after the reference taken here has
                // been given back.
                TfmeChild* f = frame.get();
                f->AddRef();
                TThread::Queue(nullptr, [f] {
                    if (f->Release() == 0) return;
                    if (!f->FClosed && f->IsActiveFrame()) f->RequestParse();
                });
            }
            break;
        case TLangsFileState::FileTypeChanged:
            // A frame that is still starting ignores the announcement, so the highlighter is not
            // set up from here in the middle of its start.
            if (frame->GetStateFlags() & tfsStarting) break;
            if (IsMainThread()) frame->ApplyFileTypeIfChanged();
            else QueueApplyFileType(frame.get());
            break;
        default:
            break;
    }
}

void TfmeChild::OnFillState(void* data, bool&, int&) {
    auto* filler = static_cast<TLangsFillFileItems*>(data);
    if (!filler || filler->FillState != fsFillStarted || !filler->File || !filler->File->HasFlag(12)) return;
    // The flag is cleared when the fill starts, not when it ends, so a SetNeedParse(true) that
    // comes during the fill is not lost.
    if (IPtr<TfmeChild> frame = FindTextChildByCodeModel(filler->File.get())) frame->FNeedParse = false;
}

// ---- binding the model -------------------------------------------------------------------------

void TfmeChild::FileNameChanged(const std::string& oldFileName) {
    TCustomChildFrame::FileNameChanged(oldFileName);
    TLangsFilesList* cache = GetLangsFilesList();
    int oldType = -1;
    IPtr<ILangsFile> old;
    {
        // The lock covers only the exchange of the pointer. The calls into the cache and the
        // models run outside it, so the frame's lock is not held during them.
        std::lock_guard lock(FrameLock());
        old = FCodeModel;
        FCodeModel = nullptr;
    }
    if (old) {
        oldType = old->GetFileType();
        old = nullptr;
        if (cache) cache->MarkFileChangedByName(oldFileName, true);
    }
    IPtr<ILangsFile> model;
    if (cache) cache->GetFile(GetFileName(), 0x1000, model);
    {
        std::lock_guard lock(FrameLock());
        FCodeModel = model;
    }
    if (model) {
        // The model's spelling of the name wins over the frame's. An empty spelling or an untitled
        // document changes nothing, and equal names skip the renaming.
        const std::string spelling = model->GetFileName();
        if (!spelling.empty() && spelling != GetFileName() && !Untitled()) SetFileName(spelling);
    }
    if (!Untitled()) MakeCaptionUnique();
    SetStatusText(GetFileName(), spFileName);
    // Renaming between names of the same type keeps the highlighter and settings. They are applied
    // anew on the first binding, where oldType is still -1, when there is no model, and when the
    // type differs.
    if (!model || oldType < 0 || model->GetFileType() != oldType) ApplyFileType();
    {
        TMainFormRef form;
        if (model && form && !form->IsBusy()) PostMainFormMessage(WM_USER, MainCmdHostKind, intptr_t(model->GetHostKind()));
    }
    if (FDebugPlugin) FDebugPlugin->SetFileName(GetFileName());
}

// Puts the folder in front of captions that would read the same: two open files "index.php" become
// "shop/index.php" and "blog/index.php". The others that clash are renamed first, then this frame.
void TfmeChild::MakeCaptionUnique() {
    if (Untitled()) return;
    TMainFormRef form;
    if (!form) return;
    const std::string name = Caption();
    ICustomChildFormArray docs;
    form->GetChildInterfaces(docs, true, "");
    IChildFrameHost* host = GetChildFrameHost();
    bool clash = false;
    for (const IPtr<ICustomChildForm>& doc : docs) {
        TCustomChildFrame* other = doc->GetChildFrame();
        if (!other || other == this) continue;
        bool hadFolder = false;
        const std::string bare = BareCaption(other->Caption(), hadFolder);
        if (!SameTextUTF8(bare, name)) continue;
        clash = true;
        // A caption that already has its folder is left alone, so folders do not pile up as more
        // files of the same name are opened.
        if (!hadFolder) {
            other->SetCaption(LastFolderName(other->GetFileName()) + "/" + bare);
            if (host) host->UpdateTabCaption(other->GetTabIndex(), other->GetModified());
        }
    }
    if (clash) {
        SetCaption(LastFolderName(GetFileName()) + "/" + name);
        // A negative index means the frame has no tab whose caption could be updated.
        if (host && GetTabIndex() >= 0) host->UpdateTabCaption(GetTabIndex(), GetModified());
    }
}

// ---- file type ---------------------------------------------------------------------------------

void TfmeChild::ApplyFileTypeIfOpen() {
    if (!FClosed && !FDestroying) ApplyFileTypeIfChanged();
}

void TfmeChild::ApplyFileTypeIfChanged() {
    // A model announces its type also when it only confirms the one the frame applied.
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    // Without a model this test does not apply, and ApplyFileType runs with type 0.
    if (model && model->GetFileType() == FAppliedFileType) return;
    ApplyFileType();
}

// The highlighter is installed first because the link handlers and the caret language below are
// chosen by its class. The applied type is recorded before that, for ApplyFileTypeIfChanged to
// compare with.
void TfmeChild::ApplyFileType() {
    ++FileTypeApplications;
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    const uint8_t type = model ? model->GetFileType() : 0;
    FAppliedFileType = type;
    SetupEditorHighlighter(*FEditor, type, FileExt());
    SetLinkHandlers(dynamic_cast<TSynTextSyn*>(FEditor->Highlighter()) != nullptr);
    ApplyEditorSettings(false);
    // -1 stands for a mixed-language text whose language at the caret is not known yet, so the
    // next TrackCaretLanguage that finds a real kind reports a change. -2 stands for a single
    // language, where the highlighter's tag is enough and no lookup at the caret is made.
    FCaretLanguage = dynamic_cast<TSynMultiSyn*>(FEditor->Highlighter()) ? -1 : -2;
    FNeedParse = model && model->IsOutdated();
    UpdateRunFlags();
    // The doc type belongs to the active document, so a frame in the background must not set it
    // here.
    if (IsActiveFrame()) UpdateCompletionScope();
}

bool TfmeChild::IsPlainTextHighlighter() const {
    // No highlighter at all counts as plain text too.
    TSynCustomHighlighter* hl = FEditor->Highlighter();
    return !hl || hl->Tag == 0;
}

void TfmeChild::UpdateRunFlags() {
    TTextFrameHooks& hooks = TextFrameHooks();
    const uint8_t type = GetFileType();
    // Without the hook both flags are false and the file counts as neither runnable nor
    // debuggable.
    FCanRun = hooks.HasRunCommand && hooks.HasRunCommand(type, false);
    FCanDebug = hooks.HasRunCommand && hooks.HasRunCommand(type, true);
}

void TfmeChild::UpdateCompletionScope() {
    TTextFrameHooks& hooks = TextFrameHooks();
    int docType = 10;
    bool inspector = true;
    switch (GetFileType()) {
        case 1: docType = 14; break;
        case 3:
        // -1 leaves the current doc type as it is, yet the inspector is still linked for these
        // types. Types not listed get 10 and no inspector.
        case 67: docType = -1; break;
        case 7: docType = 1010; break;
        case 8: docType = 1110; break;
        case 11: docType = 1220; break;
        default:
            docType = 10;
            inspector = false;
            break;
    }
    if (docType >= 0) dmHtml().SetDocType(docType);
    InspectorLinked = inspector;
    if (inspector && hooks.LinkTagInspector) hooks.LinkTagInspector(this);
}

uint8_t TfmeChild::GetFileType() {
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    return model ? model->GetFileType() : 0;
}

uint8_t TfmeChild::GetLanguage() {
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    return model ? model->GetHighlighterKind() : 0;
}

// Setting the flag also marks the model as changed; clearing it touches only the frame.
// OnFillState writes the field directly.
void TfmeChild::SetNeedParse(bool value) {
    FNeedParse = value;
    if (!value) return;
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    if (model) model->SetChanged(true);
}

void TfmeChild::SetParsingIndicator(bool parsing) {
    // The state is kept for background frames as well, but the status bar shows only the active
    // one. Messages about the parser starting and definitions loading take precedence over this
    // frame's parsing.
    FParsing = parsing;
    if (IsActiveFrame())
        SetStatusText(ParserStartingShown()       ? rs_doc_parser_starting
                      : DefinitionsLoadingShown() ? rs_doc_definitions_loading
                      : parsing                   ? rs_doc_parsing
                                                  : "",
                      spParsing);
}

// ---- parse requests ----------------------------------------------------------------------------

bool TfmeChild::IsActiveFrame() {
    // With no main form, or no active document, no frame counts as active, so the idle work and
    // status updates that ask here stay off.
    TMainFormRef form;
    if (!form) return false;
    IPtr<ICustomChildForm> active = form->GetActiveDocument();
    return active && active->GetChildFrame() == this;
}

// A request that is already waiting keeps its time, so repeated calls do not push the parse
// further back.
void TfmeChild::RequestParse() {
    if (FParseRequestTime != 0 || FDestroying) return;
    const uint64_t now = GetTickCount64Safe();
    // 0 means that no request is waiting, so a clock reading of 0 is stored as 1.
    SetParseRequestTime(now ? now : 1);
}

// Keeps the idle handler registered exactly while a request is waiting: a non-zero time adds it
// once, 0 removes it. Change the time through this method, or the handler and the time fall out of
// step.
void TfmeChild::SetParseRequestTime(uint64_t value) {
    if (value == FParseRequestTime) return;
    FParseRequestTime = value;
    if (value != 0) {
        if (!FIdleHandler) FIdleHandler = AddIdleHandler([this] { ParseIdleHandler(); });
    } else if (FIdleHandler) {
        RemoveIdleHandler(FIdleHandler);
        FIdleHandler = 0;
    }
}

// An inactive frame returns without dropping its request, which then waits until the frame is
// active again. The parse work runs only after the request has aged ParseRequestDelayMs.
void TfmeChild::ParseIdleHandler() {
    if (FDestroying || FParseRequestTime == 0 || !IsActiveFrame()) return;
    // In a normal text the brackets follow the caret on each pass while a request is waiting. In a
    // large one the search waits for the delay and runs once, after ParseIdle.
    if (!(GetStateFlags() & tfsLargeText)) UpdateBrackets();
    const uint64_t now = GetTickCount64Safe();
    if (now - FParseRequestTime < ParseRequestDelayMs) {
        // The event loop sleeps once it is idle: wake it when the request is due.
        if (!FWakeArmed && FWidget) {
            FWakeArmed = true;
            // The timer does no work itself: its firing makes the event loop turn, and the idle
            // handler runs again. The extra millisecond puts the wake-up past the limit: with a
            // delay of 300 and 120 elapsed it is set to 181. FWakeArmed allows one timer at a
            // time, and the widget as context cancels it when the widget dies.
            QTimer::singleShot(int(ParseRequestDelayMs - (now - FParseRequestTime)) + 1, FWidget.data(),
                               [this] { FWakeArmed = false; });
        }
        return;
    }
    // Cleared before the work starts. RequestParse ignores calls while a time is set, so a request
    // made during ParseIdle would otherwise be lost.
    SetParseRequestTime(0);
    ++IdleWorkRuns;
    ParseIdle();
    if (GetStateFlags() & tfsLargeText) UpdateBrackets();
    // Measured after both bracket tests, so a new length takes effect from the next pass on.
    SetStateFlag(tfsLargeText, FEditor->Sci(Sci::SCI_GETLENGTH) > long(LargeTextBytes));
}

// Refreshes what depends on the caret: help availability, description and language. In view modes
// other than 1 only the tag inspector's hook at the end is called.
void TfmeChild::ParseIdle() {
    if (GetViewMode() == 1) {
        const long length = FEditor->Sci(Sci::SCI_GETLENGTH);
        TTextFrameHooks& hooks = TextFrameHooks();
        const bool popupShown = CompletionPopup && CompletionPopup->Form().isVisible();
        // While the completion popup is open, the shared item info is left untouched.
        if (!popupShown) {
            if (TLangsItemInfo* info = GetSharedItemInfo(0)) {
                PrepareItemInfo(*info, true);
                PostMainFormMessage(WM_USER, MainCmdContextHelpAvailable, intptr_t((info->Flags & lifHelpAvailable) ? 1 : 0));
                if (hooks.ShowDescription) {
                    // A batch declaration with a description shows that text alone. Otherwise the
                    // signature comes first, and the line break follows it even when the
                    // description is empty.
                    if (!info->HintDescription.empty() && (info->Flags & lifBatchDeclaration))
                        hooks.ShowDescription(info->HintDescription);
                    else
                        hooks.ShowDescription(info->HintSignature + "\r\n" + info->HintDescription);
                }
            }
        }
        // Above the size limit the language shown stays at its last value, which spares long texts
        // the lookup on each idle run.
        if (length <= long(CaretLanguageMaxBytes)) TrackCaretLanguage();
    }
    if (auto& refresh = TextFrameHooks().RefreshTagInspector) refresh();
}

void TfmeChild::TrackCaretLanguage() {
    int kind;
    if (FCaretLanguage == -2) {
        TSynCustomHighlighter* hl = FEditor->Highlighter();
        kind = hl ? hl->Tag : 0;
    } else {
        kind = LanguageKindAtCaret(FEditor);
        if (kind != FCaretLanguage) {
            const int old = FCaretLanguage;
            // The new kind is stored before the change is announced, so code called from there
            // already sees it in FCaretLanguage.
            FCaretLanguage = kind;
            CaretLanguageChanged(old, kind);
            ApplyEditorColors(*FEditor, HighlighterAtCaret(FEditor));
        }
    }
    // Kinds outside 0 to 24 are passed on as 0: 24 stays 24, while 25 and -1 become 0.
    LastLanguageKind = kind >= 0 && kind <= 24 ? kind : 0;
    if (frmCommonChild) frmCommonChild->SetLanguageKind(uint8_t(LastLanguageKind));
}

// ---- the caret context -------------------------------------------------------------------------

void TfmeChild::GetEditorText(std::string& text) {
    text.clear();
    if (FEditor->Sci(Sci::SCI_GETLENGTH) > 0) text = FEditor->GetText();
}

// Describes the place at pos for a symbol lookup: the model's items, the offset, the word and its
// bounds. pos comes back converted when it was not logical. False means that offset and word are
// the same as before and the rest of the info was kept; force skips that test.
bool TfmeChild::FillItemInfo(TLangsItemInfo& itemInfo, TPoint& pos, bool force, bool posIsLogical) {
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    IPtr<ILangsFileItems> items;
    if (model) model->GetItems(items);
    itemInfo.SetFileItems(items);
    if (items) {
        // The items take the editor's text only when it changed after they last got one.
        const uint32_t stamp = items->GetTextStamp();
        // The signed difference keeps the order right when the 32-bit tick count wraps: a change
        // at 5 against a stamp of 0xFFFFFFF0 gives 21, so it is newer. Equal values copy the text
        // too, since an edit may fall into the same tick. A stamp of 0 always copies.
        if (stamp == 0 || int32_t(uint32_t(FLastChangeTime) - stamp) >= 0) {
            std::string text;
            GetEditorText(text);
            items->SetSourceText(text);
        }
    }
    TSourceEditor& ed = *FEditor;
    if (!posIsLogical) pos = PhysicalToLogicalClamped(ed, pos);
    // Set before the early return below, so they follow the position even when the lookup data is
    // kept.
    itemInfo.EditorLine = pos.Y - 1;
    itemInfo.EditorCol = pos.X - 1;
    bool inString = false;
    std::string word;
    int32_t offset = 0, wordStart = 0, wordEnd = 0, beyond = 0;
    const bool selection = ed.Sci(Sci::SCI_GETSELECTIONEMPTY) == 0;
    // A line outside the text is brought back to the first or last one, so the reads below stay
    // within the document.
    const int line = std::clamp(pos.Y - 1, 0, std::max(ed.LineCount() - 1, 0));
    const int32_t lineStart = int32_t(ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)line));
    const std::string lineText = ed.GetLineText(line);
    if (selection) {
        // With a selection the word stays empty and the column is cut at the line's end: a line
        // starting at 100 with 10 bytes and X = 15 gives 110.
        offset = lineStart + std::min<int32_t>(std::max(pos.X - 1, 0), int32_t(lineText.size()));
        wordStart = wordEnd = offset;
    } else {
        // Very long lines skip the token lookup, and the position then counts as outside a string
        // unless the word itself begins with a quote.
        if (ed.Highlighter() && lineText.size() < 6000) {
            TSynCustomHighlighter* hl = HighlighterAt(&ed, pos.X, pos.Y);
            TSynHighlighterAttributes* attr = GetTokenAttrAt(ed, pos);
            inString = hl && attr && attr == hl->GetDefaultAttribute(SYN_ATTR_STRING);
        }
        // The caret can stand past the last character. With a line start of 100, 10 bytes and X =
        // 15, the offset is 110 and beyond is 4. X = 11 is exactly the line's end and still takes
        // the word branch.
        if (pos.X - 1 > int(lineText.size())) {
            offset = lineStart + int32_t(lineText.size());
            beyond = pos.X - 1 - int32_t(lineText.size());
            wordStart = wordEnd = offset;
        } else {
            offset = lineStart + pos.X - 1;
            // The delimiters come from the language at this very position, because in a mixed text
            // each language splits words its own way.
            const std::string delims = GetWordDelimiters(LanguageKindAt(&ed, pos.X, pos.Y));
            const TPoint s = GetWordStartXY(ed, pos, delims);
            const TPoint e = GetWordEndXY(ed, pos, delims);
            // Columns count from 1 and the end is exclusive: in "foo bar", bounds 5 and 8 give
            // "bar", and with the line starting at 100 the word spans offsets 104 to 107.
            if (e.X > s.X) word = lineText.substr(size_t(s.X - 1), size_t(e.X - s.X));
            wordStart = lineStart + s.X - 1;
            wordEnd = lineStart + e.X - 1;
        }
    }
    itemInfo.InString = inString;
    // Has to come before Reset, as it compares with the offset and word of the previous call.
    if (!force && offset == itemInfo.CaretPos && word == itemInfo.ContextName) return false;
    itemInfo.Reset();
    itemInfo.ContextName = word;
    itemInfo.InString = inString || (!word.empty() && word[0] == '"');
    itemInfo.MoveTo(offset);
    itemInfo.ContextPos = wordStart;
    itemInfo.ContextEnd = wordEnd;
    itemInfo.CaretX = pos.X;
    itemInfo.CaretY = pos.Y;
    // Written a second time because Reset ran after the first.
    itemInfo.EditorLine = pos.Y - 1;
    itemInfo.EditorCol = pos.X - 1;
    itemInfo.BeyondLineEnd = beyond;
    // The context around the caret is prepared only without a selection.
    if (selection) itemInfo.ResetLocate(true);
    else PrepareCaretContext(itemInfo);
    return true;
}

// With atCaret the info is filled anew from the caret, forced even if nothing moved; without it
// the caller must have filled it already. The result is that of ResolveCaretSymbol.
bool TfmeChild::PrepareItemInfo(TLangsItemInfo& itemInfo, bool atCaret) {
    if (atCaret) {
        TPoint caret = CaretPoint();
        FillItemInfo(itemInfo, caret, true, true);
        // The lookup reads the object before a dot and the call around the caret from the
        // statement's scan; without it "o." looks up an empty word.
        RescanCaretContext(itemInfo);
    }
    return ResolveCaretSymbol(itemInfo);
}

}  // namespace orvik

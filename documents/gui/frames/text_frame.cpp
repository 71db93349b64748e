// The text frame's class, life cycle, editor events, status bar and the interface other threads
// use. Loading and saving are in text_frame_files.cpp, the code model and parse requests in
// text_frame_parsing.cpp.
#include "documents/gui/frames/text_frame.h"

#include <QVBoxLayout>
#include <QWidget>

#include <mutex>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "documents/files/file_monitor.h"
#include "documents/frames/main_form.h"
#include "documents/search/search_settings.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "documents/gui/frames/status_panels.h"
#include "documents/gui/services/definitions_check.h"
#include "editor/gui/completion/code_completion.h"
#include "documents/hooks/text_frame_hooks.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/app_events.h"
#include "foundation/core/boxed_values.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/threads/promise.h"
#include "foundation/threads/thread.h"
#include "foundation/core/assertions.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

std::atomic<int> gLivingFrames{0};

}  // namespace

// The one set of handlers shared by the text frames, built on the first call; the caller gets a
// reference, so assigning a member installs a handler.
TTextFrameEditorHandlers& TextFrameEditorHandlers() {
    static TTextFrameEditorHandlers handlers;
    return handlers;
}

const TChildFrameClass& TfmeChild::TextFrameClass() {
    // The descriptor is built once, on first use, and linked to the base frame's descriptor
    // through Parent.
    static const TChildFrameClass cls = [] {
        TChildFrameClass c;
        c.Name = "TfmeChild";
        c.QueryReload = [](const std::string&, IPtr<IInterface>& data) {
            data = nullptr;
            return true;
        };
        c.CreateChild = [](const std::string& fileName) -> TCustomChildFrame* { return CreateTextChild(fileName); };
        c.Parent = &TCustomChildFrame::ChildFrameClass();
        return c;
    }();
    return cls;
}

TfmeChild* CreateTextChild(const std::string& fileName) {
    return TCustomChildFrame::CreateChildOf<TfmeChild>(fileName);
}

int TfmeChild::LivingFrames() { return gLivingFrames.load(); }

TfmeChild::TfmeChild() {
    FStateFlags = tfsStarting;
    FCaretLanguage = -2;
    FViewMode = 1;
    // fetch_add returns the count before the addition, so 0 means this is the first living frame,
    // and only that one registers the class-level handlers.
    if (gLivingFrames.fetch_add(1) == 0) RegisterClassHandlers();
    CreateControls();
}

TfmeChild::~TfmeChild() {
    // Set before anything is torn down, because the editor's change and status handlers return
    // early on it and so don't touch a half-destroyed frame.
    FDestroying = true;
    SetParseRequestTime(0);
    UnregisterAppEventObject(this);
    UnmonitorOwner(this);
    FDebugPlugin.reset();
    // The old count is 1 only for the last living frame; it takes back what the first one
    // registered.
    if (gLivingFrames.fetch_sub(1) == 1) UnregisterClassHandlers();
    // The cached model is read from disk again when next used.
    if (TLangsFilesList* cache = GetLangsFilesList()) cache->MarkFileChangedByName(GetFileName(), true);
    {
        // Other threads may be in GetCodeModel, which reads this field under the same lock.
        std::lock_guard lock(FrameLock());
        FCodeModel = nullptr;
    }
    // FWidget is a QPointer and turns null if Qt has already destroyed the widget, which prevents
    // a second delete.
    if (FWidget) {
        FWidget->disconnect();
        delete FWidget.data();
    }
}

void TfmeChild::CreateControls() {
    FWidget = new QWidget;
    FWidget->setObjectName("fmeChild");
    auto* box = new QVBoxLayout(FWidget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    FEditorPanel = new QWidget(FWidget);
    FEditorPanel->setObjectName("pnlEditor");
    box->addWidget(FEditorPanel, 1);
    FStatusBar = new TStatusPanels(FWidget);
    FStatusBar->setObjectName("StatusBar1");
    // One width for each of the sp... panel constants, in their order. The ninth, spFileName,
    // stretches over the rest of the bar, so its 50 is only a minimum.
    FStatusBar->SetPanelWidths({70, 75, 75, 50, 50, 40, 50, 50, 50});
    box->addWidget(FStatusBar, 0);

    FEditor = CreateEditorControl(FEditorPanel, alClient, true);
    FEditor->setObjectName("SynEdit1");
    // SCN_MODIFIED also reports changes that leave the text alone, such as styling, so only
    // insertions and deletions are passed on. FWidget as the context object ends the connection
    // when the widget goes.
    QObject::connect(FEditor,
                     qOverload<int, int, const char*, int, int, int, int, int, int, int>(
                         &QsciScintillaBase::SCN_MODIFIED),
                     FWidget, [this](int, int type, const char*, int, int, int, int, int, int, int) {
                         if (type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT))
                             EditorChanged();
                     });
    QObject::connect(FEditor, &QsciScintilla::modificationChanged, FWidget, [this](bool m) {
        // Filling the editor during a load must not count as a user's change.
        if (FLoading || FDestroying) return;
        SetModified(m);
        UpdateStatusBar();
    });
    QObject::connect(FEditor, &QsciScintillaBase::SCN_UPDATEUI, FWidget,
                     [this](int updated) { EditorStatusChanged(updated); });
    FStatusBar->OnMouseDown = [this](int panel, Qt::MouseButton button, const QPoint& pos) {
        StatusBar1MouseDown(panel, button, pos);
    };
    FStatusBar->OnMouseMove = [this](int panel) { StatusBar1MouseMove(panel); };
    FEditor->OnBeforeCommand = [this](TSourceEditor&, TSynEditorCommand& command, std::string& ch) {
        EditorBeforeCommand(command, ch);
    };
    CreateBracketOverlay();
    ConnectTypingAids();
    // Bracket matching and the ten bookmarks from the keyboard.
    using K = TSourceEditor::TKeyStroke;
    FEditor->Keystrokes.push_back(K{Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, ecMatchBracket});
    // With Shift held, Qt may report the character a key produces instead of its digit. On a US
    // layout Ctrl+Shift+1 arrives as Key_Exclam, so entry i holds the shifted form of digit i.
    static const int shifted[] = {Qt::Key_ParenRight, Qt::Key_Exclam,     Qt::Key_At,        Qt::Key_NumberSign,
                                  Qt::Key_Dollar,     Qt::Key_Percent,    Qt::Key_AsciiCircum, Qt::Key_Ampersand,
                                  Qt::Key_Asterisk,   Qt::Key_ParenLeft};
    for (int i = 0; i < 10; ++i) {
        // Digit and bookmark number run in step: for i = 3, Ctrl+3 sends ecGotoMarker0 + 3, and
        // both Ctrl+Shift forms send ecToggleMarker0 + 3.
        FEditor->Keystrokes.push_back(K{Qt::Key_0 + i, Qt::ControlModifier, ecGotoMarker0 + i});
        FEditor->Keystrokes.push_back(K{Qt::Key_0 + i, Qt::ControlModifier | Qt::ShiftModifier, ecToggleMarker0 + i});
        FEditor->Keystrokes.push_back(K{shifted[i], Qt::ControlModifier | Qt::ShiftModifier, ecToggleMarker0 + i});
    }
}

QWidget* TfmeChild::GetWidget() { return FWidget.data(); }

// ---- the frame base's operations ---------------------------------------------------------------

namespace {

// After undo and redo the focus goes back to the completion popup's editor.
void FocusCompletionEditor() {
    if (CompletionPopup && CompletionPopup->Editor()) CompletionPopup->Editor()->setFocus();
}

}  // namespace

// A read-only document offers no undo even when the editor still holds steps.
bool TfmeChild::CanUndo() { return !ReadOnly() && FEditor->isUndoAvailable(); }

bool TfmeChild::CanRedo() { return !ReadOnly() && FEditor->isRedoAvailable(); }

void TfmeChild::Undo() {
    FEditor->undo();
    FocusCompletionEditor();
}

void TfmeChild::Redo() {
    FEditor->redo();
    FocusCompletionEditor();
}

void TfmeChild::SetReadOnly(bool value) {
    const std::string name = GetFileName();
    const bool fileReadOnly = CheckFileExists(name) && IsFileReadOnly(name);
    // Passing false can't make the document writable while its file is read-only or after a failed
    // load, whose empty text could otherwise be edited and saved over the file.
    TCustomChildFrame::SetReadOnly(fileReadOnly || value || FLoadFailed);
    FEditor->setReadOnly(ReadOnly());
    UpdateStatusBar();
}

// The editor's own flag is the answer here; SetModified below informs the base and the status
// panel without changing that flag.
bool TfmeChild::GetModified() { return FEditor->isModified(); }

void TfmeChild::SetModified(bool value) {
    TCustomChildFrame::SetModified(value);
    if (FStatusBar) FStatusBar->SetPanelText(spModified, value ? "Modified" : "");
}

void TfmeChild::SetFileNameNoNotify(const std::string& fileName) {
    TCustomChildFrame::SetFileNameNoNotify(fileName);
    IPtr<ILangsFile> model;
    // The model is fetched under the frame lock but renamed outside it, so the lock isn't held
    // during a call into the model.
    GetCodeModel(model);
    if (model) model->SetFileName(fileName);
}

void TfmeChild::Initialize() {
    FBrackets = TBracketPairs();
    SetStatusText("Config", spEditorConfig);
    WatchEditorConfigFiles();
}

void TfmeChild::Activated() {
    ORVIK_ASSERT(IsMainThread());
    // The focus moves only in view mode 1 with the editor visible, and not when it already has it.
    if (GetViewMode() == 1 && FEditor->isVisible() && !FEditor->hasFocus()) FEditor->setFocus();
    UpdateCompletionScope();
    TMainFormRef form;
    // While the main form is busy, the completion scope is still updated, but no parse is
    // requested and no definitions are checked.
    if (form && form->IsBusy()) return;
    RequestParse();
    CheckDefinitions(false);
}

void TfmeChild::FinishInit() { SetStateFlag(tfsStarting, false); }

void TfmeChild::Deactivated() {
    // A request time of 0 means no request is pending, so a frame that loses activation drops its
    // idle work.
    SetParseRequestTime(0);
    EndIncrementalSearch();
}

void TfmeChild::DoClose(TCloseAction& action) {
    TCustomChildFrame::DoClose(action);
    // A queued ApplyFileTypeIfOpen can still arrive after the tab is closed; this flag is for
    // telling that case.
    FClosed = true;
    UnmonitorOwner(this);
    SaveFileState();
}

// ---- editor events -----------------------------------------------------------------------------

void TfmeChild::EditorChanged() {
    if (FLoading || FDestroying) return;
    // The value is read from the editor, since an edit can also clear it: undoing back to the
    // saved text is a change that leaves the document unmodified.
    SetModified(FEditor->isModified());
    SetChangedSinceBackup(true);
    if (!GetModified()) UpdateStatusBar();
    SetNeedParse(true);
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    if (model) {
        // The model is marked modified after each text change, even one that brings the editor
        // back to its saved state.
        model->SetModified(true);
        if (!model->HasFlag(1)) model->SetFlag(1, true);
    }
    FLastChangeTime = FLastEditTime = GetTickCount64Safe();
    RequestParse();
}

bool TfmeChild::TypingGoesOn() const {
    const uint64_t now = GetTickCount64Safe();
    // The ticks are unsigned, so now >= FLastEditTime must hold before the subtraction. After an
    // edit at tick 1000, typing goes on at 1399 and has ended at 1400; 0 means no edit yet.
    return FLastEditTime != 0 && now >= FLastEditTime && now - FLastEditTime < TypingPauseMs;
}

void TfmeChild::EditorStatusChanged(int updated) {
    if (FDestroying || FLoading) return;
    // Marks cover only the lines in view, so a vertical scroll or a content change makes them
    // incomplete or stale.
    if ((updated & (QsciScintillaBase::SC_UPDATE_V_SCROLL | QsciScintillaBase::SC_UPDATE_CONTENT)) && !FMarkText.empty())
        RefreshMarks();
    UpdateStatusBar();
    const int pos = FEditor->CaretPos();
    // The selection flag alone doesn't prove that the caret moved; comparing with the last
    // position avoids a parse request for an unmoved caret.
    if ((updated & QsciScintillaBase::SC_UPDATE_SELECTION) && pos != FLastCaretPos) {
        FLastCaretPos = pos;
        RequestParse();
    }
}

// ---- status bar --------------------------------------------------------------------------------

void TfmeChild::SetStatusText(const std::string& text, int panel) {
    if (FStatusBar) FStatusBar->SetPanelText(panel, text);
}

void TfmeChild::UpdateStatusBar() {
    if (!FStatusBar || !FEditor) return;
    const long caret = FEditor->CaretPos();
    if (FSearchMarkShown && !IsSearchInProgress()) {
        // The marks of a find go once the caret leaves the place the search left it.
        if (caret != FCaretAtLastCheck) HideSearchMark();
    }
    if (FIncSearchActive) {
        // While the caret stays where the search left it, the bar shows only the search text:
        // "foo" gives "Searching: foo". A caret elsewhere ends the search, and the normal panels
        // come back below.
        if (caret == FCaretAtLastCheck) {
            std::string text = rs_search_inc;
            text.replace(text.find("%s"), 2, FIncSearchText);
            FStatusBar->SetSimpleText(text);
            return;
        }
        EndIncrementalSearch();
        if (FIncSearchActive) return;
    }
    const TPoint p = CaretPoint();
    FStatusBar->SetSimple(false);
    SetStatusText(std::to_string(p.Y) + ": " + std::to_string(p.X), spCaret);
    SetStatusText(FEditor->overwriteMode() ? "OVR" : "INS", spInsertMode);
    SetStatusText(GetModified() ? "Modified" : "", spModified);
    SetStatusText(FEditor->isReadOnly() ? "ReadOnly" : "Writable", spReadOnly);
}

TPoint TfmeChild::CaretPoint() const {
    const long pos = FEditor->Sci(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long line = FEditor->Sci(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
    const long start = FEditor->Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    // Both parts are turned from 0-based to 1-based: a caret at byte 120, on line index 4 that
    // starts at byte 113, gives X = 8 and Y = 5.
    return TPoint{int(pos - start) + 1, int(line) + 1};
}

// ---- ITextChildForm ----------------------------------------------------------------------------

uint8_t TfmeChild::GetViewMode() {
    std::lock_guard lock(FrameLock());
    return FViewMode;
}

void TfmeChild::SetViewMode(uint8_t value) {
    std::lock_guard lock(FrameLock());
    FViewMode = value;
}

uint32_t TfmeChild::GetStateFlags() {
    std::lock_guard lock(FrameLock());
    return FStateFlags;
}

void TfmeChild::SetStateFlags(uint32_t value) {
    std::lock_guard lock(FrameLock());
    FStateFlags = value;
}

void TfmeChild::SetStateFlag(uint32_t mask, bool on) {
    std::lock_guard lock(FrameLock());
    // Read and write happen under one lock. A caller combining GetStateFlags and SetStateFlags
    // instead could lose a bit that another thread sets in between.
    FStateFlags = on ? (FStateFlags | mask) : (FStateFlags & ~mask);
}

void TfmeChild::GetCodeModel(IPtr<ILangsFile>& model) {
    std::lock_guard lock(FrameLock());
    model = FCodeModel;
}

namespace {

// Runs Read on the main thread through its queue and waits for the answer; false on a time-out.
bool ReadOnMainThread(const IPtr<ITextChildForm>& frame, const std::function<IPtr<IVariant>(ITextChildForm&)>& read,
                      IPtr<IVariant>& value) {
    IPtr<IPromise> promise = TPromise::NewDeferred(NewInterfaceVariant(IPtr<IInterface>(frame.get())));
    // The captures are copies because the queued call may run after the wait has timed out and the
    // caller has returned; the copied frame reference keeps the frame alive until then.
    TThread::Queue(nullptr, [promise, frame, read] { TPromise::Resolve(promise, read(*frame)); });
    value = promise->Wait(TextFromWorkerTimeoutMs);
    return value != nullptr;
}

}  // namespace

bool TfmeChild::GetText(std::string& text) {
    text.clear();
    // The main thread reads directly: waiting here for its own queue would block until the
    // time-out. A worker's call comes back through this branch once the queue runs it, and on a
    // time-out its text stays empty.
    if (IsMainThread()) {
        text = FEditor->GetText();
        return true;
    }
    IPtr<IVariant> value;
    if (!ReadOnMainThread(IPtr<ITextChildForm>(this),
                          [](ITextChildForm& f) {
                              std::string t;
                              f.GetText(t);
                              return NewStringVariant(t);
                          },
                          value))
        return false;
    text = value->AsString("");
    return true;
}

bool TfmeChild::GetLines(IPtr<IFPStringListUTF8>& lines) {
    lines = nullptr;
    if (IsMainThread()) {
        lines = NewStringListUTF8(false, false);
        // The editor's lines: a final break ends the last line and opens no new one.
        const int n = FEditor->LineCount();
        // "a", break, "b", break counts as 3 editor lines with an empty last one, giving 2. A text
        // without a final break keeps its full count, and an empty document, which the editor
        // counts as one line, gives 0.
        const int count = n > 1 && FEditor->GetLineText(n - 1).empty() ? n - 1 : (FEditor->Sci(QsciScintillaBase::SCI_GETLENGTH) ? n : 0);
        for (int i = 0; i < count; ++i) lines->Add(FEditor->GetLineText(i));
        return true;
    }
    IPtr<IVariant> value;
    if (!ReadOnMainThread(IPtr<ITextChildForm>(this),
                          [](ITextChildForm& f) {
                              IPtr<IFPStringListUTF8> l;
                              f.GetLines(l);
                              return NewInterfaceVariant(IPtr<IInterface>(l.get()));
                          },
                          value))
        return false;
    // The list travelled as a plain interface inside the variant, so its own interface is queried
    // back; a null result is reported as failure.
    lines = QueryIntf<IFPStringListUTF8>(value->AsInterface());
    return lines != nullptr;
}

}  // namespace orvik

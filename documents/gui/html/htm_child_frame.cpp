/*
 * Shows an HTML document as an editable page and as source text, and carries edits between the
 * two. Going to the design finds the body in the source and then patches the page's body or loads
 * the whole page; going back, or saving, puts the page's body markup into the source. Snapshots of
 * the source and the body markup tell whether there is anything to carry. A load ends later, in
 * the bridge's notice, and until then the source counts as the text. Calls into the page can wait
 * or throw, so deferred and idle work tests for a running call first.
 */
#include "documents/gui/html/htm_child_frame.h"

#include "documents/design/design_editing.h"
#include "documents/frames/document_temp_files.h"
#include "documents/frames/frame_help.h"
#include "documents/frames/main_form.h"
#include "documents/frames/main_form_messages.h"
#include "documents/gui/design/design_view.h"
#include "documents/services/services_state.h"
#include "editor/gui/source_editor/app_shortcuts.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_edit_scope.h"
#include "codemodel/filetypes/file_type_tables.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_events.h"
#include "foundation/threads/thread.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/prop_data_rec.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"
#include "foundation/text/wide_strings.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/html_text_routines.h"
#include "foundation/core/scope_guard.h"

#include <QApplication>
#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <set>

namespace orvik {

namespace {

// This pointer clears itself when the view is deleted; the frame pointer below does not, so the
// frame's destructor has to clear it.
QPointer<TDesignView> gActiveDesignView;
TfmeHtmChild* gActiveHtmlFrame = nullptr;
bool gAcceleratorLatch = false;
int gUndoUnitCounter = 0;

// The numbers follow the order in which the constructor adds the pages.
constexpr int kTabDesign = 0;
constexpr int kTabEdit = 1;

std::string Trimmed(const std::string& s) { return Trim(s); }

}  // namespace

// The factory is empty until one is set, so it is tested before each call. Being a static inside
// the function, it exists as soon as someone asks for it.
THtmPropManagerFactory& PropManagerFactory() {
    static THtmPropManagerFactory factory;
    return factory;
}

void SetHtmPropManagerFactory(THtmPropManagerFactory factory) { PropManagerFactory() = std::move(factory); }

namespace {
// As with the factory, the hook may be empty and callers test it first.
std::function<void()>& EndPropertyEditHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void SetEndPropertyEditHook(std::function<void()> hook) { EndPropertyEditHook() = std::move(hook); }

IDesignBrowser* ActiveDesignBrowser() { return gActiveDesignView ? gActiveDesignView->Browser() : nullptr; }
TfmeHtmChild* ActiveHtmlFrame() { return gActiveHtmlFrame; }
// Handed out by reference, so that code outside can set and clear the latch that OnKey reads on
// F4.
bool& DesignAcceleratorLatch() { return gAcceleratorLatch; }
// The counter grows with each call, so titles do not repeat while the program runs: WBUndo1,
// WBUndo2 and so on.
std::string NextDesignUndoUnitTitle() { return "WBUndo" + std::to_string(++gUndoUnitCounter); }

const TChildFrameClass& TfmeHtmChild::HtmFrameClass() {
    // Built on the first call and then shared; Parent links it to the text frame's class.
    static const TChildFrameClass cls = [] {
        TChildFrameClass c;
        c.Name = "TfmeHtmChild";
        c.QueryReload = [](const std::string&, IPtr<IInterface>& data) {
            data = nullptr;
            return true;
        };
        c.CreateChild = [](const std::string& fileName) -> TCustomChildFrame* {
            return TCustomChildFrame::CreateChildOf<TfmeHtmChild>(fileName);
        };
        c.Parent = &TfmeChild::TextFrameClass();
        return c;
    }();
    return cls;
}

TfmeHtmChild::TfmeHtmChild() {
    FContainer = new QWidget;
    FContainer->setObjectName("fmeHtmChild");
    auto* box = new QVBoxLayout(FContainer);
    box->setContentsMargins(0, 0, 0, 0);
    FPages = new QTabWidget(FContainer);
    FPages->setObjectName("pc1");
    FPages->setTabPosition(QTabWidget::South);
    box->addWidget(FPages);
    FDesignTab = new QWidget;
    FDesignTab->setObjectName("tabDesign");
    auto* designBox = new QVBoxLayout(FDesignTab);
    designBox->setContentsMargins(0, 0, 0, 0);
    FPages->addTab(FDesignTab, QStringLiteral("Design"));
    // The text frame's own widget becomes the Code page. The destructor takes it out again,
    // because the text frame and not the container owns it.
    QWidget* code = TfmeChild::GetWidget();
    code->setObjectName("tabEdit");
    FPages->addTab(code, QStringLiteral("Code"));
    // The page is chosen before the signal is connected, so that no switch starts here: the design
    // view does not exist before Initialize.
    FPages->setCurrentIndex(kTabEdit);
    // Queued: the page control switches with its updates off, and the switch waits for the page.
    QObject::connect(FPages, &QTabWidget::currentChanged, FContainer, [this](int index) { PagesChanged(index); },
                     Qt::QueuedConnection);
}

TfmeHtmChild::~TfmeHtmChild() {
    if (gActiveHtmlFrame == this) gActiveHtmlFrame = nullptr;
    if (FView && gActiveDesignView == FView) gActiveDesignView = nullptr;
    // The busy cursor is set for the whole application; without this it would outlive a frame
    // closed while its page loads.
    EndBusyCursor();
    // The registered event handler refers to this frame and must be gone before it is.
    CancelParseWait();
    // The two snapshot files go with their owner.
    NotifyTempFileOwnerDestroyed(this);
    if (FContainer) {
        // The code page is the text frame's widget: it goes with the text frame.
        if (QWidget* code = TfmeChild::GetWidget()) code->setParent(nullptr);
        FContainer->disconnect();
        delete FContainer.data();
    }
}

QWidget* TfmeHtmChild::GetWidget() { return FContainer.data(); }

// Null until Initialize has created the view.
IDesignBrowser* TfmeHtmChild::Browser() const { return FView ? FView->Browser() : nullptr; }

// ---- overrides -------------------------------------------------------------------------------

void TfmeHtmChild::Initialize() {
    TfmeChild::Initialize();
    // Both files are registered with this frame as their owner, which is how the destructor's
    // notice finds them.
    CreateTempFile(FSourceSnapshotFile, this, ".tmp");
    CreateTempFile(FDesignSnapshotFile, this, ".tmp");
    FView = new TDesignView(FDesignTab);
    FView->setObjectName("WebBrowser1");
    FDesignTab->layout()->addWidget(FView);
    FView->KeyHook = [this](QKeyEvent* key) { return OnKey(key); };
    QObject::connect(FView, &TDesignView::BridgeReady, FContainer, [this] {
        // An error of the page ends this handler, never the event loop.
        try {
            OnDownloadComplete();
        } catch (const EDesignError& e) {
            LogError(std::string("Design view: ") + e.what());
        }
    });
    // Each change notice refreshes the stored undo state that CanUndo and CanRedo return.
    QObject::connect(FView, &TDesignView::PageChanged, FContainer, [this] { ReadPageHistory(); });
    // A link clicked in the page never leaves it: the first navigation after a full load is the
    // load itself; reloads pass (the linked style sheets' refresh).
    FView->NavigationHook = [this](bool reload) {
        if (reload) return true;
        // FullDesignLoad clears this flag before it loads, so one navigation gets through and the
        // ones after it are refused.
        if (!FNavigationUsed) {
            FNavigationUsed = true;
            return true;
        }
        ++RefusedNavigations;
        return false;
    };
    FView->ContextMenuHook = [](const QPoint&) {};
    // A press in the page ends the property tree's edit (its value applied) and takes the focus.
    FView->MousePressHook = [this](QMouseEvent*) {
        // Ending the edit comes before the focus changes, so the value is applied while the tree
        // still has its state.
        if (EndPropertyEditHook()) EndPropertyEditHook()();
        if (FView && !FView->hasFocus()) FView->setFocus();
    };
    FSelectionIndex = -1;
    ObjInspLayoutChanged = true;
    // The first design load has to navigate to the file, as there is no page yet that could be
    // reloaded.
    FNavigationPending = true;
}

void TfmeHtmChild::Activated() {
    FSelectionIndex = -1;
    SetStateFlag(0x100, true);
    // Set before the base call, so that code run by it already finds this frame, and again after
    // it, so that this frame is the active one whatever that call did.
    gActiveHtmlFrame = this;
    TfmeChild::Activated();
    gActiveHtmlFrame = this;
    gActiveDesignView = InDesignView() ? FView : nullptr;
    CheckLinkedStyleSheets();
    TMainFormRef form;
    if (form && form->IsBusy()) return;
    // The focus moves once the current event is done. FContainer is the timer's context, so
    // nothing runs if the frame is gone by then.
    QTimer::singleShot(0, FContainer, [this] { HtmFrameMessage(FrameCmdFocusView, 0); });
}

// The page's undo state as its last change notice left it: these are asked while the editor
// paints, where no call into the page may wait.
bool TfmeHtmChild::CanUndo() {
    if (!InDesignView()) return TfmeChild::CanUndo();
    return FPageCanUndo;
}

bool TfmeHtmChild::CanRedo() {
    if (!InDesignView()) return TfmeChild::CanRedo();
    return FPageCanRedo;
}

bool TfmeHtmChild::GetModified() {
    if (!InDesignView()) return TfmeChild::GetModified();
    // Edits made in the page are not in the source until the next rebuild, so an undoable page
    // edit counts as a change too.
    return TfmeChild::GetModified() || FPageCanUndo;
}

void TfmeHtmChild::ReadPageHistory() {
    // Asking the page again while a call is still waiting would nest the calls.
    if (FView && FView->InCall()) {
        // A notice delivered while a call waits: read once that call is done.
        QTimer::singleShot(10, FContainer, [this] { ReadPageHistory(); });
        return;
    }
    try {
        FPageCanUndo = WBCanUndo(Browser());
        FPageCanRedo = WBCanRedo(Browser());
    } catch (const EDesignError&) {
        // The states stay as they were; the next notice reads them again.
    }
}

void TfmeHtmChild::Undo() {
    if (!InDesignView()) return TfmeChild::Undo();
    WBExecCommand(Browser(), u"Undo");
    if (EndPropertyEditHook()) EndPropertyEditHook()();
    // Read at once, so that the menu states fit without waiting for the page's notice.
    ReadPageHistory();
    if (FView) FView->setFocus();
}

void TfmeHtmChild::Redo() {
    if (!InDesignView()) return TfmeChild::Redo();
    WBExecCommand(Browser(), u"Redo");
    if (EndPropertyEditHook()) EndPropertyEditHook()();
    ReadPageHistory();
    if (FView) FView->setFocus();
}

void TfmeHtmChild::FileNameChanged(const std::string& oldFileName) {
    TfmeChild::FileNameChanged(oldFileName);
    // The browser still holds the old address and a reload would show the old file, so the next
    // full load must navigate. A change that names the same file keeps the page.
    if (!IsSameFileName(oldFileName, GetFileName())) FNavigationPending = true;
}

bool TfmeHtmChild::DoSaveToFile(const std::string& fileName, bool markSaved) {
    // Design edits live in the page alone, so they are brought into the editor before its text is
    // written. While the page is still loading the source is the valid text and is saved as it is.
    if (InDesignView() && FDesignLoaded) RebuildSourceFromDesign();
    return TfmeChild::DoSaveToFile(fileName, markSaved);
}

void TfmeHtmChild::DoLoadFromFile(const std::string& fileName, const std::string& encoding,
                                  const IPtr<IInterface>& data) {
    TfmeChild::DoLoadFromFile(fileName, encoding, data);
    // Loading can happen before Initialize has made the view; then there is no page to update.
    if (!FView) return;
    if (InDesignView()) {
        // The body range belongs to the previous text and must be found again before
        // FullDesignLoad tests it.
        FindBodyRange();
        FullDesignLoad();
    } else if (WBGetDocument(Browser())) {
        // In the source view the page is not touched now; it is marked as outdated, and the next
        // switch to the design loads it in full.
        FFullReloadNeeded = true;
    }
}

void TfmeHtmChild::CaretLanguageChanged(int oldKind, int newKind) {
    TfmeChild::CaretLanguageChanged(oldKind, newKind);
    if (oldKind == newKind) return;
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    // Kinds 4 and 5 both set the host kind by hand, so a change between them keeps it. Leaving
    // them for another kind gives the choice back to the file's name.
    if (newKind == 4 || newKind == 5) {
        if (model) model->SetHostKind(2);  // hoASP
        PostMainFormMessage(WM_USER, MainCmdHostKind, TMsgParam(intptr_t(2)));
    } else if (oldKind == 4 || oldKind == 5) {
        // The model derives the host kind from the file's name again.
        if (model) {
            model->SetHostKindFromMask(false);
            InitFileHostKind(model);
        }
        // The main form is told even without a model; the kind is then 0.
        PostMainFormMessage(WM_USER, MainCmdHostKind, TMsgParam(intptr_t(model ? model->GetHostKind() : 0)));
    }
}

// Gives the text as it would be after a rebuild without changing the editor, so asking for it adds
// no undo step. Until the page has loaded, the editor's text is the answer.
void TfmeHtmChild::GetEditorText(std::string& text) {
    if (!InDesignView() || !FDesignLoaded) return TfmeChild::GetEditorText(text);
    BuildSourceFromDesign(true, text);
}

bool TfmeHtmChild::PrepareItemInfo(TLangsItemInfo& itemInfo, bool atCaret) {
    // In the design view the editor's caret does not follow the selected element, so a lookup at
    // that caret would describe the wrong place.
    if (InDesignView()) return false;
    return TfmeChild::PrepareItemInfo(itemInfo, atCaret);
}

bool TfmeHtmChild::GetTagHelpTopic(std::string& topic) {
    topic.clear();
    // The source view's tag needs the markup scan at the caret; the design view has its element.
    if (!InDesignView()) return false;
    IHTMLElementPtr e = WBGetSelectedElement(Browser());
    if (!e) return false;
    try {
        // The page names elements in upper case; the tables' HTML5 names are lower case.
        std::string tag = WideToUTF8(e->tagName());
        // Going through unsigned char matters: tolower is undefined for negative values, which
        // bytes of UTF-8 text can be.
        for (char& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
        dmHtml().GetTagHelpTopic(tag, topic);
    } catch (const EDesignError&) {
        // A page that cannot answer now (loading, or closed) has no element to give help on.
        topic.clear();
    }
    return !topic.empty();
}

void TfmeHtmChild::UpdateCompletionScope() {
    TfmeChild::UpdateCompletionScope();
    // The markup tables are shared, so the document type is set again whenever this frame's scope
    // is updated; otherwise the choice of another frame would remain.
    dmHtml().SetDocType(GetFileType() == 6 ? 1000 : 10);
    if (PropManagerFactory()) PropManagerFactory()(this);
}

// Follows the same order as ShowContextHelp, so a tag that has a help topic counts as a keyword in
// the design view.
bool TfmeHtmChild::IsKeywordAtCaret() {
    std::string topic;
    if (GetTagHelpTopic(topic)) return true;
    return !InDesignView() && TfmeChild::IsKeywordAtCaret();
}

void TfmeHtmChild::ShowContextHelp() {
    std::string topic;
    if (GetTagHelpTopic(topic)) {
        FrameShowHelpTopic("htm4.01", topic);
        return;
    }
    if (!InDesignView()) TfmeChild::ShowContextHelp();
}

intptr_t TfmeHtmChild::HtmFrameMessage(int command, intptr_t param) {
    switch (command) {
        case FrameCmdToggleDesign:
            // The latch is set with each toggle, so the next F4 that reaches OnKey only clears it.
            // Here just the tab changes; the switch itself follows in PagesChanged through the
            // queued signal.
            gAcceleratorLatch = true;
            FPages->setCurrentIndex(FPages->currentIndex() == kTabEdit ? kTabDesign : kTabEdit);
            return 1;
        case FrameCmdFocusView:
            if (FPages->currentIndex() == kTabEdit) {
                // The editor takes the focus only while it is visible and enabled, as this message
                // can arrive late, from the timer in Activated.
                if (Editor()->isVisible() && Editor()->isEnabled()) Editor()->setFocus();
            } else if (FView) {
                FView->setFocus();
            }
            return 1;
        case FrameCmdFocusBrowser:
            if (FView) FView->setFocus();
            return 1;
        default: return TfmeChild::FrameMessage(command, param);
    }
}

// ---- keys in the page ------------------------------------------------------------------------

bool TfmeHtmChild::OnKey(QKeyEvent* key) {
    const int k = key->key();
    // The keypad flag is removed so that it plays no part in the tests on the modifiers.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (k == Qt::Key_S) gAcceleratorLatch = true;
    bool handled = false;
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        handled = true;
    } else if (mods & Qt::ControlModifier) {
        const bool shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
        // With Ctrl held, Shift passes on Z, Alt passes on O, R, S and T, and neither of them
        // passes on G, K, N, O and S. Ctrl+Alt+S goes to the main window, for example, while
        // Ctrl+Shift+S does not.
        const bool forward = (shift && !alt && k == Qt::Key_Z) ||
                             (alt && !shift && (k == Qt::Key_O || k == Qt::Key_R || k == Qt::Key_S || k == Qt::Key_T)) ||
                             (!shift && !alt &&
                              (k == Qt::Key_G || k == Qt::Key_K || k == Qt::Key_N || k == Qt::Key_O || k == Qt::Key_S));
        if (forward) {
            // The key counts as handled whether or not the main window has a shortcut for it.
            handled = true;
            // The main window's shortcuts work in the page too.
            QKeyEvent copy(QEvent::KeyPress, k, key->modifiers(), key->text());
            MainFormIsShortcut(copy);
        }
    } else if (k == Qt::Key_F4) {
        // While the latch is set, F4 does nothing but clear it, and the next one toggles. This
        // keeps a single press from switching there and back.
        if (gAcceleratorLatch) {
            gAcceleratorLatch = false;
        } else if (InDesignView()) {
            gAcceleratorLatch = true;
            HtmFrameMessage(FrameCmdToggleDesign, 0);
        } else {
            HtmFrameMessage(FrameCmdToggleDesign, 0);
        }
        handled = true;
    } else if (k == Qt::Key_F1) {
        if (FLastKey != Qt::Key_P) ShowContextHelp();
        handled = true;
    }
    // Stored for every key, so that the F1 test sees the key pressed just before it.
    FLastKey = k;
    return handled;
}

// ---- synchronisation -------------------------------------------------------------------------

void TfmeHtmChild::PagesChanged(int) {
    // A change of tab that comes while a switch is under way is left alone.
    if (FSwitching) return;
    if (FView && FView->InCall()) {
        // A switch delivered while a call waits for the page: the page's history is read only once
        // that call is done, and the switch to the source needs it to carry the design's edits.
        QTimer::singleShot(10, FContainer, [this] { PagesChanged(FPages->currentIndex()); });
        return;
    }
    // An edit in the tag inspector belongs to the view it started in.
    if (EndPropertyEditHook()) EndPropertyEditHook()();
    // The tab is read now instead of taken from the signal, which is queued. After two quick
    // changes the last tab counts, and the second notice finds the view already right and does
    // nothing.
    const int index = FPages->currentIndex();
    if (index == kTabDesign) {
        if (InDesignView()) return;
        IPtr<ILangsFile> model;
        GetCodeModel(model);
        if (model && model->GetParsing()) {
            // The body range needs the parse's end: the switch waits for it (the busy cursor too).
            if (!FBusyCursor && !FDesignLoaded) {
                FBusyCursor = true;
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
            WaitForParse(model.get());
            return;
        }
        SwitchToDesignView();
    } else {
        // Going back to the code while the parse is awaited gives up the switch; the view is still
        // the source then, so there is nothing to undo.
        CancelParseWait();
        if (InDesignView()) SwitchToSourceView();
    }
}

void TfmeHtmChild::WaitForParse(ILangsFile* model) {
    // Ends an earlier wait first, so that there is never more than one registration for this
    // frame.
    CancelParseWait();
    FWaitingForParse = true;
    RegisterAppEvent(LangsFileStateEvent(), AppEventProc(this, "TfmeHtmChild.ParseWait", [this, model](void* data, bool&, int&) {
        auto* d = static_cast<TLangsFileStateData*>(data);
        // The event comes for all files and all states; only the moment when this model's items
        // have been swapped in ends the wait.
        if (!d || d->State != TLangsFileState::ItemsSwapped || d->File != model) return;
        // Queued, so that the handler is not unregistered while its own event is still being
        // delivered. By the time this runs the wait may be cancelled or the tab changed, so both
        // are tested again.
        TThread::Queue(nullptr, [this] {
            if (!FWaitingForParse) return;
            CancelParseWait();
            if (FPages->currentIndex() == kTabDesign && !InDesignView()) SwitchToDesignView();
        });
    }));
}

void TfmeHtmChild::CancelParseWait() {
    if (!FWaitingForParse) return;
    FWaitingForParse = false;
    // The handler is found by its owner and name, so an empty procedure is enough to remove it.
    UnregisterAppEvent(LangsFileStateEvent(), AppEventProc(this, "TfmeHtmChild.ParseWait", nullptr));
    // This cursor was set for the wait. If the design switch goes on, SwitchToDesignView sets it
    // again for the load.
    if (!FDesignLoaded) EndBusyCursor();
}

void TfmeHtmChild::EndBusyCursor() {
    // Qt stacks override cursors, so each one set must be restored exactly once; the flag sees to
    // that even when several paths end here.
    if (FBusyCursor) {
        FBusyCursor = false;
        QApplication::restoreOverrideCursor();
    }
}

void TfmeHtmChild::FindBodyRange() {
    std::string text = Editor()->GetText();
    // The caret is turned into an element's index counted from the body, which selects the
    // matching element in the page later.
    FSelectionIndex = SelectionIndexAtCaret(text, size_t(Editor()->CaretPos()));
    // The namespace is needed because the member function of the same name would hide the free
    // one.
    FBody = orvik::FindBodyRange(text);
    if (!FBody.Found) {
        TMainFormRef form;
        if (form) form->ShowPopupNotice(htmchildoldfm_s_body_tag_not_found, std::string(), 0, -1, -1);
    }
}

void TfmeHtmChild::SwitchToDesignView() {
    if (!FView) return;
    // Must come first: patching the body, loading the page and selecting the element all use what
    // is found here.
    FindBodyRange();
    SetViewMode(0);
    gActiveDesignView = FView;
    SendMainFormMessage(WM_USER, MainCmdEnableStyles);
    // Three outcomes are possible: a full load when there is no page in step with the source, a
    // new body when only the source has changed since the snapshot, and nothing when both still
    // agree.
    if (!FFullReloadNeeded) {
        if (FNavigationPending || !FSnapshotsValid) {
            // Blanks at either end of the text are ignored, so they alone do not cause an update.
            FFullReloadNeeded = true;
        } else if (Trimmed(LoadTextFile(FSourceSnapshotFile)) != Trimmed(Editor()->GetText())) {
            UpdateBodyFromSource();
            // The page now matches the source again, so both snapshots are renewed for the next
            // comparison.
            SaveSnapshots();
        }
    }
    // Design mode first: the browser keeps it for the page it loads.
    WBSetDesignMode(Browser(), !ReadOnly());
    if (FFullReloadNeeded) {
        // The cursor stays until OnDownloadComplete, because the load goes on after this method
        // returns.
        if (!FDesignLoaded && !FBusyCursor) {
            FBusyCursor = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        FullDesignLoad();
    } else {
        // The page is already there, so the element can be selected now; after a full load
        // OnDownloadComplete does it.
        SelectElementForCaret();
    }
    SetNeedParse(true);
    FView->setFocus();
}

void TfmeHtmChild::SwitchToSourceView() {
    EndBusyCursor();
    SetViewMode(1);
    gActiveDesignView = nullptr;
    bool changed = false;
    if (FDesignLoaded) {
        // The stored undo state may lag behind the page, and without valid snapshots it alone
        // decides whether the design's edits are carried over.
        ReadPageHistory();
        if (FSnapshotsValid) {
            std::u16string body;
            GetBodyOuterHtml(body);
            // The comparison is with the page's own markup at the last snapshot and not with the
            // source, since a browser writes markup differently even where nothing was edited.
            changed = LoadWideFile(FDesignSnapshotFile) != body;
        } else {
            changed = FPageCanUndo;
        }
    }
    int selection = -1;
    if (FDesignLoaded) {
        const int selected = WBGetSelectedSourceIndex(Browser());
        IHTMLElementPtr body = WBGetBody(Browser());
        // Source indexes count from the top of the page. With the body at 5 and the selected
        // element at 12, 7 is kept, which does not depend on what stands before the body.
        if (selected >= 0 && body) selection = selected - body->sourceIndex();
    }
    // Without an edit the source is not touched, so merely looking at the design leaves its
    // formatting alone.
    if (changed) RebuildSourceFromDesign();
    Editor()->setFocus();
    SendMainFormMessage(WM_USER, MainCmdDisableStyles);
    // Set after the rebuild, so that the caret is placed in the text as it is now.
    FSelectionIndex = selection;
    if (FSelectionIndex >= 0) PlaceCaretForSelection();
    SetNeedParse(true);
    RequestParse();
}

void TfmeHtmChild::FullDesignLoad() {
    // From here until OnDownloadComplete the page does not count, and reading or saving the text
    // uses the editor.
    FDesignLoaded = false;
    // A changed document is written to its file (the file as it was goes to the backup), so the
    // page shows the current text.
    BackupChildToTemp(this, true, false);
    FNavigationUsed = false;
    const uint8_t type = GetFileType();
    if (!FBody.Found) {
        // No body: a blank page from the skeleton; the user's file stays as it is.
        WBLoadFromString(Browser(), u"<html><body></body></html>");
    } else if (type == ftAsp || type == ftPhp || type == 6) {
        // These types are given to the browser as text from the editor instead of by the file's
        // address.
        TWideStringList lines;
        lines.SetText(UTF8ToWide(Editor()->GetText()));
        WBLoadFromString(Browser(), lines.GetText());
    } else if (FNavigationPending || !WBGetDocument(Browser())) {
        // A new file name or an empty browser needs the address; a reload would have nothing, or
        // the wrong file, to load.
        WBNavigate(Browser(), UTF8ToWide(QUrl::fromLocalFile(QString::fromStdString(GetFileName())).toString().toStdString()));
    } else {
        // The browser already holds this address, and a reload reads the file that the backup
        // above has just written.
        Browser()->Reload();
    }
    FNavigationPending = false;
    FFullReloadNeeded = false;
}

void TfmeHtmChild::OnDownloadComplete() {
    // The bridge can report before the document is complete; such a notice is passed over.
    if (!WBDocumentReady(Browser())) return;
    FDesignLoaded = true;
    EndBusyCursor();
    ReadPageHistory();
    SetNeedParse(true);
    // Markup after a load can differ from that before it, so valid snapshots are renewed from the
    // new page. Without this the next switch would take the difference for an edit.
    if (FSnapshotsValid) SaveSnapshots();
    SelectElementForCaret();
    RecordSheetTimes();
}

namespace {

// The local file of a style sheet's address; empty for other addresses.
std::string SheetFileName(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    return u.isLocalFile() ? u.toLocalFile().toStdString() : std::string();
}

int64_t FileTimeOf(const std::string& fileName) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(fileName, ec);
    // A file that cannot be read has the time 0, so a style sheet that disappears or comes back
    // also shows as a change.
    return ec ? 0 : int64_t(t.time_since_epoch().count());
}

}  // namespace

void TfmeHtmChild::RecordSheetTimes() {
    // The list is rebuilt with each load, because the page may link other sheets now. Sheets that
    // are not local files are left out, as they have no file time to compare.
    FSheetTimes.clear();
    for (const std::string& url : WBGetStyleSheetUrls(Browser())) {
        const std::string name = SheetFileName(url);
        if (!name.empty()) FSheetTimes.emplace_back(name, FileTimeOf(name));
    }
}

void TfmeHtmChild::CheckLinkedStyleSheets() {
    if (!InDesignView() || !FDesignLoaded || FSheetTimes.empty()) return;
    bool changed = false;
    TMainFormRef form;
    ICustomChildFormArray docs;
    if (form) form->GetChildInterfaces(docs, false, std::string());
    // Taken by reference, so the new time is stored in the list and the same change does not
    // reload the page again.
    for (auto& [name, time] : FSheetTimes) {
        for (const auto& doc : docs) {
            TCustomChildFrame* other = doc ? doc->GetChildFrame() : nullptr;
            // A changed document is written to its file by its backup.
            if (other && other != this && IsSameFileName(other->GetFileName(), name))
                BackupChildToTemp(other, true, false);
        }
        // Read after the backup above, so that a sheet written just now is noticed in this same
        // round.
        const int64_t now = FileTimeOf(name);
        // Any difference counts, so a sheet put back to an older copy reloads the page too.
        if (now != time) {
            time = now;
            changed = true;
        }
    }
    if (!changed) return;
    // A reload reads the file, so this document's changes have to be in it first.
    BackupChildToTemp(this, true, false);
    Browser()->Reload();
}

void TfmeHtmChild::UpdateBodyFromSource() {
    IHTMLElementPtr body = WBGetBody(Browser());
    if (!body) return;
    WBBeginUndoUnit(Browser(), u"");
    // The guard closes the undo unit on every way out, also when a call into the page throws, so
    // content and attributes are undone together.
    TScopeGuard endUnit([this] { WBEndUndoUnit(Browser()); });
    WBSetBodyContent(Browser(), UTF8ToWide(GetBodyContent()));
    ApplyBodyAttributes();
}

void TfmeHtmChild::ApplyBodyAttributes() {
    IHTMLElementPtr body = WBGetBody(Browser());
    if (!body) return;
    // Removes the attributes set by the previous call before the list is filled again.
    for (const auto& [name, value] : FBodyAttributes) body->removeAttribute(UTF8ToWide(name));
    FBodyAttributes.clear();
    TTVPropDataRecArray props;
    // Without a body in the source the list stays empty, and the loop below then clears the page's
    // body of all its attributes.
    if (FBody.Found) {
        const std::string attrs = BodyAttributesText(Editor()->GetText(), FBody);
        TStringListUTF8 names;
        if (!attrs.empty()) SplitTagAttributes(attrs, names, props, 0);
    }
    // The page's body carries exactly the source's attributes: one the list no longer names (the
    // list empties with every rebuild) would otherwise stay on the page and come back on saving.
    for (const std::u16string& name : body->attributeNames()) {
        bool inSource = false;
        for (const auto& p : props) inSource = inSource || UTF8ToWide(p.Name) == name;
        if (!inSource) body->removeAttribute(name);
    }
    for (const auto& p : props) {
        if (p.Name.empty()) continue;
        body->setAttribute(UTF8ToWide(p.Name), UTF8ToWide(p.Value));
        // Remembered so that the next call knows what to remove.
        FBodyAttributes.emplace_back(p.Name, p.Value);
    }
}

void TfmeHtmChild::GetBodyOuterHtml(std::u16string& html) {
    html.clear();
    try {
        if (IHTMLElementPtr body = WBGetBody(Browser())) html = body->outerHTML();
    } catch (const EDesignError&) {
        // A page that cannot answer now (loading, or closed) has no body.
        html.clear();
    }
}

std::string TfmeHtmChild::GetBodyContent() {
    if (!FBody.Found) return {};
    const std::string text = Editor()->GetText();
    // The range can come from a longer text; past the end substr would throw, so the content is
    // then taken as empty.
    if (FBody.ContentStart + FBody.ContentLength > text.size()) return {};
    return text.substr(FBody.ContentStart, FBody.ContentLength);
}

void TfmeHtmChild::BuildSourceFromDesign(bool format, std::string& text) {
    text = Editor()->GetText();
    // Only a range that still is the body is cut; else it is found again in the current text.
    if (!BodyRangeFits(text, FBody)) FBody = orvik::FindBodyRange(text);
    if (FBody.Found) {
        std::u16string body;
        GetBodyOuterHtml(body);
        std::string markup = Trim(WideToUTF8(body));
        // Browsers write tag names in upper case or lower case as they like; the source gets them
        // in lower case.
        LowerCaseTagNames(markup);
        // The page moves blanks (those after "</body>" among them) into the body: the source's
        // own whitespace stays outside what the design edit changed.
        markup = KeepSourceWhitespace(std::string_view(text).substr(FBody.BodyStart, FBody.BodyLength), markup);
        // Only the body is exchanged, so the doctype, the head and whatever follows the body stay
        // byte for byte.
        text.replace(FBody.BodyStart, FBody.BodyLength, markup);
    } else {
        // A source without a body has no place to put the markup, so the whole page becomes the
        // text.
        std::u16string page;
        WBGetDocumentHtml(Browser(), page);
        text = WideToUTF8(page);
        LowerCaseTagNames(text);
    }
    // The window's beautifier works on a frame: the source is formatted where it is put into the
    // editor (RebuildSourceFromDesign).
    (void)format;
}

void TfmeHtmChild::RebuildSourceFromDesign() {
    // The list describes what the old source asked for, which no longer holds once the page's body
    // becomes the source.
    FBodyAttributes.clear();
    std::string rebuilt;
    BuildSourceFromDesign(true, rebuilt);
    const std::string current = Editor()->GetText();
    TMainFormRef form;
    const bool beautify = form && form->IsBeautifierEnabled();
    if (rebuilt != current || beautify) {
        text_detail::TUndoBlock block(*Editor());
        // Only the bytes that differ are replaced: one undoable change, the rest untouched.
        size_t head = 0;
        while (head < current.size() && head < rebuilt.size() && current[head] == rebuilt[head]) ++head;
        // The tail may not reach back into the head. From "<p>ab</p>" to "<p>axb</p>" the head is
        // 4 and the tail 5, so nothing is removed at 4 and the single "x" is inserted there.
        size_t tail = 0;
        while (tail < current.size() - head && tail < rebuilt.size() - head &&
               current[current.size() - 1 - tail] == rebuilt[rebuilt.size() - 1 - tail])
            ++tail;
        if (rebuilt != current)
            text_detail::ReplaceRange(*Editor(), int(head), int(current.size() - tail),
                                      rebuilt.substr(head, rebuilt.size() - head - tail));
        // The window's beautifier formats the rebuilt source (the same undo step).
        if (beautify) form->BeautifyDocument(this, Editor()->GetUseTabs(), Editor()->GetIndentSize());
    }
    // Offsets have moved with the new text, and the beautifier may have moved them again, so the
    // range is found afresh.
    FBody = orvik::FindBodyRange(Editor()->GetText());
    // Page and source now say the same, which is what makes the snapshots usable for later
    // comparisons.
    FSnapshotsValid = true;
    SaveSnapshots();
}

// The two files must describe the same moment: one tells whether the source has changed since, the
// other whether the page has. Call it only while both are in step.
void TfmeHtmChild::SaveSnapshots() {
    SaveTextFile(FSourceSnapshotFile, Editor()->GetText(), false);
    std::u16string body;
    GetBodyOuterHtml(body);
    SaveWideFile(FDesignSnapshotFile, body, false);
}

void TfmeHtmChild::SelectElementForCaret() {
    if (FSelectionIndex < 0) return;
    IHTMLElementPtr body = WBGetBody(Browser());
    if (!body) return;
    // Reverses the subtraction made when the selection was read: index 7 with the body at 5 is
    // element 12. An index of -1 stands for no selection.
    const int index = body->sourceIndex() + FSelectionIndex;
    if (index < 0) return;
    if (IHTMLElementPtr e = WBGetElementAt(Browser(), index)) WBSelectElementText(Browser(), e.get());
}

void TfmeHtmChild::PlaceCaretForSelection() {
    const std::string text = Editor()->GetText();
    const size_t pos = TagPositionForSelection(text, FSelectionIndex);
    // No tag for this index: the caret stays where it is.
    if (pos == std::string::npos) return;
    Editor()->SetCaretPos(int(pos));
}

std::vector<TPageItem> TfmeHtmChild::FillItemsFromPage(const std::function<bool()>& stop) {
    std::vector<TPageElement> elements;
    IHTMLElementPtr body = WBGetBody(Browser());
    if (!body) return {};
    // All elements in one call of the page.
    const std::string answer = Browser()->Call("pageElements", "{}");
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(answer));
    // An answer that is no valid array gives no rows, and missing values in a row become an empty
    // tag, depth 0 or index -1, so odd answers do not stop the loop.
    for (const QJsonValue& v : doc.array()) {
        const QJsonArray row = v.toArray();
        TPageElement e;
        e.Tag = row.at(0).toString().toStdString();
        e.Depth = row.at(1).toInt();
        e.SourceIndex = row.at(2).toInt(-1);
        const QJsonObject attrs = row.at(3).toObject();
        for (auto it = attrs.begin(); it != attrs.end(); ++it)
            e.Attributes[it.key().toStdString()] = it.value().toString().toStdString();
        elements.push_back(std::move(e));
    }
    // Without a stop test from the caller, the parser's own one is used.
    return BuildPageItems(body->sourceIndex(), elements, stop ? stop : std::function<bool()>(ParseMustStop));
}

void TfmeHtmChild::GetSelectedStartTag(bool addClosing, std::string& text) {
    text.clear();
    IHTMLElementPtr e = WBGetSelectedElement(Browser());
    if (!e) return;
    const std::string outer = WideToUTF8(e->outerHTML());
    const size_t lt = outer.find('<'), gt = outer.find('>');
    if (lt == std::string::npos || gt == std::string::npos || gt < lt) return;
    // Keeps the part up to the first ">": a selected paragraph with the class "x" gives its
    // opening tag alone, without the content.
    text = outer.substr(lt, gt - lt + 1);
    if (addClosing) {
        std::string tag = WideToUTF8(e->tagName());
        for (char& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
        // These elements have no content and therefore no closing tag.
        static const std::set<std::string> kEmpty = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                     "link", "meta", "param", "source", "track", "wbr"};
        if (!kEmpty.count(tag)) text += "</" + tag + ">";
    }
}

// ---- the design view and the code model ------------------------------------------------------

void TfmeHtmChild::RefreshView() {
    // The source view needs no polling of the page.
    if (InDesignView()) RefreshDesignView();
}

void TfmeHtmChild::RefreshDesignView() {
    // Runs only when the page is loaded and idle, as a call made during another one would nest.
    if (!FDesignLoaded || !FView || FView->InCall() || Browser()->Busy()) return;
    // Takes page edits into the frame's modified flag, since GetModified counts them in the design
    // view.
    SetModified(GetModified());
    bool changed = false;
    try {
        std::u16string markup;
        // If a parse is already due, the markup need not be fetched to find that out.
        const bool wasMarked = NeedParse();
        if (!wasMarked) {
            GetBodyOuterHtml(markup);
            if (markup != FLastBodyMarkup) SetNeedParse(true);
        }
        if (NeedParse()) {
            // In the marked case the markup was not read, so the empty string is stored; the next
            // unmarked refresh then sees a difference and stores the current markup.
            FLastBodyMarkup = wasMarked ? std::u16string() : markup;
            changed = true;
        }
        // The selection is followed only while the user works in the page, so another control with
        // the focus does not change it.
        if (FView->hasFocus()) {
            const int selected = WBGetSelectedSourceIndex(Browser());
            IHTMLElementPtr body = WBGetBody(Browser());
            if (selected >= 0 && body && selected - body->sourceIndex() != FSelectionIndex) {
                FSelectionIndex = selected - body->sourceIndex();
                changed = true;
            }
        }
    } catch (const EDesignError&) {
        // A page that does not answer is read at the next refresh.
        return;
    }
    // New markup and a new selection share one request.
    if (changed) RequestParse();
}

void TfmeHtmChild::ParseIdle() {
    TfmeChild::ParseIdle();
    if (!InDesignView()) return;
    TLangsItemInfo* info = GetSharedItemInfo(0);
    if (!info) return;
    int located = -1;
    if (FDesignLoaded && FView && !FView->InCall() && !Browser()->Busy()) {
        try {
            located = WBGetSelectedSourceIndex(Browser());
        } catch (const EDesignError&) {
            // A page that cannot answer now (loading, or closed) has no selected element.
            located = -1;
        }
    }
    // In the design view this field holds the selected element's source index, which matches the
    // StartPos that PutPageItems gives the element's item; -1 means that none is selected.
    info->DeclPos = located < 0 ? -1 : located;
}

void TfmeHtmChild::RefreshViewItems(bool force) {
    if (!InDesignView() || !FDesignLoaded || !FView || FView->InCall() || Browser()->Busy()) return;
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    if (!model) return;
    // Unless forced, the items are rebuilt only when the model is marked as changed, as reading
    // all elements from the page is costly.
    if (!force && !model->GetChanged()) return;
    model->SetChanged(false);
    std::vector<TPageItem> pageItems;
    try {
        pageItems = FillItemsFromPage();
    } catch (const EDesignError&) {
        // A page that cannot answer now (loading, or closed): the next refresh fills the items.
        return;
    }
    PutPageItems(pageItems);
}

void TfmeHtmChild::PutPageItems(const std::vector<TPageItem>& pageItems) {
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    IPtr<ILangsFileItems> items;
    if (model) model->GetItems(items);
    if (!items) return;
    items->Clear();
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(1);
    std::vector<int32_t> indexes;
    indexes.reserve(pageItems.size());
    for (const TPageItem& p : pageItems) {
        // Parents are given as places in the page's list and translated into the model's own
        // indexes. An item whose parent is 1 gets indexes[1]; a parent that has not been added yet
        // counts as none, so parents must come first.
        const int32_t parent = p.Parent >= 0 && size_t(p.Parent) < indexes.size() ? indexes[size_t(p.Parent)] : -1;
        const int32_t index = items->AddItem(p.Name, parent, opts, 0, 1);
        if (TLangsVarInfRec* rec = items->GetItem(index)) {
            // The element's source index is the item's position (the located one in ParseIdle).
            rec->StartPos = p.SourceIndex;
            rec->EndPos = p.SourceIndex;
            rec->TypeName = p.TypeText;
            rec->LangKind = 1;
        }
        // Added even when GetItem returned nothing, so that places in this list keep matching
        // those in pageItems.
        indexes.push_back(index);
    }
}

}  // namespace orvik

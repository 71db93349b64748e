/*
 * Shows one stylesheet on two pages, a designer and a code page, with a single editor widget that
 * moves to whichever page is current. In the design view, text changes are gathered into one
 * queued pass that refreshes the preview and, for changes typed or undone, starts a parse cycle.
 * That cycle ends when the code explorer reports its tree rebuilt; the rule at the caret is then
 * looked up by name. Choosing a rule normally goes through the explorer's focus, whose hook feeds
 * the designer, stores the rule's range and selects a matching element in the preview. Positions
 * held in the explorer's items must agree with the text, so delayed edits are parsed before the
 * focus moves or a rule is renamed.
 */
#include "documents/gui/css/css_child_frame.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/design/design_editing.h"
#include "documents/frames/document_temp_files.h"
#include "documents/frames/frame_help.h"
#include "documents/frames/main_form.h"
#include "documents/gui/css/css_design_frame.h"
#include "documents/gui/design/design_view.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/hooks/code_explorer.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/app_events.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/html_text_routines.h"
#include "widgets/controls/history_combo.h"
#include "widgets/trees/string_tree.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace orvik {

namespace {

// Set on activation. A closing frame clears it only if it still points to that frame, so closing a
// background document leaves the active one in place.
TfmeCssChild* gActiveCssFrame = nullptr;

// These indices follow the order of the addTab calls in the constructor and must change with it.
constexpr int kTabDesign = 0;
constexpr int kTabEdit = 1;
constexpr char kSection[] = "TfmeCssChild";

// The editor's focus arriving (its "enter" event).
class TFocusInFilter : public QObject {
public:
    TFocusInFilter(QObject* parent, std::function<void()> onFocusIn) : QObject(parent), FOnFocusIn(std::move(onFocusIn)) {}
    // Only watches: the base result is returned, so the editor still receives its focus event.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::FocusIn && FOnFocusIn) FOnFocusIn();
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> FOnFocusIn;
};

// "&" and the quote of an attribute value written as entities.
std::string AttributeText(const std::string& s) {
    // One pass over the bytes, so the ampersand of an entity just written is not escaped a second
    // time. Only the double quote needs care beside it, because UpdatePreview puts the value
    // between double quotes.
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// The point before which a caret counts as outside: lines first, columns second.
bool PointBefore(const TPoint& a, const TPoint& b) { return a.Y < b.Y || (a.Y == b.Y && a.X < b.X); }

}  // namespace

TfmeCssChild* ActiveCssFrame() { return gActiveCssFrame; }
void SetActiveCssFrame(TfmeCssChild* frame) { gActiveCssFrame = frame; }

const TChildFrameClass& TfmeCssChild::CssFrameClass() {
    // Built once, on the first call, so the returned reference stays valid and is the same for
    // every caller.
    static const TChildFrameClass cls = [] {
        TChildFrameClass c;
        c.Name = "TfmeCssChild";
        c.QueryReload = [](const std::string&, IPtr<IInterface>& data) {
            data = nullptr;
            return true;
        };
        c.CreateChild = [](const std::string& fileName) -> TCustomChildFrame* {
            return TCustomChildFrame::CreateChildOf<TfmeCssChild>(fileName);
        };
        c.Parent = &TfmeChild::TextFrameClass();
        return c;
    }();
    return cls;
}

// Wraps the text frame's own widget as the Code page and puts an empty Design page before it;
// Initialize fills that page later. The start page is chosen before the tab signal is connected,
// because pc1Change must not run while there is no designer. FinishInit makes that first call
// instead.
TfmeCssChild::TfmeCssChild() {
    FContainer = new QWidget;
    FContainer->setObjectName("fmeCssChild");
    auto* box = new QVBoxLayout(FContainer);
    box->setContentsMargins(0, 0, 0, 0);
    pc1 = new QTabWidget(FContainer);
    pc1->setObjectName("pc1");
    pc1->setTabPosition(QTabWidget::South);
    box->addWidget(pc1);
    tabDesign = new QWidget;
    tabDesign->setObjectName("tabDesign");
    auto* designBox = new QVBoxLayout(tabDesign);
    designBox->setContentsMargins(0, 0, 0, 0);
    pc1->addTab(tabDesign, QStringLiteral("Design"));
    QWidget* code = TfmeChild::GetWidget();
    code->setObjectName("tabEdit");
    pc1->addTab(code, QStringLiteral("Code"));
    pc1->setCurrentIndex(kTabEdit);
    // The editor's home in the code page, remembered before any move; pc1Change and the destructor
    // bring the editor back here.
    FCodePanel = Editor()->parentWidget();
    QObject::connect(pc1, &QTabWidget::currentChanged, FContainer, [this](int) {
        if (!FSwitching) pc1Change();
    });

    // The design handlers of the editor, after the text frame's own (connected before).
    QObject::connect(Editor(),
                     qOverload<int, int, const char*, int, int, int, int, int, int, int>(&QsciScintillaBase::SCN_MODIFIED),
                     FContainer, [this](int, int type, const char*, int, int, int, int, int, int, int) {
                         // Scintilla sends this signal for styling, markers and other changes too;
                         // only inserted or deleted text matters here.
                         if (!(type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)))
                             return;
                         if (!InDesignView() || FChangeQueued) return;
                         // One pass after the edit (a property edit is a delete and an insert).
                         FChangeQueued = true;
                         // Read at the moment of the edit, as the focus may have moved by the time
                         // the queued pass runs. DesignChange uses it to tell typing from a write
                         // by the property tree.
                         FChangeHadFocus = Editor()->hasFocus();
                         QTimer::singleShot(0, FContainer, [this] { DesignChange(); });
                     });
    // The signal also comes for scrolling and restyling, so DesignStatusChange compares the caret
    // with its last place before it acts.
    QObject::connect(Editor(), &QsciScintillaBase::SCN_UPDATEUI, FContainer, [this](int) {
        if (InDesignView()) DesignStatusChange(false);
    });
    FEditorEvents = new TFocusInFilter(FContainer, [this] {
        if (InDesignView()) DesignEnter();
    });
    Editor()->installEventFilter(FEditorEvents);

    popWBFiles = new QMenu(FContainer);
    popWBFiles->setObjectName("popWBFiles");
    mnuOpen = popWBFiles->addAction(QStringLiteral("Open"));
    mnuOpen->setObjectName("mnuOpen");
    QObject::connect(mnuOpen, &QAction::triggered, FContainer, [this] { mnuOpenClick(); });
}

TfmeCssChild::~TfmeCssChild() {
    if (gActiveCssFrame == this) gActiveCssFrame = nullptr;
    // Unregistering passes no callback, so the owner and the name have to be the same pair that
    // SetCssChanged registered.
    if (FRebuiltRegistered) UnregisterAppEvent(FRebuiltEvent, AppEventProc(this, "TfmeCssChild.Rebuilt", nullptr));
    if (ICodeExplorer* explorer = CodeExplorer()) explorer->ClearDocumentHooks(this);
    if (Editor()) Editor()->removeEventFilter(FEditorEvents);
    if (FContainer) {
        // The editor and the code page belong to the text frame: they go with it.
        if (Editor() && FCodePanel && Editor()->parentWidget() != FCodePanel) {
            // Qt deletes children with their parent. An editor still sitting in the designer would
            // be destroyed with the container, so it goes home first; the code page is then
            // detached for the same reason.
            Editor()->setParent(FCodePanel);
            FCodePanel->layout()->addWidget(Editor());
        }
        if (QWidget* code = TfmeChild::GetWidget()) code->setParent(nullptr);
        FContainer->disconnect();
        delete FContainer.data();
    }
}

QWidget* TfmeCssChild::GetWidget() { return FContainer.data(); }

// ---- overrides -------------------------------------------------------------------------------

void TfmeCssChild::Initialize() {
    TfmeChild::Initialize();
    SetStateFlag(tfsHasDesignView, true);
    SetStateFlag(tfsParseInThread, true);
    // The designer exists only from here on. GetModified and the Code branch of pc1Change test for
    // it, since they can be reached earlier.
    fmeDesign = new TCssDesignFrame(tabDesign, Editor());
    fmeDesign->setObjectName("fmeDesign");
    fmeDesign->setProperty("HelpKeyword", QStringLiteral("ChildForm"));
    tabDesign->layout()->addWidget(fmeDesign);
    fmeDesign->Initialize();
    fmeDesign->OnSelectorChange = [this](TCssDesignFrame*) { SelectorChange(); };
    FPropTree = fmeDesign->fmeProp->tv1;
    // Stays disabled until SelectRule finds a rule whose properties can be edited.
    FPropTree->setEnabled(false);
}

void TfmeCssChild::FinishInit() {
    TfmeChild::FinishInit();
    // Called by hand, because the constructor chose the page before the signal was connected. It
    // brings the state flags and the view mode in line with the current page.
    pc1Change();
    // Hidden even if the Design page is current: Activated shows the designer and Deactivated
    // hides it again.
    fmeDesign->hide();
    fmeDesign->LoadSettings(kSection, false);
    // Reopens the property nodes whose ids DoClose collected into ObjInspLayout.
    fmeDesign->ExpandNodes(ObjInspLayout);
    fmeDesign->fmeProp->cmb1->hide();
}

void TfmeCssChild::Activated() {
    gActiveCssFrame = this;
    TfmeChild::Activated();
    if (InDesignView()) fmeDesign->show();
    InstallExplorerHooks();
    if (ICodeExplorer* explorer = CodeExplorer()) explorer->ShowRuleCommands(true);
    std::vector<std::string> items;
    if (IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300)) {
        TStringListUTF8 files;
        files.SetCommaText(ini->ReadString(kSection, "wbfiles", ""));
        for (int i = 0; i < files.Count(); ++i) items.push_back(files[i]);
    }
    fmeDesign->cmbWBfiles->SetHistoryItems(items);
    // Filling the list is not a change by the user. Without the reset, Deactivated could write the
    // settings file for nothing.
    fmeDesign->cmbWBfiles->Modified = false;
    // The explorer may have shown another document in the meantime, so its tree is rebuilt for
    // this one.
    if (InDesignView()) SetCssChanged(true);
}

void TfmeCssChild::Deactivated() {
    // An open value edit is ended here, not cancelled as Undo does, and before the hooks and the
    // designer are put away.
    if (FPropTree->IsEditing()) FPropTree->EndEditNode();
    // Only the exit hook goes now; the remaining hooks are cleared when the document closes.
    if (ICodeExplorer* explorer = CodeExplorer()) explorer->ClearExitHook(this);
    if (fmeDesign->cmbWBfiles->Modified) {
        if (IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300)) {
            TStringListUTF8 files;
            for (const std::string& f : fmeDesign->cmbWBfiles->HistoryItems()) files.Add(f);
            ini->WriteString(kSection, "wbfiles", "\"" + files.GetCommaText() + "\"");
            ini->UpdateFile();
        }
        fmeDesign->cmbWBfiles->Modified = false;
    }
    if (InDesignView()) fmeDesign->hide();
    TfmeChild::Deactivated();
}

void TfmeCssChild::DoClose(TCloseAction& action) {
    // The layout first: the text frame's close writes the per-file state.
    std::string ids;
    fmeDesign->fmeProp->GetExpandedIds(ids);
    ObjInspLayout = ids;
    ObjInspLayoutChanged = true;
    TfmeChild::DoClose(action);
    if (frmCommonChild) frmCommonChild->DetachEditor(fmeDesign->Editor);
    TqxComboBox* files = fmeDesign->cmbWBfiles;
    // Makes the current entry agree with the typed text. findText gives -1 for a text that is not
    // in the list, which leaves no entry selected.
    files->setCurrentIndex(files->findText(QString::fromStdString(files->Text())));
    if (ICodeExplorer* explorer = CodeExplorer()) explorer->ClearDocumentHooks(this);
    if (gActiveCssFrame == this) gActiveCssFrame = nullptr;
}

void TfmeCssChild::DoLoadFromFile(const std::string& fileName, const std::string& encoding,
                                  const IPtr<IInterface>& data) {
    TfmeChild::DoLoadFromFile(fileName, encoding, data);
    ICodeExplorer* explorer = CodeExplorer();
    // The explorer can hold another document's nodes; moving the focus among those would change
    // the selection of the wrong document.
    if (!explorer || !ExplorerShowsThis()) return;
    const std::vector<TExplorerNode*> nodes = explorer->AllNodes();
    if (!nodes.empty()) explorer->FocusNode(nodes.front());
}

bool TfmeCssChild::GetModified() {
    // Can be asked before Initialize has made the designer, hence the null tests.
    return TfmeChild::GetModified() || (fmeDesign && fmeDesign->Editor && fmeDesign->Editor->isModified());
}

namespace {
// The help topic of a property node (none: asked by name with -1).
std::string PropertyTopic(TPropTreeNode* node) {
    // Stays empty when the lookup finds nothing, and the callers read an empty topic as "no help
    // for this property". A null node is asked with an empty name and -1.
    std::string topic;
    const int id = node && node->Data.PropId > 0 ? node->Data.PropId : -1;
    dmHtml().GetCssPropertyHelp(node ? node->Data.Name : std::string(), id, topic);
    return topic;
}
}  // namespace

void TfmeCssChild::ShowContextHelp() {
    // With the focus in a source editor, help is about the word at the caret even in the design
    // view. Elsewhere in the designer it is about the focused property.
    if (!InDesignView() || (QApplication::focusWidget() && qobject_cast<TSourceEditor*>(QApplication::focusWidget()))) {
        TfmeChild::ShowContextHelp();
        return;
    }
    FrameShowHelpTopic("css2.1", PropertyTopic(FPropTree->FocusedNode()));
}

bool TfmeCssChild::IsKeywordAtCaret() {
    if (!InDesignView() || !FPropTree->IsEditing()) return TfmeChild::IsKeywordAtCaret();
    TPropTreeNode* node = FPropTree->FocusedNode();
    return node && !PropertyTopic(node).empty();
}

bool TfmeCssChild::FillItemInfo(TLangsItemInfo& itemInfo, TPoint& pos, bool force, bool posIsLogical) {
    // While a property value is being edited there is no text position to describe, so itemInfo
    // and pos are left untouched and only the result tells whether a property has the focus.
    if (InDesignView() && FPropTree->IsEditing()) return FPropTree->FocusedNode() != nullptr;
    return TfmeChild::FillItemInfo(itemInfo, pos, force, posIsLogical);
}

bool TfmeCssChild::PrepareItemInfo(TLangsItemInfo& itemInfo, bool atCaret) {
    if (InDesignView() && FPropTree->IsEditing()) {
        itemInfo.Reset();
        TPropTreeNode* node = FPropTree->FocusedNode();
        // The flag alone says that help exists; the result is true even for a property without a
        // topic.
        if (node && !PropertyTopic(node).empty()) itemInfo.Flags |= lifHelpAvailable;
        return true;
    }
    return TfmeChild::PrepareItemInfo(itemInfo, atCaret);
}

void TfmeCssChild::Undo() {
    if (InDesignView()) {
        // The open edit is cancelled rather than ended: ending it could write its value into the
        // text just before the undo and so change what is undone.
        if (FPropTree->IsEditing()) FPropTree->CancelEditNode();
        // Tells DesignChange that this change calls for a parse even though the editor may not
        // have the focus. DesignChange takes the flag back.
        UndoRedoDone = true;
    }
    TfmeChild::Undo();
}

void TfmeCssChild::Redo() {
    if (InDesignView()) {
        if (FPropTree->IsEditing()) FPropTree->CancelEditNode();
        UndoRedoDone = true;
    }
    TfmeChild::Redo();
}

intptr_t TfmeCssChild::FrameMessage(int command, intptr_t param) {
    if (command == FrameCmdToggleDesign) {
        // Switching through the tab widget raises currentChanged, so pc1Change does the actual
        // move of the editor.
        pc1->setCurrentIndex(pc1->currentIndex() == kTabEdit ? kTabDesign : kTabEdit);
        return 1;
    }
    return TfmeChild::FrameMessage(command, param);
}

// ---- pages -----------------------------------------------------------------------------------

void TfmeCssChild::pc1Change() {
    TqxSynEdit* editor = Editor();
    if (pc1->currentIndex() == kTabEdit) {
        // The Code page lets the explorer refresh by itself. The Design page turns that off, and
        // SetCssChanged allows it again for the length of one parse cycle.
        SetStateFlag(tfsNoExplorerRefresh, false);
        if (fmeDesign) fmeDesign->hide();
        // The parent test makes repeated calls harmless. Qt hides a widget and takes its focus
        // when it gets a new parent, so the focus is noted before the move and show() is needed
        // after it.
        if (editor->parentWidget() != FCodePanel) {
            const bool hadFocus = editor->hasFocus();
            editor->setParent(FCodePanel);
            FCodePanel->layout()->addWidget(editor);
            editor->show();
            if (hadFocus) editor->setFocus();
        }
        SetViewMode(1);
        if (ICodeExplorer* explorer = CodeExplorer(); explorer && ExplorerShowsThis()) explorer->GotoFocusedItem();
    } else {
        // Must come before SetCssChanged below, which saves the state flags; RuleTreeRebuilt then
        // restores them with the refresh turned off.
        SetStateFlag(tfsNoExplorerRefresh, true);
        fmeDesign->show();
        SetViewMode(0);
        if (editor->parentWidget() != fmeDesign->pnlEditor) {
            editor->setParent(fmeDesign->pnlEditor);
            fmeDesign->pnlEditor->layout()->addWidget(editor);
            editor->show();
        }
        tabDesignResize();
        SetCssChanged(true);
    }
}

// The designer lives in the Design page's layout, which keeps its bounds.
void TfmeCssChild::tabDesignResize() {}

void TfmeCssChild::mnuOpenClick() {
    const std::string name = fmeDesign->cmbWBfiles->Text();
    // An empty box names no document to open.
    if (name.empty()) return;
    TMainFormRef form;
    if (!form) return;
    IPtr<ICustomChildForm> doc;
    form->OpenDocument(name, true, doc, false);
}

// ---- the editor in the design view -----------------------------------------------------------

void TfmeCssChild::DesignChange() {
    // Cleared first, so an edit that arrives from now on queues a pass of its own, whichever way
    // this one ends.
    FChangeQueued = false;
    // The page may have been switched between the edit and this queued call.
    if (!InDesignView()) return;
    // An undo or redo, focus at the time of the edit, or focus now each mark a change that did not
    // come from the property tree. Only such a change starts the parse cycle at once; for the
    // others PendingChange makes the next explorer focus change parse.
    if (UndoRedoDone || FChangeHadFocus || Editor()->hasFocus()) {
        UndoRedoDone = false;
        SetCssChanged(true);
    } else {
        // A change made by the property tree: the explorer catches up later.
        PendingChange = true;
    }
    UpdatePreview(true);
}

bool TfmeCssChild::CaretInsideRule(const TPoint& caret) const {
    return !PointBefore(caret, RuleStartXY) && !PointBefore(RuleEndXY, caret);
}

void TfmeCssChild::DesignStatusChange(bool force) {
    // Without the focus the caret is moved by the program, for instance when SelectRule goes to a
    // rule. Reacting to that would send the selection round in a circle.
    if (!Editor()->hasFocus()) return;
    const TPoint caret = CaretPoint();
    const bool moved = caret.X != FLastCaretX || caret.Y != FLastCaretY;
    FLastCaretX = caret.X;
    FLastCaretY = caret.Y;
    if (!moved && !force) return;
    // Moving about within the selected rule changes nothing, which spares a reload of the property
    // tree at every caret step.
    if (!CaretInsideRule(caret)) SelectRuleAtCaret();
}

void TfmeCssChild::DesignEnter() {
    // Property edits may still be waiting for their parse, so the rules are brought up to date
    // before one is looked up. The check is then forced, because the caret need not have moved
    // since the last visit.
    ReparseNow();
    DesignStatusChange(true);
}

void TfmeCssChild::SelectorChange() {
    // SyncPreviewSelection walks these parts. Outside the design view they are emptied, so it
    // finds nothing to select.
    fmeDesign->SelectorParts = InDesignView() ? ParseSelector(fmeDesign->Selector) : TSelectorRecArray();
}

// ---- the re-parse cycle ----------------------------------------------------------------------

void TfmeCssChild::SetCssChanged(bool value) {
    // A request during a running cycle is dropped. Going on would save the state flags a second
    // time, now with the explorer refresh already allowed, and RuleTreeRebuilt would restore the
    // wrong state.
    if (value == CssChanged) return;
    CssChanged = value;
    if (!value) return;
    SavedStateFlags = GetStateFlags();
    // The explorer follows the coming check.
    SetStateFlag(tfsNoExplorerRefresh, false);
    SetNeedParse(true);
    ICodeExplorer* explorer = CodeExplorer();
    if (explorer && !FRebuiltRegistered) {
        FRebuiltEvent = explorer->TreeRebuiltEventId();
        FRebuiltRegistered = true;
        // Registered for one cycle only: RuleTreeRebuilt takes the handler away again, and the
        // destructor does so if the frame goes first.
        RegisterAppEvent(FRebuiltEvent, AppEventProc(this, "TfmeCssChild.Rebuilt", [this](void* data, bool&, int&) {
                             RuleTreeRebuilt(data);
                         }));
    }
    RequestDefinitionsCheck();
}

void TfmeCssChild::RequestDefinitionsCheck() {
    // A check that runs already may have passed its parse: ask again once it has ended, for as
    // long as the text still waits for its parse.
    if (RunningDefinitionsCheck()) {
        // Tries again every 50 ms while a check is running. The chain ends once the cycle is over
        // or ReparseNow has cleared the need to parse, and the timer dies with the container.
        QTimer::singleShot(50, FContainer, [this] {
            if (CssChanged && NeedParse()) RequestDefinitionsCheck();
        });
        return;
    }
    CheckDefinitions(true);
}

void TfmeCssChild::RuleTreeRebuilt(void* data) {
    // The pointer carries a plain number for the stage of the rebuild. The nodes are used only
    // once the rebuild is finished.
    if (intptr_t(data) != kExplorerRebuildFinished) return;
    // Cleared before the rule is selected, so that a change from here on can start a new cycle.
    CssChanged = false;
    if (FRebuiltRegistered) {
        FRebuiltRegistered = false;
        UnregisterAppEvent(FRebuiltEvent, AppEventProc(this, "TfmeCssChild.Rebuilt", nullptr));
    }
    // Brings back the flags saved at the start of the cycle, among them the design view's ban on
    // explorer refreshes.
    SetStateFlags(SavedStateFlags);
    SelectRuleAtCaret();
}

// Parses within the call instead of waiting for the definitions check, for callers that need exact
// positions at once.
void TfmeCssChild::ReparseNow() {
    SetNeedParse(false);
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    if (!model) return;
    ++ImmediateParses;
    // On failure PendingChange stays as it was, so a waiting property edit is tried again at the
    // next explorer focus change, and the explorer keeps its nodes.
    if (!ParseFileItems(model, prPriorityEditor, nullptr, nullptr)) return;
    PendingChange = false;
    if (ICodeExplorer* explorer = CodeExplorer()) explorer->Refresh(model);
}

// ---- rules -----------------------------------------------------------------------------------

// The explorer's nodes are this document's rules (not another document's).
bool TfmeCssChild::ExplorerShowsThis() {
    // Compares the model objects themselves, not file names. Without an explorer or a model the
    // answer is no.
    ICodeExplorer* explorer = CodeExplorer();
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    return explorer && model && explorer->ShownModel().get() == model.get();
}

// Returns the item itself, not a copy: RenameRule writes through the pointer. A parse may replace
// the items, so the pointer must not be kept across ReparseNow. Null means that the node has no
// item or that its index lies outside the current list.
TLangsVarInfRec* TfmeCssChild::NodeItem(TExplorerNode* node) {
    ICodeExplorer* explorer = CodeExplorer();
    if (!explorer || !node) return nullptr;
    TExplorerNodeData* data = explorer->NodeData(node);
    if (!data || data->ItemIndex < 0) return nullptr;
    // The index belongs to the model the explorer shows, which need not be this document's.
    IPtr<ILangsFile> model = explorer->ShownModel();
    IPtr<ILangsFileItems> items;
    if (model) model->GetItems(items);
    if (!items || data->ItemIndex >= items->Count()) return nullptr;
    return items->GetItem(data->ItemIndex);
}

void TfmeCssChild::SelectRuleAtCaret() {
    const std::string text = Editor()->GetText();
    // A negative position would turn into a huge size_t, so it is raised to 0 first.
    size_t pos = size_t(std::max(0, Editor()->CaretPos()));
    std::string selector, name;
    // Brought to the form in which the outline stores its names. Outside any selector the name
    // stays empty, and SelectRuleNode then clears the selection.
    if (GetCssSelectorAtPos(text, pos, selector)) NormalizeCssText(selector, false, name);
    SelectRuleNode(name);
}

bool TfmeCssChild::SelectRuleNode(const std::string& name) {
    ICodeExplorer* explorer = CodeExplorer();
    TExplorerNode* found = nullptr;
    if (explorer && !name.empty()) {
        for (TExplorerNode* node : explorer->AllNodes()) {
            TLangsVarInfRec* item = NodeItem(node);
            // If several rules bear the name, the first one in the explorer's order is taken.
            if (item && Trim(item->Name) == name) {
                found = node;
                break;
            }
        }
    }
    // Focusing a new node reaches SelectRule through the ItemFocus hook. A node that has the focus
    // already would bring no focus change, so SelectRule is called directly, as it is with null
    // when no rule was found.
    if (found && found != explorer->FocusedNode()) {
        explorer->FocusNode(found);
    } else {
        bool doDefault = true;
        SelectRule(found, doDefault);
    }
    return found != nullptr;
}

void TfmeCssChild::SelectRule(TExplorerNode* node, bool& doDefault) {
    if (!node) {
        FPropTree->setEnabled(false);
        fmeDesign->SetSelector(std::string());
        return;
    }
    if (!InDesignView()) return;
    // The explorer's own reaction is replaced only in the design view; with no node or in the code
    // view doDefault is left as it came.
    doDefault = false;
    ICodeExplorer* explorer = CodeExplorer();
    TLangsVarInfRec* item = NodeItem(node);
    // Only a leaf with an item can be edited. ParentIndex is the negative of kind plus one, as
    // RenameRule sets it, so -2 leaves out the rules of kind 1.
    FPropTree->setEnabled(explorer && explorer->ChildCount(node) == 0 && item && item->ParentIndex != -2);
    PendingChange = false;
    if (item && item->StartPos >= 0) {
        fmeDesign->SetSelector(item->Name);
        // The rule runs to its "}" where the outline found one.
        const int32_t end = item->Tag > item->EndPos ? item->Tag : item->EndPos;
        // Item positions count from 0, the caret conversion from 1: a rule at the very start of
        // the text has StartPos 0 and is passed as 1.
        RuleStartXY = CharPosToCaretXY(*Editor(), item->StartPos + 1);
        RuleEndXY = CharPosToCaretXY(*Editor(), end + 1);
    } else {
        fmeDesign->SetSelector(std::string());
        RuleStartXY = TPoint{0, 0};
        RuleEndXY = TPoint{0, 0};
    }
    // A user typing in the editor keeps caret and scroll position. Otherwise the editor goes to
    // the rule and puts its line at the top.
    if (!Editor()->hasFocus() && explorer) {
        explorer->GotoFocusedItem();
        Editor()->Sci(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, Editor()->CaretLine());
    }
    // The preview is brought up first, since the element can only be selected in a page that is
    // there.
    UpdatePreview(false);
    SyncPreviewSelection();
}

namespace {
// The item's name stands at its start position in Text (blanks folded as the outline folds them).
bool NameAt(const std::string& text, const TLangsVarInfRec& item) {
    // compare throws for a start beyond the end of the text, so stale positions are turned away
    // before it.
    if (item.StartPos < 0 || size_t(item.StartPos) > text.size()) return false;
    if (text.compare(size_t(item.StartPos), item.Name.size(), item.Name) == 0) return true;
    // A source with "ul", two blanks and "li" fails the direct comparison with the stored "ul li",
    // but matches once its blanks are folded. That needs a valid range to fold.
    if (item.EndPos <= item.StartPos || size_t(item.EndPos) > text.size()) return false;
    std::string folded;
    NormalizeCssText(std::string_view(text).substr(size_t(item.StartPos), size_t(item.EndPos - item.StartPos)), false,
                     folded);
    return folded == item.Name;
}
}  // namespace

// Renames a rule in three places: its group in the explorer, its item in the model and its
// selector in the text. Everything that can refuse for stale positions comes first, so nothing is
// half renamed on that account.
void TfmeCssChild::RenameRule(TExplorerNode* node, const std::string& text) {
    ICodeExplorer* explorer = CodeExplorer();
    TLangsVarInfRec* item = NodeItem(node);
    if (!explorer || !item) return;
    if (item->StartPos >= 0 && !NameAt(Editor()->GetText(), *item)) {
        // The items are older than the text (an edit not parsed yet): their positions would cut
        // the wrong bytes. Parse first and take the rule's node again.
        const std::string name = item->Name;
        ReparseNow();
        node = nullptr;
        item = nullptr;
        // The parse may have replaced nodes and items, so the rule is found again by its old name.
        // If it is gone or still does not match the text, the rename is given up.
        for (TExplorerNode* n : explorer->AllNodes()) {
            TLangsVarInfRec* rec = NodeItem(n);
            if (rec && rec->Name == name) {
                node = n;
                item = rec;
                break;
            }
        }
        if (!item || (item->StartPos >= 0 && !NameAt(Editor()->GetText(), *item))) return;
    }
    const int kind = GetCssSelectorKind(text);
    // The group mark of a rule without a parent item: kind 1 gives -2, kind 4 gives -5.
    const int32_t parentIndex = -(kind + 1);
    if (item->ParentIndex != parentIndex) {
        TExplorerNode* group = nullptr;
        for (TExplorerNode* root : explorer->RootNodes()) {
            TExplorerNodeData* data = explorer->NodeData(root);
            if (data && data->GroupMark && data->Kind == kind) {
                group = root;
                break;
            }
        }
        // The first rule of its kind has no group yet, so one is made for it.
        if (!group) {
            group = explorer->AddRootNode();
            if (TExplorerNodeData* data = explorer->NodeData(group)) {
                data->Kind = kind;
                data->GroupMark = true;
            }
        }
        TExplorerNode* former = explorer->NodeParent(node);
        explorer->MoveToFirstChild(node, group);
        // A group that has lost its last rule is removed.
        if (former && explorer->ChildCount(former) == 0) explorer->DeleteNode(former);
        item->ParentIndex = parentIndex;
    }
    // Kept because its length measures the piece of text to replace once the item bears the new
    // name.
    const std::string oldName = item->Name;
    item->Name = text;
    fmeDesign->SetSelector(text);
    // An item without a position has no selector in the text to replace.
    if (item->StartPos < 0) return;
    const std::string source = Editor()->GetText();
    const size_t start = size_t(item->StartPos);
    if (start > source.size()) return;
    size_t end = start + oldName.size();
    if (source.compare(start, oldName.size(), oldName) != 0 && item->EndPos > item->StartPos) {
        // The name's blanks were folded: the selector runs to the blanks before its "{".
        end = std::min(size_t(item->EndPos), source.size());
        while (end > start && static_cast<unsigned char>(source[end - 1]) <= ' ') --end;
    }
    end = std::min(end, source.size());
    Editor()->Sci(QsciScintillaBase::SCI_SETSEL, (unsigned long)start, long(end));
    ReplaceEditorSelection(*Editor(), text, true);
    // The items after the name move with the text, so the next rename finds its rule.
    const int32_t delta = int32_t(text.size()) - int32_t(end - start);
    IPtr<ILangsFile> model = explorer->ShownModel();
    IPtr<ILangsFileItems> items;
    if (model) model->GetItems(items);
    // Only marks from -2 to -5, those of kinds 1 to 4, are moved. The start test is strict, so the
    // renamed rule keeps its own start, while its EndPos and Tag, lying at or after the replaced
    // piece, move along: EndPos 17 becomes 16.
    for (int32_t i = 0; items && delta != 0 && i < items->Count(); ++i) {
        TLangsVarInfRec* rec = items->GetItem(i);
        if (!rec || rec->ParentIndex > -2 || rec->ParentIndex < -5) continue;
        if (rec->StartPos > int32_t(start)) rec->StartPos += delta;
        if (rec->EndPos >= int32_t(end)) rec->EndPos += delta;
        if (rec->Tag >= int32_t(end)) rec->Tag += delta;
    }
}

// ---- the preview -----------------------------------------------------------------------------

void TfmeCssChild::UpdatePreview(bool textChanged) {
    ICodeExplorer* explorer = CodeExplorer();
    // Without a focused rule there is nothing to show, so the designer is emptied and the page
    // left alone.
    if (!explorer || !explorer->FocusedNode()) {
        fmeDesign->SetSelector(std::string());
        return;
    }
    bool changed = textChanged;
    // No preview page has been made yet, so the link to this stylesheet is prepared and a full
    // refresh forced.
    if (fmeDesign->PreviewFile.empty()) {
        // The page links the document by its file:// address.
        fmeDesign->LinkTag = "<link rel=\"stylesheet\" type=\"text/css\" href=\"" +
                             AttributeText(FileNameToURL(GetFileName())) + "\">";
        changed = true;
    }
    if (changed || !fmeDesign->Navigated) {
        // The current text is backed up before the page is refreshed. When neither the text nor
        // the page has changed, the cheaper refresh of the properties is enough.
        BackupChildToTemp(this, false, false);
        ++PreviewRefreshes;
        fmeDesign->RefreshPreview();
    } else {
        fmeDesign->fmeProp->Refresh();
    }
}

void TfmeCssChild::SyncPreviewSelection() {
    TDesignView* view = fmeDesign->Browser;
    IDesignBrowser* browser = view ? view->Browser() : nullptr;
    if (!browser) return;
    QElapsedTimer waited;
    waited.start();
    // The load needs the event loop to go on, so events are handled while waiting. Past the time
    // limit the selection is simply skipped.
    while (browser->Busy()) {
        if (waited.elapsed() >= PreviewBusyLimitMs) return;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    try {
        WBExecCommand(browser, u"Unselect");
        IHTMLElementPtr body = WBGetBody(browser);
        if (!body) return;
        IHTMLElementPtr parent = body, found;
        // Each part is looked for inside the element found for the part before it, starting at the
        // body: a tag part "div" and then a class part "note" give a "note" element within the
        // first match for "div". An id is looked up in the whole page, so its search takes no
        // parent.
        for (const TSelectorRec& part : fmeDesign->SelectorParts) {
            found = nullptr;
            bool ok = false;
            switch (part.Kind) {
                case 0: ok = WBFindElementByTag(browser, UTF8ToWide(part.Tag), parent.get(), found); break;
                case 1: ok = WBGetElementById(browser, UTF8ToWide(part.Name), found); break;
                default:
                    ok = WBFindElementByClass(browser, UTF8ToWide(part.Tag), UTF8ToWide(part.Name), found, parent.get());
                    break;
            }
            // One part without a match ends the search; the old selection is already gone by then.
            if (!ok || !found) return;
            parent = found;
        }
        // With no parts at all nothing was found, and the page stays without a selection.
        if (found) WBSelectElement(browser, found.get());
    } catch (const EDesignError&) {
        // A page that does not answer keeps its selection.
    }
}

// ---- the code explorer -----------------------------------------------------------------------

void TfmeCssChild::InstallExplorerHooks() {
    ICodeExplorer* explorer = CodeExplorer();
    if (!explorer) return;
    TCodeExplorerHooks hooks;
    // The owner lets the frame's later ClearDocumentHooks call name the hooks as its own.
    hooks.Owner = this;
    hooks.FocusChanging = [this] {
        // Property edits that were put off are parsed before the focus moves, so that SelectRule
        // reads positions that fit the text.
        if (PendingChange && InDesignView()) ReparseNow();
    };
    hooks.Editing = [this](TExplorerNode* node) {
        ICodeExplorer* e = CodeExplorer();
        // Nodes with children, such as the groups, cannot be renamed, and neither can anything in
        // the code view.
        return InDesignView() && e && e->ChildCount(node) == 0;
    };
    hooks.NewText = [this](TExplorerNode* node, const std::string& text) { RenameRule(node, text); };
    hooks.Exit = [this] {
        IDesignBrowser* browser = fmeDesign->Browser ? fmeDesign->Browser->Browser() : nullptr;
        try {
            // Does not wait as SyncPreviewSelection does: a page that is still loading is left as
            // it is.
            if (browser && !browser->Busy() && browser->HasDocument()) WBExecCommand(browser, u"Unselect");
        } catch (const EDesignError&) {
            // A page that does not answer keeps its selection.
        }
    };
    hooks.ItemFocus = [this](TExplorerNode* node, bool& doDefault) { SelectRule(node, doDefault); };
    explorer->SetDocumentHooks(hooks);
}

}  // namespace orvik

// TfrmMain: the program's own main window. It turns the document window base into the script
// editor: frame classes by file type, the shared data modules and tool windows, the dock panels
// and layouts, the code model's text provider, the window commands and application events it
// serves, and the order of closing (debug session, automatic checks, single-instance server).
#pragma once

#include "codemodel/filetypes/file_types.h"
#include "shell/commands/update_rules.h"
#include "ui/gotoany/goto_any.h"
#include "shell/gui/main_window/custom_main_form.h"

#include <atomic>
#include <cstdint>
#include <string>

class QComboBox;

namespace orvik {

class ILangsFile;
class TCustomMessagesFrame;
class TDockMaster;
class TDockPanel;
class TdmDbg;
class TfmeChild;
class TfrmCodeExplore;
class TfrmCommonChild;
class TfrmGotoAny;
class TfrmObjInsp;
class THtmlActions;
class TqxSynEdit;
class TSourceEditor;
class TMainWindowKeys;
class TRunTarget;
class TThread;

// Set once the window prepares to close; the definitions checker stops its automatic checks then.
extern std::atomic<bool> MainFormClosing;
// The self-test flag ("-testAll" on the command line).
extern bool SelfTestMode;

// The frame classes by file type: the HTML, CSS and configuration-XML frames register their own
// descriptors here when they exist; until then these are text-frame classes of their names.
const TChildFrameClass& HtmlFrameClass();
const TChildFrameClass& CssFrameClass();
const TChildFrameClass& ConfigXmlFrameClass();
void SetHtmlFrameClass(const TChildFrameClass* cls);
void SetCssFrameClass(const TChildFrameClass* cls);
void SetConfigXmlFrameClass(const TChildFrameClass* cls);

// Re-reads the file types and "debug.xml" once after the program was updated (stored
// "PatchedVer" older than the program's or none). ReloadDebugConfig is the debug configuration's
// reader (unset: nothing). True when the re-read ran.
bool UpdatePatchedVersion();
extern std::function<void()> ReloadDebugConfigHook;

// The dialog filter of the registered file types.
std::string BuildFileTypesFilter();
std::string BuildFileTypesFilter(const TFileTypeInfoArray& infos);

class TfrmMain : public TCustomMainForm {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // ---- added virtual operations ----
    virtual QWidget* GetDockWindowByName(const std::string& name);
    virtual bool GetDockWindowName(QWidget* form, std::string& name);
    virtual bool PrepareForClose();

    // ---- overrides ----
    void FormCreate() override;
    void FormCloseQuery(bool& canClose) override;
    void AfterCreate() override;
    void SyncDesktopToFile() override;
    void HandleAppEvent(void* data, bool& stop, int& result, int eventId) override;
    void LoadDesktop(IFPIniFileUTF8* ini) override;
    void SaveDesktop(IFPIniFileUTF8* ini) override;
    void SaveToolBarsState(IFPIniFileUTF8* ini) override;
    void LoadToolBarsState(IFPIniFileUTF8* ini) override;
    void CreateMenus() override;
    void CreateToolBars() override;
    void CreateTabPopupMenus() override;
    void EditorPopupMenuPopup() override;
    bool GetFolderProjectFile(const std::string& folder, std::string& fileName) override;
    // The New Project dialog on the given name (a folder to make a project of, or empty).
    bool CreateNewProject(const std::string& typeName, bool inNewWindow, const std::string& fileName) override;
    void ChildActivated(TCustomChildFrame* frame) override;
    void ChildDeactivated(TCustomChildFrame* frame) override;
    void ChildCreated(TCustomChildFrame* frame) override;
    void ChildDestroying(TCustomChildFrame* frame) override;
    bool CanOpenFile(const std::string& fileName) override;
    bool PrepareFileToOpen(std::string& fileName) override;
    const TChildFrameClass& GetChildFrameClass(const std::string& fileName) override;
    int ExecuteDialog(const TFormClass& formClass) override;
    int ExecuteOptionsDialogAt(const std::string& pageName) override;
    void SetStatusText(const std::string& text) override;
    intptr_t WndProc(uint32_t msg, intptr_t wParam, TMsgParam& lParam) override;
    intptr_t WMUserCommand(intptr_t command, TMsgParam& arg) override;
    void RequestRunCaptionsUpdate() override;
    // The run target (script_main_window_run.cpp).
    TCustomChildFrame* GetMainFileChild() override;
    std::string GetMainFileName() override;
    void SetMainFileName(const std::string& fileName) override;
    bool SaveChild(TCustomChildFrame*& frame) override;
    TRunTarget* RunTarget() const { return FRunTarget; }
    void ShowKeywordHelp(const std::string& keyword) override;
    void ShowErrorCodeHelp(int code) override;
    void SelectAll() override;
    void HandleShowHint(std::string& hintStr, bool& canShow, QWidget* widget, const QPoint& pos) override;
    bool CanUndo() override;
    bool CanRedo() override;
    // The definitions check's close (script_main_window_check_close.cpp).
    void CloseMainWindow() override;
    // Go to Anything: the window's entries (recent files, projects, project files, menu commands).
    // The window's Go to Anything items (files, projects, menu commands).
    void FillGotoAnyItems(TGotoAnyItemArray& items, std::vector<std::string>& kinds);
    void ShowGotoAnything();

    // A double-clicked output line: goes to the file location it names (true when it jumped).
    bool OutputLineJump(const std::string& line);
    // The HTML insert and format commands (their last symbol is kept as "HtmlSymbolIdx").
    THtmlActions* HtmlActions() const { return FHtmlActions; }
    void RefreshActiveView() override;

    // "Default Layout": the shipped arrangement over the user's, read at once.
    void LoadDefaultLayout();
    // The panel toggles: collapsed <-> expanded, whatever the panel holds.
    void TogglePanel(TDockPanel* panel);
    bool DockTreeLoaded() const { return FDockTreeLoaded; }
    bool LayoutUnknown() const { return FLayoutUnknown; }
    TfrmGotoAny* GotoAnyWindow() const { return FGotoAny; }
    QWidget* LocalsWindow() const { return FLocals; }
    QWidget* WatchWindow() const { return FWatch; }
    QWidget* OutputWindow() const { return FOutput; }
    QWidget* MessagesWindow() const { return FMessages; }
    QWidget* ProjectsWindow() const { return FProjects; }
    // The "Code Completion Objects" submenu of the editor popup.
    TqxMenuItem* CodeComplObjectsItem() const { return FCodeComplObjects; }

    // The hot key (id 1): to the window, or back to the window that was in front.
    void HotKeyPressed(int id);

    // The code model's text provider: the editor's text of the frame that shows File (served on
    // the main thread), else the file decoded from disk.
    bool GetCodeModelText(const IPtr<ILangsFile>& file, TThread* thread, std::string& text);
    // Under the frames lock; with AddRef a reference is taken on the frame found.
    bool FindChildByCodeModel(const IPtr<ILangsFile>& file, TCustomChildFrame*& frame, bool addRef);
    // Dialog filters and highlighters after the file types changed.
    void FileTypesChanged(void* data, bool& stop, int& result);
    // Reads the self-test log: more than two lines opens it at line 1 and counts as failed; a
    // missing or unreadable log counts as failed.
    void ReportSelfTestResult();
    // "Run Self-Test": the tests of the active file, then the report.
    void RunSelfTestForActiveFile();

    const std::string& StatusText() const { return FStatusText; }
    TdmDbg* dmDbg() const { return FdmDbg; }
    TDockMaster* DockMaster() const { return FDockMaster; }
    TDockPanel* BottomPanel() const { return FBottomPanel; }
    TDockPanel* LeftPanel() const { return FLeftPanel; }
    TDockPanel* RightPanel() const { return FRightPanel; }
    QComboBox* HostBox() const { return FHostBox; }
    QComboBox* StylesBox() const { return FStylesBox; }
    TfrmCodeExplore* CodeExplorer() const { return FCodeExplorer; }
    TfrmObjInsp* ObjectInspector() const { return FObjInsp; }
    TfrmCommonChild* CommonChild() const { return FCommonChild; }
    TCustomChildFrame* ActiveFrameRef() const { return FActiveFrameRef; }
    bool Started() const;

    // ---- editing commands (script_main_window_edit_actions.cpp) ----
    // The active document's state as the update rules read it.
    TEditCommandState EditCommandState();
    // The active document's editor when it shows its source view.
    TqxSynEdit* ActiveEditor();
    // Captions and checks of the bookmark items (the slots' change callback).
    // The captions and checks of slot Index (-1: of all).
    void UpdateBookmarkCaptions(int index = -1);
    // 1 set a free slot, 2 clear the active file's, 3 clear all, 4 next, 5 previous.
    void BookmarkCommand(int command);

    // ---- code tools (script_main_window_code_tools.cpp) ----
    // The automatic checks of a document after its definitions check (entered on the main thread).
    void RunCodeChecks(const IPtr<ILangsFile>& model) override;
    // Text null: the model's current text.
    void RunHtmlTidy(const IPtr<ILangsFile>& model, const std::string* text, bool async);
    void ShowTidyMessages(const std::string& messages, int exitCode, const IPtr<ILangsFile>& model);
    // Command: the user's command, which asks only whether the tool is enabled.
    void RunJsHint(const IPtr<ILangsFile>& model, const std::string* text, bool command = false);
    void InstallCodeToolHooks();
    void RemoveCodeToolHooks();
    void BeautifySelection(TfmeChild* frame);
    // Formats the frame's text from Start to End in the tool process; the answer replaces that text
    // when it arrives, unless the text changed meanwhile.
    void RunJsBeautifier(TfmeChild* frame, int start, int end, int languageKind);
    void JsBeautifierDone(TfmeChild* frame, const std::string& fileName, int start, const std::string& text,
                          bool answered, const std::string& result);
    bool GetActiveCodeModel(IPtr<ILangsFile>& model);
    // The JSHint group of the messages window (made on first use).
    TCustomMessagesFrame* JsHintGroup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormDestroy();
    void CreateToolWindows();
    void CreateViewActions();
    void CreateSourceActions();
    void CreateEditActions();
    void PlaceEditActions();
    void PlaceEditPopupItems();
    void PlaceFoldingItems(QObject* folding, QObject* source);
    void CreateEditToolBars();
    void SelectionOrWordCommand(class TAction* action);
    void SelectionOrAllCommand(TAction* action);
    void ClipboardUpdate(TAction* action, int kind);
    void ClipboardExecute(int kind);
    TSourceEditor* FocusedToolEditor();
    void SearchCommand(int kind);
    void FindInFilesCommand(bool replace);
    void GotoLineCommand();
    void EncodingCommand();
    void ReloadCommand();
    void InstallBookmarkHooks();
    void InstallHelpAndHints();
    void CreateCodeToolActions();
    bool IsActiveModel(const IPtr<ILangsFile>& model);
    void JsHintDone(const std::string& fileName, const std::string& answer);
    void RemoveWindowServices();
    void SetActiveHostKind(int hostKind);
    void RestoreDockLayoutFromBackup();
    void SetActiveRunFile(bool force);
    void ClearRunTarget();
    void HandleFileStateChanged(void* data);
    void HandleFirstIdle();
    void HandleProjectOpened(void* data);
    void OpenPackageJsonIfEmpty();
    bool IsOpenFrame(TCustomChildFrame* frame);
    // A close asked while a definitions check runs waits for the check (true: deferred).
    bool DeferCloseForCheck();
    void CreateRunTarget();
    void DestroyRunTarget();
    QWidget* CreateOutputWindow();
    // The data module's Run and Debug toolbars on the control bar.
    void CreateRunToolBars();
    // Every tab loses its run-target image; the run target's own comes back.
    void ShowRunTargetImages();

    TdmDbg* FdmDbg = nullptr;
    TRunTarget* FRunTarget = nullptr;
    TfrmCommonChild* FCommonChild = nullptr;
    TDockMaster* FDockMaster = nullptr;
    TDockPanel* FBottomPanel = nullptr;
    TDockPanel* FLeftPanel = nullptr;
    TDockPanel* FRightPanel = nullptr;
    QComboBox* FHostBox = nullptr;
    QComboBox* FStylesBox = nullptr;
    TfrmCodeExplore* FCodeExplorer = nullptr;
    TfrmObjInsp* FObjInsp = nullptr;
    TfrmGotoAny* FGotoAny = nullptr;
    QWidget* FLocals = nullptr;
    QWidget* FWatch = nullptr;
    QWidget* FOutput = nullptr;
    THtmlActions* FHtmlActions = nullptr;
    QWidget* FMessages = nullptr;
    QWidget* FProjects = nullptr;
    TqxMenuItem* FCodeComplObjects = nullptr;
    bool FDockTreeLoaded = false;
    bool FLayoutUnknown = false;
    std::string FStatusText;
    // The active frame, its editor and design view as the rest of the program reads them.
    TCustomChildFrame* FActiveFrameRef = nullptr;
    IPtr<ILangsFile> FExplorerModel;
    // Where the user was before an open (consumed by the next activation).
    std::string FJumpFromFile;
    int FJumpFromLine = 0;
    std::unique_ptr<class TWindowGotoAnyProvider> FGotoAnyProvider;
    TMainWindowKeys* FKeys = nullptr;
    bool FDestroying = false;
    TCustomMessagesFrame* FJsHintGroup = nullptr;
    class THintRefresher* FHintRefresher = nullptr;
    bool FEventsRegistered = false;
};

// Makes the program's main window (CreateMainWindow with TfrmMain).
TfrmMain* CreateScriptMainWindow();

}  // namespace orvik

// The document frame of every text file: a source editor above a status bar of nine panels, bound
// to the code model of its file. It reads and writes the file in its own encoding, mark and line
// ends (large files stream through the editor's buffer), keeps the per-file state in
// "FilesInfo.ini", turns edits and caret moves into one idle-time request that hands the text to
// the model and prepares the caret context, and answers other threads through ITextChildForm.
// The base of the CSS, HTML and XML configuration frames.
#pragma once

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <memory>

#include <Qt>

#include "documents/frames/child_frame.h"
#include "documents/text/bracket_search.h"
#include "documents/text/text_child_form.h"
#include "editor/settings/editor_commands.h"
#include "foundation/core/helpers.h"

class QWidget;
class QKeyEvent;
class QPoint;

namespace orvik {

class ILangsFile;
struct TLangsItemInfo;
class TqxSynEdit;
class TStatusPanels;
class TDebugSupportPlugin;
class TBracketOverlay;

// Status panels of the frame.
enum : int {
    spCaret = 0,
    spModified = 1,
    spReadOnly = 2,
    spInsertMode = 3,
    spEncoding = 4,
    spLineBreaks = 5,
    spEditorConfig = 6,
    spParsing = 7,
    spFileName = 8,
};

inline constexpr char rs_doc_parsing[] = "Parsing";
inline constexpr char rs_click_to_change[] = "Click To Change";
inline constexpr char rs_search_inc[] = "Searching: %s";
inline constexpr uint64_t ParseRequestDelayMs = 100;
// Edits less than this apart are typing that goes on.
inline constexpr uint64_t TypingPauseMs = 400;
inline constexpr uint32_t LargeTextBytes = 700000;
inline constexpr uint32_t CaretLanguageMaxBytes = 10000;

// Handlers of editor events that the typing aids install: a key press, the link query and click,
// a paste (true: taken). Unset, the editor does as usual.
struct TTextFrameEditorHandlers {
    std::function<bool(class TfmeChild& frame, QKeyEvent* e)> KeyDown;
    std::function<bool(TfmeChild& frame, int x, int y, int& start, int& end)> IsLink;
    std::function<void(TfmeChild& frame, int x, int y)> ClickLink;
    std::function<bool(TfmeChild& frame)> Paste;
};
TTextFrameEditorHandlers& TextFrameEditorHandlers();

class TfmeChild : public TCustomChildFrame, public ITextChildForm {
public:
    static const TChildFrameClass& TextFrameClass();
    const TChildFrameClass& FrameClass() const override { return TextFrameClass(); }
    // The virtual constructor's steps: starting bit, caret language -2, view mode 1, then the
    // editor and the status bar. The name follows (CreateChildOf).
    TfmeChild();

    // ---- interfaces ----
    int AddRef() noexcept override { return TCustomChildFrame::AddRef(); }
    int Release() noexcept override { return TCustomChildFrame::Release(); }
    QWidget* GetWidget() override;
    TqxSynEdit* Editor() const { return FEditor; }
    TStatusPanels* StatusBar() const { return FStatusBar; }

    // ---- the frame base's operations ----
    bool CanRedo() override;
    bool CanUndo() override;
    // Read-only when the file is (no write permission), else Value; the editor follows.
    void SetReadOnly(bool value) override;
    bool GetModified() override;
    void SetModified(bool value) override;
    void FileNameChanged(const std::string& oldFileName) override;
    bool WriteTextToFile(const std::string& fileName, std::string& text) override;
    bool DoSaveToFile(const std::string& fileName, bool markSaved) override;
    void DoLoadFromFile(const std::string& fileName, const std::string& encoding,
                        const IPtr<IInterface>& data) override;
    void Initialize() override;
    void Activated() override;
    void FinishInit() override;
    void Deactivated() override;
    void DoClose(TCloseAction& action) override;
    void Undo() override;
    void Redo() override;
    void SetFileNameNoNotify(const std::string& fileName) override;

    // Writes the saved text to FileName; Text (when given) receives it.
    bool WriteTextToFileEx(const std::string& fileName, std::string* text);

    // ---- ITextChildForm ----
    uint8_t GetViewMode() override;
    uint32_t GetStateFlags() override;
    void GetCodeModel(IPtr<ILangsFile>& model) override;
    bool GetText(std::string& text) override;
    void SetStateFlags(uint32_t value) override;
    void SetStateFlag(uint32_t mask, bool on) override;
    bool GetLines(IPtr<IFPStringListUTF8>& lines) override;
    void SetViewMode(uint8_t value);

    // ---- loading and saving ----
    // 0 LF, 1 CR LF, 2 CR; with ConvertFile the file on disk gets the new breaks too.
    void ChangeLineBreakStyle(int style, bool convertFile);
    // The style of the first break of Text (FromFile: of the file as it is on disk), unless the
    // document's EditorConfig fixed it; no break: the editor's style.
    void DetectLineBreakStyle(int firstBreak, bool fromFile);
    void LoadFileState();
    void SaveFileState();
    // Loaded without error (false after a read error: the document is empty and read-only).
    bool LoadFailed() const { return FLoadFailed; }

    // ---- parse scheduling and the code model ----
    virtual void CaretLanguageChanged(int oldKind, int newKind) {}
    virtual void ParseIdle();
    virtual void UpdateCompletionScope();
    virtual void GetEditorText(std::string& text);
    virtual bool FillItemInfo(TLangsItemInfo& itemInfo, TPoint& pos, bool force, bool posIsLogical);
    virtual bool PrepareItemInfo(TLangsItemInfo& itemInfo, bool atCaret);
    virtual void RefreshViewItems(bool force) {}

    uint8_t GetFileType();
    uint8_t GetLanguage();
    void SetNeedParse(bool value);
    bool NeedParse() const { return FNeedParse; }
    void RequestParse();
    // The pending request's tick; 0 when none.
    uint64_t ParseRequestTime() const { return FParseRequestTime; }
    void SetParsingIndicator(bool parsing);
    void ApplyFileType();
    // ApplyFileType unless the frame's tab was closed meanwhile (a queued call).
    void ApplyFileTypeIfOpen();
    // ApplyFileType when the model's type differs from the one applied last.
    void ApplyFileTypeIfChanged();
    // The "Editor" settings (unless SkipSettingsFile) and the document's settings.
    virtual void ApplyEditorSettings(bool skipSettingsFile);
    void MakeCaptionUnique();
    bool IsActiveFrame();
    // The editor shows plain text (links in it open with the desktop's opener).
    bool IsPlainTextHighlighter() const;
    // The bracket marks at the caret (the idle pass).
    virtual void UpdateBrackets();
    // The idle handler's pass (what the application's idle list runs while a request is pending).
    void ParseIdleHandler();
    int CaretLanguage() const { return FCaretLanguage; }
    bool CanRun() const { return FCanRun; }
    bool CanDebug() const { return FCanDebug; }
    // Recomputes the run and debug flags from the debugger.
    void UpdateRunFlags();

    // ---- settings, status bar, search, brackets ----
    // The name the document's own EditorConfig lookup uses (an untitled document: the active
    // project's folder and its caption); empty without one.
    std::string EditorConfigPath();
    void WatchEditorConfigFiles();
    void StatusBar1MouseDown(int panel, Qt::MouseButton button, const QPoint& globalPos);
    void StatusBar1MouseMove(int panel);
    // Panel 2: the file's write permission, refused while debugging or when modified.
    bool ToggleFileReadOnly();
    // The active project's ".editorconfig"; empty without a project.
    std::string ProjectEditorConfigName();
    std::string EditorConfigMenuText();
    void EditorConfigMenuChoice(int index);
    void AdjustIndentStyle();
    bool HasDebugPlugin();
    TDebugSupportPlugin* DebugPlugin() const { return FDebugPlugin.get(); }
    void LoadBreakpointGutterSettings();
    bool IsKeywordAtCaret() override;
    void ShowContextHelp() override;
    // Frame commands: 19 caret to a byte offset, 20 caret to a line, 1025 run commands changed.
    virtual intptr_t FrameMessage(int command, intptr_t param);
    void GotoCharOffset(long offset);
    void GotoLineNumber(int line);

    void StartIncrementalSearch();
    void SetIncrementalSearchText(const std::string& text);
    // Again: from the selection (Direction 0 its end, 1 its start); else from the start position.
    void IncrementalSearchStep(bool again, int direction);
    void EndIncrementalSearch();
    // The search's share of the editor's commands; true when it took the command (now ecNone).
    bool IncrementalSearchCommand(TSynEditorCommand& command, std::string& ch);
    bool IncrementalSearchActive() const { return FIncSearchActive; }
    const std::string& IncrementalSearchText() const { return FIncSearchText; }
    void DoSearch(bool replace, bool backward, bool showDialog);
    bool SearchMarkShown() const { return FSearchMarkShown; }
    void HideSearchMark();
    // Marks every match of Text in the lines in view (again as the view scrolls); empty clears.
    void MarkAllOccurrences(const std::string& text, unsigned options);
    void RefreshMarks();
    int MarkCount();

    void FindMatchingBracket();

    // ---- typing aids ----
    // The typed-command handlers; each aid is one undo step and steps aside while extra carets or
    // edit cells are active.
    void TypingCommand(TSynEditorCommand& command, std::string& ch);
    bool AidsStepAside();
    // The start of the selection, or the caret (virtual space counted).
    TPoint InsertionPoint();
    // A blank line gets the tabs and spaces of the insertion column, then Text; true when done.
    bool NormalizeIndentBeforeInsert(const std::string& text);
    bool SmartLineBreak();
    bool NormalizeTab();
    bool AutoClose(char c);
    std::string AutoCloseSuffix(char c);
    // Partners and suffixes that auto-close inserted on the caret's line: typed again right before
    // one, the caret steps over it; Backspace right after an opener whose partner follows at once
    // removes the pair. They are forgotten when the caret leaves the line.
    struct TAutoInserted {
        long Pos = 0;
        long OpenerPos = -1;  // -1 for a suffix
        int Group = 0;
    };
    void AutoInsertedChanged(int position, int type, int length);
    void AutoInsertedCaretMoved();
    bool StepOverAutoInserted(char c);
    bool DeleteAutoClosedPair();
    bool IsListElementAtCaret(TLangsItemInfo& itemInfo);
    // Links under the mouse: URLs of plain text, or go to definition in code.
    void SetLinkHandlers(bool plainText);
    bool UrlLinkAt(int x, int y, int& start, int& end);
    void OpenUrlLinkAt(int x, int y);
    bool CodeLinkAt(int x, int y, int& start, int& end);
    void GotoCodeLinkAt(int x, int y);
    TLangsItemInfo& MouseItemInfo();
    const TBracketPairs& BracketPairs() const { return FBrackets; }
    TBracketLines BracketLines();

    void SetStatusText(const std::string& text, int panel);
    // The caret as (column, line), both from 1; the column in bytes.
    TPoint CaretPoint() const;
    virtual void UpdateStatusBar();

    // ---- fields other parts read and set ----
    std::string RunArgs;
    bool ObjInspLayoutChanged = false;
    // The file type links the tag inspector to this frame.
    bool InspectorLinked = false;
    // How often the idle work ran and the file type was applied (tests read them).
    int IdleWorkRuns = 0;
    int FileTypeApplications = 0;
    std::string ObjInspLayout;
    uint16_t EditorConfigFlags = 0;
    // The language kind of the popup's current highlighter, as last handed to the shared services.
    int LastLanguageKind = -1;
    // Ticks of the last load or edit.
    uint64_t LastChangeTime() const { return FLastChangeTime; }
    // The last edit is less than TypingPauseMs old.
    bool TypingGoesOn() const;
    // The number of living text frames (the class-level handlers come with the first).
    static int LivingFrames();

protected:
    ~TfmeChild() override;

    // Editor events.
    void EditorChanged();
    void EditorStatusChanged(int updated);
    // The frame's part of every editor command before it runs (may swallow it).
    virtual void EditorBeforeCommand(TSynEditorCommand& command, std::string& ch);
    void EditorCommandProcessed(TSynEditorCommand command);
    bool EditorKeyDown(QKeyEvent* e);
    bool EditorPaste();

private:
    void CreateControls();
    void CreateBracketOverlay();
    void ConnectTypingAids();
    void LoadText(const std::string& fileName, const std::string& encoding, struct TTextLoadResult& result);
    void ApplyBookmarks();
    void ReportSaveError(const std::string& message);
    void SetParseRequestTime(uint64_t value);
    void TrackCaretLanguage();
    static void RegisterClassHandlers();
    static void UnregisterClassHandlers();
    static void OnFileState(void* data, bool& stop, int& result);
    static void OnFillState(void* data, bool& stop, int& result);

    QPointer<QWidget> FWidget;
    QWidget* FEditorPanel = nullptr;
    TqxSynEdit* FEditor = nullptr;
    TStatusPanels* FStatusBar = nullptr;

    IPtr<ILangsFile> FCodeModel;  // under the frame lock
    uint8_t FViewMode = 1;        // under the frame lock
    uint32_t FStateFlags = 0;     // under the frame lock
    bool FCanDebug = false;
    bool FCanRun = false;
    uint64_t FParseRequestTime = 0;
    uint64_t FLastChangeTime = 0;
    uint64_t FLastEditTime = 0;  // of the last edit only: a load is no typing
    int FIdleHandler = 0;
    bool FNeedParse = false;
    int FCaretLanguage = -2;
    bool FParsing = false;
    bool FLoadFailed = false;
    bool FDestroying = false;
    bool FLoading = false;
    bool FClosed = false;
    bool FWakeArmed = false;
    int FAppliedFileType = -1;
    int FLineBeforeJump = 0;
    std::vector<TAutoInserted> FAutoInserted;
    int FAutoInsertedLine = -1;
    int FAutoInsertedGroup = 0;
    int FLastCaretLine = -1, FLastCaretPos = -1;

    bool FIncSearchActive = false;
    long FIncSearchStart = 0;
    std::string FIncSearchText, FPrevSearchText;
    int FIncSearchDirection = 0;
    long FCaretAtLastCheck = 0;
    bool FSearchMarkShown = false;
    std::string FMarkText;
    unsigned FMarkOptions = 0;
    long FMarkedFrom = 0, FMarkedTo = 0;
    TBracketPairs FBrackets;
    TBracketOverlay* FBracketOverlay = nullptr;
    std::unique_ptr<TDebugSupportPlugin> FDebugPlugin;
};

// Makes the frame for FileName (the class descriptor's virtual constructor).
TfmeChild* CreateTextChild(const std::string& fileName);

}  // namespace orvik

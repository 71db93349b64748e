// The texts of the main window's hints: history combo boxes, the document editor (the word under
// the mouse, or the debugger's value while paused), the document tabs, the status bar and tool
// buttons. The window reads the control under the mouse into a request; what the frames, the
// debugger and the project model know comes through hooks.
#pragma once

#include <functional>
#include <string>

namespace orvik {

enum THintControlKind { hckOther, hckHistoryCombo, hckEditor, hckDocumentTab, hckStatusBar, hckToolButton };

struct THintRequest {
    THintControlKind Kind = hckOther;
    // History combo box: its text; tool button without an action: its caption.
    std::string Text;
    // The hint the control has.
    std::string Hint;
    // Editor: the text position under the mouse (1-based column and line), the mouse's row (its
    // vertical position divided by the line height, 1-based), the selection when the mouse lies in it.
    int Column = 0;
    int Line = 0;
    int MouseRow = 0;
    bool InSelection = false;
    std::string SelectedText;
    // Document tab: the document's file name and whether it can run.
    std::string FileName;
    bool CanRun = false;
    // Status bar: the full last status text.
    std::string StatusText;
};

// The code-model context of a position, as the active frame fills it.
struct THintContext {
    std::string ReferenceText;  // the expression at the position
    std::string LocatedName;
    std::string HintText1;      // the declaration's hint
    std::string HintText2;
    unsigned Flags = 0;         // 0x2000: HintText1 alone
};

struct THintHooks {
    std::function<bool()> ProjectActive;   // an active project that is not being closed
    std::function<bool()> DebuggerPaused;
    std::function<bool()> DebuggerRunning;
    // The debugger's value: Done gets the value's text on the main thread, perhaps before the call
    // returns.
    std::function<void(const std::string& expression, std::function<void(const std::string& value)> done)>
        EvaluateExpressionAsync;
    // The active editor and its caret now; a value that comes after the caret moved on is not shown.
    std::function<bool(const void*& editor, int& column, int& line)> CaretPosition;
    // Shows an editor hint whose value came later.
    std::function<void(const std::string& hint, int hideMs)> ShowLateHint;
    // The frame fills the context for a position; True when it changed.
    std::function<bool(int column, int line, THintContext& context)> FillItemInfo;
    // The frame resolves the symbol of the context.
    std::function<void(THintContext& context)> PrepareItemInfo;
};
THintHooks& HintHooks();

inline constexpr int HintLongHideMs = 60000;
inline constexpr const char* HistoryComboKeys =
    "Ctrl+Enter: Add item, Shift+Enter: Rename item, Ctrl+Del: Remove item, Alt+Del: Clear all";
inline constexpr const char* MainFileAdvice = "Ctrl + DblClick on tab to set this document as MainFile";

// Decides the hint: Hint is changed (or emptied, CanShow False) for the kinds above; HideMs set
// to 60000 where the hint stays up longer (-1: unchanged).
void HandleShowHint(const THintRequest& request, std::string& hint, bool& canShow, int& hideMs);
// The tab hints that carried the main-file advice so far (at most four a run).
int TabHintAdviceCount();
void ResetHintState();
// A value still on its way is not shown any more (the hint was hidden, the mouse left).
void CancelLateHint();

}  // namespace orvik

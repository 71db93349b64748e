// The breakpoint gutter of one document editor: the document's breakpoints as gutter marks that
// follow edits, a click in the gutter toggling a breakpoint in the debugger, the breakpoints
// written back to the debugger's store, the execution point and an error line in colour.
#pragma once

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "editor/debugging/debugger_services.h"
#include "platform/synedit/highlighter_attributes.h"

namespace orvik {

class TSourceEditor;

// Scintilla markers of the gutter: one per mark image, and the two line backgrounds.
inline constexpr int kMarkerBreakpointFirst = 15;  // images 10, 11, 18, 19, 20 in that order
inline constexpr int kMarkerErrorLine = 20;
inline constexpr int kMarkerExecutionLine = 21;
// The indicator that paints the error and execution lines' text white.
inline constexpr int kIndicatorDebugLineText = 12;

// Mark images (indexes into the image list given at creation).
enum : int {
    imgBreakpoint = 10,
    imgBreakpointDisabled = 11,
    imgExecutionPoint = 18,
    imgExecutionOnBreakpoint = 19,
    imgExecutionOnDisabledBreakpoint = 20,
};

struct TBreakPointMark {
    bool IsExecutionPoint = false;
    bool ExecutionOnly = false;  // only the execution point; no breakpoint on its line
    TDebugDocLineInfoRec Breakpoint;
    // The editor's marker: its handle, its image, and its last known line (1-based).
    int Handle = -1;
    int ImageIndex = -1;
    int Line = 0;
};

class TDebugSupportPlugin : public QObject {
    Q_OBJECT
public:
    // Images: the image list of the marks. Deleted after its editor, it saves the last known lines.
    TDebugSupportPlugin(TSourceEditor& editor, const std::string& fileName, std::vector<QImage> images = {});
    ~TDebugSupportPlugin() override;

    const std::string& FileName() const { return FFileName; }
    // Saves under the old name, then loads the marks of the new one; nothing for the same name.
    void SetFileName(const std::string& name);
    void RefreshBreakpointMarks();
    void SaveBreakpoints();
    void SaveBreakpointsTo(TBreakpointStore& store);
    void ToggleBreakpointAtCaret();
    // The breakpoint of FromLine now stands on ToLine (where the script host placed it); it joins a
    // breakpoint already there.
    void MoveBreakpointMark(int fromLine, int toLine);
    void ClearBreakpoints();
    void SetExecutionPoint(int line);
    void ClearExecutionPoint();
    void SetErrorLine(int line);
    void ClearErrorLine();

    // A click in the gutter on Line (1-based).
    void GutterClick(int line);
    // The special colours of a painted line (1-based): white on red for the error line, white on
    // navy for the execution line. False for other lines.
    bool LineMarkup(int line, TColor& foreground, TColor& background) const;
    // The breakpoints of the marks, each with its mark's current line, in line order.
    TDebugDocLineInfoRecArray GetBreakpoints() const;
    void RemoveBreakpointMarks();

    bool Changed() const { return FChanged; }
    int ErrorLine() const { return FErrorLine; }
    TBreakPointMark* ExecutionMark() const { return FExecutionMark; }
    const std::vector<std::unique_ptr<TBreakPointMark>>& Marks() const { return FMarks; }
    // The mark on Line (the execution mark first); null when none.
    TBreakPointMark* MarkAtLine(int line) const;
    // The image a mark shows for its state.
    static int MarkImage(const TBreakPointMark& mark);

private:
    void DefineMarkers();
    TBreakPointMark* AddMark(int line, std::unique_ptr<TBreakPointMark> mark);
    void DeleteMark(TBreakPointMark* mark);
    void UpdateImage(TBreakPointMark& mark);
    void FollowEdits();
    void UpdateLineColors();
    void OnMarginClicked(int margin, int line, Qt::KeyboardModifiers state);

    QPointer<TSourceEditor> FEditor;
    std::vector<QImage> FImages;
    std::vector<std::unique_ptr<TBreakPointMark>> FMarks;
    TBreakPointMark* FExecutionMark = nullptr;
    std::string FFileName;
    bool FChanged = false;
    int FErrorLine = 0;
    bool FUpdating = false;
};

}  // namespace orvik

/*
 * Shows breakpoints, the execution point and an error line in one source editor, and toggles
 * breakpoints on gutter clicks. Marks are tied to Scintilla marker handles, from which FollowEdits
 * reads back their lines after the text has changed. A click informs the active debugger, if there
 * is one, and then changes the marks; GetBreakpoints turns these into the records that are saved
 * through the debugger services. UpdateLineColors redraws the line backgrounds from the current
 * state and finally adjusts the caret line. Lines are 1-based here but 0-based in Scintilla, and
 * FUpdating keeps the plugin from reacting to its own changes.
 */
#include "editor/gui/debugging/debug_support_plugin.h"

#include <algorithm>

#include "editor/gui/source_editor/source_editor.h"
#include "foundation/files/files.h"

namespace orvik {

using S = QsciScintillaBase;

namespace {

// The order matters: an image's index here is its marker's offset from kMarkerBreakpointFirst,
// both when markers are defined and when they are looked up.
constexpr int kImages[] = {imgBreakpoint, imgBreakpointDisabled, imgExecutionPoint, imgExecutionOnBreakpoint,
                           imgExecutionOnDisabledBreakpoint};
// Colours have red in the lowest byte, so 255 is pure red and 0x800000 a dark blue.
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 255;
constexpr TColor kNavy = 0x800000;

// The third image, imgExecutionPoint, gives kMarkerBreakpointFirst + 2. An image that is not in
// the table falls back to the first marker.
int MarkerOfImage(int image) {
    for (int i = 0; i < 5; ++i)
        if (kImages[i] == image) return kMarkerBreakpointFirst + i;
    return kMarkerBreakpointFirst;
}

// The editor draws the current line's background over every marker's background, so while the
// caret stands on the execution or the error line it is hidden there: their colours win. The
// editor keeps whether it was shown.
const char* const kCaretLineHidden = "debugCaretLineHidden";
const char* const kCaretLineWasShown = "debugCaretLineWasShown";

void SetCaretLineHidden(TSourceEditor& ed, bool hidden) {
    const bool isHidden = ed.property(kCaretLineHidden).toBool();
    if (hidden) {
        // Remembered only on the first hiding; a repeated call would store the hidden state and
        // the line would never come back.
        if (!isHidden) ed.setProperty(kCaretLineWasShown, ed.Sci(S::SCI_GETCARETLINEVISIBLE) != 0);
        ed.setProperty(kCaretLineHidden, true);
        // Also when the colour settings showed it again meanwhile.
        if (ed.Sci(S::SCI_GETCARETLINEVISIBLE)) ed.setCaretLineVisible(false);
    } else if (isHidden) {
        ed.setProperty(kCaretLineHidden, false);
        ed.setCaretLineVisible(ed.property(kCaretLineWasShown).toBool());
    }
}

// Reads the markers on the caret's line, so it must run after they have been set.
void UpdateCaretLine(TSourceEditor& ed) {
    const int caretLine = int(ed.Sci(S::SCI_LINEFROMPOSITION, ed.Sci(S::SCI_GETCURRENTPOS)));
    const unsigned marks = unsigned(ed.Sci(S::SCI_MARKERGET, caretLine));
    SetCaretLineHidden(ed, (marks & ((1u << kMarkerErrorLine) | (1u << kMarkerExecutionLine))) != 0);
}

// The breakpoint column, counted from 0 in bytes: two tabs before "x" give 2. Empty and blank
// lines give 0.
int FirstNonBlankOffset(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t') return int(i);
    return 0;
}

}  // namespace

TDebugSupportPlugin::TDebugSupportPlugin(TSourceEditor& editor, const std::string& fileName, std::vector<QImage> images)
    : QObject(nullptr), FEditor(&editor), FImages(std::move(images)), FFileName(fileName) {
    DefineMarkers();
    connect(&editor, &QsciScintilla::marginClicked, this, &TDebugSupportPlugin::OnMarginClicked);
    connect(&editor, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type, const char*, int, int linesAdded) {
        // Scintilla also reports marker and indicator changes here; only real text changes count.
        // Lines have to be followed only when their number changed, but colours are redrawn for
        // each text change, as new characters on a marked line need the white text too.
        if (FUpdating || !(type & (S::SC_MOD_INSERTTEXT | S::SC_MOD_DELETETEXT))) return;
        if (linesAdded != 0) FollowEdits();
        UpdateLineColors();
    });
    // The caret may have entered or left a marked line, which decides whether its own background
    // is shown.
    connect(&editor, &QsciScintilla::cursorPositionChanged, this, [this](int, int) {
        if (FEditor) UpdateCaretLine(*FEditor);
    });
}

TDebugSupportPlugin::~TDebugSupportPlugin() {
    // Saving comes first, while the marks and their handles still exist.
    if (FChanged) {
        try {
            SaveBreakpoints();
        } catch (...) {
            // A destructor cannot report; the store's own errors were shown where they arose.
        }
    }
    if (FEditor) {
        // Stays set to the end, so the modification handler does not redraw what is being removed.
        FUpdating = true;
        for (auto& m : FMarks)
            if (m->Handle >= 0) FEditor->Sci(S::SCI_MARKERDELETEHANDLE, m->Handle);
        FEditor->Sci(S::SCI_MARKERDELETEALL, kMarkerErrorLine);
        FEditor->Sci(S::SCI_MARKERDELETEALL, kMarkerExecutionLine);
        FEditor->Sci(S::SCI_SETINDICATORCURRENT, kIndicatorDebugLineText);
        FEditor->Sci(S::SCI_INDICATORCLEARRANGE, 0, FEditor->Sci(S::SCI_GETLENGTH));
        SetCaretLineHidden(*FEditor, false);
    }
}

void TDebugSupportPlugin::DefineMarkers() {
    TSourceEditor& ed = *FEditor;
    for (int i = 0; i < 5; ++i) {
        const int image = kImages[i];
        const int marker = kMarkerBreakpointFirst + i;
        if (image < int(FImages.size()) && !FImages[size_t(image)].isNull()) {
            ed.markerDefine(FImages[size_t(image)], marker);
        } else {
            // No image in the list: a symbol of the same meaning.
            const bool exec = image >= imgExecutionPoint;
            ed.Sci(S::SCI_MARKERDEFINE, marker, exec ? S::SC_MARK_SHORTARROW : S::SC_MARK_CIRCLE);
            ed.Sci(S::SCI_MARKERSETBACK, marker,
                   image == imgBreakpointDisabled ? 0x808080 : (image == imgExecutionPoint ? 0x00C000 : kRed));
        }
    }
    ed.Sci(S::SCI_MARKERDEFINE, kMarkerErrorLine, S::SC_MARK_BACKGROUND);
    ed.Sci(S::SCI_MARKERSETBACK, kMarkerErrorLine, kRed);
    ed.Sci(S::SCI_MARKERDEFINE, kMarkerExecutionLine, S::SC_MARK_BACKGROUND);
    ed.Sci(S::SCI_MARKERSETBACK, kMarkerExecutionLine, kNavy);
    ed.Sci(S::SCI_INDICSETSTYLE, kIndicatorDebugLineText, S::INDIC_TEXTFORE);
    ed.Sci(S::SCI_INDICSETFORE, kIndicatorDebugLineText, kWhite);
    // The mark images show in the marks part of the gutter; the line backgrounds in no margin.
    unsigned mask = 0;
    for (int i = 0; i < 5; ++i) mask |= 1u << (kMarkerBreakpointFirst + i);
    const unsigned backgrounds = (1u << kMarkerErrorLine) | (1u << kMarkerExecutionLine);
    for (int margin = 0; margin < 5; ++margin) {
        // Only the plugin's bits change; other markers keep their margins. Scintilla paints a
        // background marker across the line only if no margin shows it.
        unsigned m = unsigned(ed.Sci(S::SCI_GETMARGINMASKN, margin)) & ~backgrounds;
        if (margin == kMarginMarks) m |= mask;
        ed.Sci(S::SCI_SETMARGINMASKN, margin, long(m));
    }
    // Without sensitivity these two margins send no marginClicked, and OnMarginClicked waits for
    // exactly these.
    ed.setMarginSensitivity(kMarginMarks, true);
    ed.setMarginSensitivity(kMarginLineNumbers, true);
}

// The execution point comes first: alone it has its own image whatever Active says, and over a
// breakpoint the image tells enabled from disabled.
int TDebugSupportPlugin::MarkImage(const TBreakPointMark& mark) {
    const bool enabled = mark.Breakpoint.Active;
    if (mark.IsExecutionPoint) {
        if (mark.ExecutionOnly) return imgExecutionPoint;
        return enabled ? imgExecutionOnBreakpoint : imgExecutionOnDisabledBreakpoint;
    }
    return enabled ? imgBreakpoint : imgBreakpointDisabled;
}

// FMarks owns the mark; the returned pointer stays valid until DeleteMark, as growing the vector
// moves only the owning pointers. A line outside the text returns null and the mark is destroyed.
TBreakPointMark* TDebugSupportPlugin::AddMark(int line, std::unique_ptr<TBreakPointMark> mark) {
    if (!FEditor || line < 1 || line > FEditor->LineCount()) return nullptr;
    mark->Line = line;
    mark->ImageIndex = MarkImage(*mark);
    FUpdating = true;
    mark->Handle = int(FEditor->Sci(S::SCI_MARKERADD, line - 1, MarkerOfImage(mark->ImageIndex)));
    FUpdating = false;
    FMarks.push_back(std::move(mark));
    return FMarks.back().get();
}

void TDebugSupportPlugin::DeleteMark(TBreakPointMark* mark) {
    if (!mark) return;
    // Cleared before the erase destroys the mark, so FExecutionMark never points to a deleted one.
    if (mark == FExecutionMark) FExecutionMark = nullptr;
    if (FEditor && mark->Handle >= 0) {
        FUpdating = true;
        FEditor->Sci(S::SCI_MARKERDELETEHANDLE, mark->Handle);
        FUpdating = false;
    }
    FMarks.erase(std::remove_if(FMarks.begin(), FMarks.end(), [mark](const auto& m) { return m.get() == mark; }),
                 FMarks.end());
}

// The image is fixed by the marker number, so a new image means deleting the old marker and adding
// another, with a new handle.
void TDebugSupportPlugin::UpdateImage(TBreakPointMark& mark) {
    const int image = MarkImage(mark);
    if (image == mark.ImageIndex || !FEditor) {
        mark.ImageIndex = image;
        return;
    }
    // Line must be current before the old marker goes, since the new one is placed by it.
    FollowEdits();
    FUpdating = true;
    if (mark.Handle >= 0) FEditor->Sci(S::SCI_MARKERDELETEHANDLE, mark.Handle);
    mark.Handle = int(FEditor->Sci(S::SCI_MARKERADD, mark.Line - 1, MarkerOfImage(image)));
    FUpdating = false;
    mark.ImageIndex = image;
}

void TDebugSupportPlugin::FollowEdits() {
    if (!FEditor) return;
    for (auto& m : FMarks) {
        const long line = m->Handle >= 0 ? FEditor->Sci(S::SCI_MARKERLINEFROMHANDLE, m->Handle) : -1;
        if (line >= 0) m->Line = int(line) + 1;
    }
}

// The lines are refreshed even in this const method, as they only mirror the editor. The execution
// mark wins when edits have brought it onto the same line as another mark.
TBreakPointMark* TDebugSupportPlugin::MarkAtLine(int line) const {
    const_cast<TDebugSupportPlugin*>(this)->FollowEdits();
    if (FExecutionMark && FExecutionMark->Line == line) return FExecutionMark;
    for (auto& m : FMarks)
        if (m->Line == line) return m.get();
    return nullptr;
}

void TDebugSupportPlugin::OnMarginClicked(int margin, int line, Qt::KeyboardModifiers) {
    if (margin == kMarginMarks || margin == kMarginLineNumbers) GutterClick(line + 1);
}

// A line without a mark gets an enabled breakpoint and a plain breakpoint mark is deleted. The
// execution mark stays and only gains or loses the breakpoint beneath it.
void TDebugSupportPlugin::GutterClick(int line) {
    if (!FEditor || line < 1 || line > FEditor->LineCount()) return;
    FChanged = true;
    const int column = FirstNonBlankOffset(FEditor->GetLineText(line - 1));
    // The debugger is told before any mark changes; without an active one, only the marks change.
    if (IDebuggerServices* services = DebuggerServices())
        if (IEditorDebugger* debugger = services->GetActiveDebugger()) debugger->ToggleBreakpoint(FFileName, line, column);
    TBreakPointMark* mark = MarkAtLine(line);
    if (!mark) {
        auto m = std::make_unique<TBreakPointMark>();
        m->Breakpoint.Line = line;
        m->Breakpoint.Column = column;
        m->Breakpoint.Active = true;
        AddMark(line, std::move(m));
    } else if (mark == FExecutionMark) {
        mark->ExecutionOnly = !mark->ExecutionOnly;
        if (!mark->ExecutionOnly) {
            // The breakpoint under the execution point is new: enabled.
            mark->Breakpoint = TDebugDocLineInfoRec{};
            mark->Breakpoint.Line = line;
            mark->Breakpoint.Column = column;
            mark->Breakpoint.Active = true;
        }
        UpdateImage(*mark);
    } else {
        DeleteMark(mark);
    }
    UpdateLineColors();
}

void TDebugSupportPlugin::ToggleBreakpointAtCaret() {
    if (FEditor) GutterClick(FEditor->CaretLine() + 1);
}

void TDebugSupportPlugin::MoveBreakpointMark(int fromLine, int toLine) {
    if (!FEditor || fromLine == toLine || toLine < 1 || toLine > FEditor->LineCount()) return;
    FollowEdits();
    TBreakPointMark* source = nullptr;
    // A bare execution point is skipped, as it has no breakpoint to move.
    for (auto& m : FMarks)
        if (m->Line == fromLine && !m->ExecutionOnly) source = m.get();
    if (!source) return;
    // Copied now, because DeleteMark below destroys the source.
    TDebugDocLineInfoRec breakpoint = source->Breakpoint;
    breakpoint.Line = toLine;
    if (source == FExecutionMark) {
        source->ExecutionOnly = true;
        UpdateImage(*source);
    } else {
        DeleteMark(source);
    }
    // A free line gets a new mark and a bare execution point takes the breakpoint over. A line
    // that already has a breakpoint keeps its own, and the moved one is dropped.
    TBreakPointMark* target = MarkAtLine(toLine);
    if (!target) {
        auto m = std::make_unique<TBreakPointMark>();
        m->Breakpoint = breakpoint;
        AddMark(toLine, std::move(m));
    } else if (target->ExecutionOnly) {
        target->ExecutionOnly = false;
        target->Breakpoint = breakpoint;
        UpdateImage(*target);
    }
    UpdateLineColors();
}

TDebugDocLineInfoRecArray TDebugSupportPlugin::GetBreakpoints() const {
    const_cast<TDebugSupportPlugin*>(this)->FollowEdits();
    std::vector<const TBreakPointMark*> marks;
    for (auto& m : FMarks)
        if (!m->ExecutionOnly) marks.push_back(m.get());
    // FMarks is in order of adding, so the result is sorted by line.
    std::stable_sort(marks.begin(), marks.end(), [](auto* a, auto* b) { return a->Line < b->Line; });
    TDebugDocLineInfoRecArray items;
    for (auto* m : marks) {
        items.push_back(m->Breakpoint);
        // The stored record may still hold the line from before later edits; the mark's line is
        // the current one.
        items.back().Line = m->Line;
    }
    return items;
}

void TDebugSupportPlugin::SaveBreakpoints() {
    IDebuggerServices* services = DebuggerServices();
    if (!services) return;  // nowhere to save: the marks stay changed
    services->SaveFileBreakpoints(FFileName, GetBreakpoints());
    // Reached only if the save did not throw, so after a failure the marks still count as changed.
    FChanged = false;
}

void TDebugSupportPlugin::SaveBreakpointsTo(TBreakpointStore& store) {
    IDebuggerServices* services = DebuggerServices();
    if (!services) return;
    services->WriteFileBreakpoints(FFileName, store, GetBreakpoints());
    FChanged = false;
}

void TDebugSupportPlugin::RemoveBreakpointMarks() {
    // Runs backwards, since DeleteMark erases from the vector and would shift the marks still to
    // be visited. The execution point survives without its breakpoint.
    for (size_t i = FMarks.size(); i-- > 0;) {
        TBreakPointMark* m = FMarks[i].get();
        if (m == FExecutionMark) {
            m->ExecutionOnly = true;
            UpdateImage(*m);
        } else {
            DeleteMark(m);
        }
    }
}

void TDebugSupportPlugin::RefreshBreakpointMarks() {
    RemoveBreakpointMarks();
    IDebuggerServices* services = DebuggerServices();
    if (services && FEditor) {
        TDebugDocLineInfoRecArray items;
        services->ReadFileBreakpoints(items, FFileName);
        for (const auto& bp : items) {
            TBreakPointMark* exec = FExecutionMark && FExecutionMark->Line == bp.Line ? FExecutionMark : nullptr;
            // The first breakpoint on the execution line joins the existing mark; the image then
            // shows both.
            if (exec && exec->ExecutionOnly) {
                exec->ExecutionOnly = false;
                exec->Breakpoint = bp;
                UpdateImage(*exec);
                continue;
            }
            auto m = std::make_unique<TBreakPointMark>();
            m->Breakpoint = bp;
            AddMark(bp.Line, std::move(m));  // a line the text no longer has gets no mark
        }
    }
    UpdateLineColors();
}

void TDebugSupportPlugin::SetFileName(const std::string& name) {
    if (IsSameFileName(name, FFileName)) return;
    // Saved before the name changes, so these breakpoints go to the old file; the marks are then
    // read anew for the new name.
    SaveBreakpoints();
    FFileName = name;
    RefreshBreakpointMarks();
}

void TDebugSupportPlugin::ClearBreakpoints() {
    FChanged = true;
    if (IDebuggerServices* services = DebuggerServices())
        if (IEditorDebugger* debugger = services->GetActiveDebugger()) debugger->ClearFileBreakpoints(FFileName);
    // Leaves a bare execution point standing if there is one.
    RemoveBreakpointMarks();
    UpdateLineColors();
}

void TDebugSupportPlugin::SetExecutionPoint(int line) {
    // There is one execution point at most, so the old one goes first. It may be deleted or turn
    // back into a plain breakpoint, hence MarkAtLine is called only afterwards.
    if (FExecutionMark) ClearExecutionPoint();
    TBreakPointMark* mark = MarkAtLine(line);
    if (!mark) {
        auto m = std::make_unique<TBreakPointMark>();
        // Both flags are set before AddMark, which chooses the image from them. If the line is
        // outside the text, no execution point remains.
        m->ExecutionOnly = true;
        m->IsExecutionPoint = true;
        mark = AddMark(line, std::move(m));
        if (!mark) return;
    }
    mark->IsExecutionPoint = true;
    UpdateImage(*mark);
    FExecutionMark = mark;
    UpdateLineColors();
}

void TDebugSupportPlugin::ClearExecutionPoint() {
    TBreakPointMark* mark = FExecutionMark;
    FExecutionMark = nullptr;
    if (mark) {
        // A bare execution point disappears, while one over a breakpoint turns back into that
        // breakpoint.
        if (mark->ExecutionOnly) {
            DeleteMark(mark);
        } else {
            mark->IsExecutionPoint = false;
            UpdateImage(*mark);
        }
    }
    UpdateLineColors();
}

void TDebugSupportPlugin::SetErrorLine(int line) {
    FErrorLine = line;
    UpdateLineColors();
}

void TDebugSupportPlugin::ClearErrorLine() {
    FErrorLine = 0;
    UpdateLineColors();
}

bool TDebugSupportPlugin::LineMarkup(int line, TColor& foreground, TColor& background) const {
    // The error line wins over the execution point, as in UpdateLineColors. The test for line > 0
    // keeps 0, which stands for no error line, from matching. On false the colours are left
    // untouched.
    if (line == FErrorLine && line > 0) {
        foreground = kWhite;
        background = kRed;
        return true;
    }
    if (FExecutionMark) {
        const_cast<TDebugSupportPlugin*>(this)->FollowEdits();
        if (FExecutionMark->Line == line) {
            foreground = kWhite;
            background = kNavy;
            return true;
        }
    }
    return false;
}

// Clears both backgrounds and the white text, then draws them again for the current lines, so no
// trace of an earlier position remains.
void TDebugSupportPlugin::UpdateLineColors() {
    if (!FEditor || FUpdating) return;
    TSourceEditor& ed = *FEditor;
    FUpdating = true;
    FollowEdits();
    ed.Sci(S::SCI_MARKERDELETEALL, kMarkerErrorLine);
    ed.Sci(S::SCI_MARKERDELETEALL, kMarkerExecutionLine);
    ed.Sci(S::SCI_SETINDICATORCURRENT, kIndicatorDebugLineText);
    ed.Sci(S::SCI_INDICATORCLEARRANGE, 0, ed.Sci(S::SCI_GETLENGTH));
    auto paint = [&](int line, int marker) {
        if (line < 1 || line > ed.LineCount()) return;
        ed.Sci(S::SCI_MARKERADD, line - 1, marker);
        const long start = ed.Sci(S::SCI_POSITIONFROMLINE, line - 1);
        const long end = ed.Sci(S::SCI_GETLINEENDPOSITION, line - 1);
        // The range ends before the line break; an empty line gets only its background.
        if (end > start) ed.Sci(S::SCI_INDICATORFILLRANGE, start, end - start);
    };
    // When both fall on one line, only the error colour is drawn.
    if (FExecutionMark && FExecutionMark->Line != FErrorLine) paint(FExecutionMark->Line, kMarkerExecutionLine);
    paint(FErrorLine, kMarkerErrorLine);
    FUpdating = false;
    // Has to follow the painting, because it looks at the markers just placed on the caret's line.
    UpdateCaretLine(ed);
}

}  // namespace orvik

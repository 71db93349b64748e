// TfrmMain: help and hints. The Help button of message boxes and F1 in the frames go to the help
// system; the hints of the editor, tabs, status bar, tool buttons and history boxes are decided
// by the shell's hint rules and follow the mouse.
#include "shell/gui/main_window/script_main_window.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>

#include "codemodel/registries/project_hooks.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "projects/gui/global_bookmark_editors.h"
#include "projects/gui/orvik_project_hooks.h"
#include "projects/model/custom_project.h"
#include "projects/model/project_services.h"
#include "shell/gui/hints/hint_refresh.h"
#include "shell/help/help_system.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "shell/hints/window_hints.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"

namespace orvik {

namespace {

using Sci = QsciScintillaBase;

// The editor whose viewport (or itself) is W.
TSourceEditor* EditorOf(QWidget* w) {
    // A null widget passes through the cast and gives null. Only one parent level is tried, which
    // is enough for a viewport, whose parent is the editor.
    if (auto* ed = qobject_cast<TSourceEditor*>(w)) return ed;
    return w ? qobject_cast<TSourceEditor*>(w->parentWidget()) : nullptr;
}

// The text position under Pos (viewport coordinates) and the mouse's row, as the hint rules read them.
void FillEditorPosition(TSourceEditor& ed, const QPoint& pos, THintRequest& r) {
    // Scintilla answers with the nearest position, even for a point past a line's end or below the
    // text. Line and Column therefore always name real text, and only MouseRow can tell that the
    // mouse is beyond it.
    const long at = ed.Sci(Sci::SCI_POSITIONFROMPOINT, pos.x(), pos.y());
    const long line = ed.Sci(Sci::SCI_LINEFROMPOSITION, at);
    r.Line = int(line) + 1;
    long margins = 0;
    // Column is 0 over the margins and counts from 1 in the text. With margins adding up to 56
    // pixels, x = 30 gives 0, while x = 60 on a line's first character gives 1.
    for (int m = 0; m < 5; ++m) margins += ed.Sci(Sci::SCI_GETMARGINWIDTHN, m);
    r.Column = pos.x() < margins ? 0 : int(at - ed.Sci(Sci::SCI_POSITIONFROMLINE, line)) + 1;
    // At least 1, because the height divides pos.y() below.
    const long height = std::max(1L, ed.Sci(Sci::SCI_TEXTHEIGHT, line));
    // A display row, not a document line: folded or wrapped lines make the two differ. With first
    // visible row 10, y = 45 and height 20 the row is 12; if nothing is folded or wrapped,
    // MouseRow becomes 13. Rows past the last line give LineCount() + 1.
    const long row = ed.Sci(Sci::SCI_GETFIRSTVISIBLELINE) + pos.y() / height;
    const long visibleEnd = ed.Sci(Sci::SCI_VISIBLEFROMDOCLINE, ed.LineCount());
    r.MouseRow = row >= visibleEnd ? ed.LineCount() + 1 : int(ed.Sci(Sci::SCI_DOCLINEFROMVISIBLE, row)) + 1;
    const long selStart = ed.Sci(Sci::SCI_GETSELECTIONSTART), selEnd = ed.Sci(Sci::SCI_GETSELECTIONEND);
    // The end is exclusive, so the position just after the last selected character is outside.
    // SelectedText is filled only when the mouse is over the selection.
    if (selStart != selEnd && at >= selStart && at < selEnd) {
        r.InSelection = true;
        r.SelectedText = ed.GetTextRange(int(selStart), int(selEnd));
    }
}

}  // namespace

void TfrmMain::InstallHelpAndHints() {
    // This hook and the next capture the window, so RemoveWindowServices must clear them before
    // the window goes away.
    SetMessageDlgHelpHook([this](int context) {
        bool callHelp = true;
        HandleHelpCommand(1, context, callHelp);
    });
    SetFrameContextHelpHook([this](const std::string& keyword) {
        TCustomChildFrame* frame = ActiveChild();
        // False means no help was shown: there is no active frame, or the keyword is "taginsp" and
        // the inspector is missing or has no current text. FObjInsp is tested before it is used.
        if (!frame || (keyword == "taginsp" && (!FObjInsp || FObjInsp->CurrentText().empty()))) return false;
        frame->ShowContextHelp();
        return true;
    });
    HintHooks().ProjectActive = [] {
        // A project still being opened counts as inactive; an active project with no custom
        // project object counts as active.
        if (!GetActiveProject()) return false;
        auto project = GetActiveCustomProject();
        return !(project && (project->State & psOpening));
    };
    // Made once, so a repeated install adds no second refresher.
    if (!FHintRefresher) FHintRefresher = new THintRefresher(this);
}

void TfrmMain::RemoveWindowServices() {
    RemoveGlobalBookmarkEditors();
    RemoveOrvikProjectHooks();
    SetOnGlobalBookmarkChange(nullptr);
    SetMessageDlgHelpHook(nullptr);
    SetFrameContextHelpHook(nullptr);
    HintHooks().ProjectActive = nullptr;
}

// Sorts the widget into a hint kind, fills the request for that kind and lets the shell's rules
// decide. Where it returns early, hintStr and canShow stay as the caller passed them.
void TfrmMain::HandleShowHint(std::string& hintStr, bool& canShow, QWidget* widget, const QPoint& pos) {
    THintRequest r;
    r.Hint = hintStr;
    r.StatusText = FStatusText;
    auto* text = dynamic_cast<TfmeChild*>(ActiveChild());
    if (auto* combo = qobject_cast<TqxComboBox*>(widget)) {
        r.Kind = hckHistoryCombo;
        r.Text = ToStdString(combo->currentText());
    } else if (TSourceEditor* ed = EditorOf(widget); ed && text && text->Editor() == ed) {
        // Reached only for the editor of the active frame; text is null when the active child is
        // no TfmeChild.
        r.Kind = hckEditor;
        FillEditorPosition(*ed, pos, r);
    } else if (widget == pc1->tabBar()) {
        r.Kind = hckDocumentTab;
        // The frame under the mouse, which need not be the active one. tabAt gives -1 beside the
        // tabs.
        if (TCustomChildFrame* f = ChildAt(pc1->tabBar()->tabAt(pos))) {
            r.FileName = f->GetFileName();
            auto* tf = dynamic_cast<TfmeChild*>(f);
            r.CanRun = tf && tf->CanRun();
        } else {
            return;
        }
    } else if (widget == StatusBar || widget == StatusLabel) {
        r.Kind = hckStatusBar;
    } else if (auto* button = qobject_cast<QToolButton*>(widget); button && !button->defaultAction()) {
        // Buttons with a default action do not come here; they keep the hint they came with.
        r.Kind = hckToolButton;
        r.Text = ToStdString(button->text());
    } else {
        return;
    }
    int hideMs = -1;
    // The qualification is needed: inside the class the plain name finds this method, not the free
    // function with the rules.
    orvik::HandleShowHint(r, hintStr, canShow, hideMs);
    if (canShow && hideMs > 0 && !hintStr.empty()) {
        // Shown here, with the longer display time.
        QToolTip::showText(widget->mapToGlobal(pos), ToQString(hintStr), widget, QRect(), hideMs);
        // The caller must not show the same hint a second time. When hideMs is not positive,
        // showing is left to the caller.
        canShow = false;
    }
}

}  // namespace orvik

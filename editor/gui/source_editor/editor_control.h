// The editor every document, output window and dialog uses: the source editor with sync-edit,
// template editing and extra carets, its own fold commands, Esc for leaving multi-caret editing,
// caret adding with the keyboard and the mouse, and the main window's shortcuts winning over the
// editor's keys where the owner asks for it.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "editor/gui/source_editor/source_editor.h"

namespace orvik {

class TqxSynPluginMultiCaret;
class TqxSynPluginSyncroEdit;
class TSynPluginTemplateEdit;

class TqxSynEdit : public TSourceEditor {
    Q_OBJECT
public:
    explicit TqxSynEdit(QWidget* parent = nullptr);
    ~TqxSynEdit() override;

    // Keys with a modifier go to the main window's shortcuts first.
    bool HandleAppShortcuts = false;

    TqxSynPluginSyncroEdit& SyncroEdit() { return *FSyncroEdit; }
    TqxSynPluginMultiCaret& MultiCaret() { return *FMultiCaret; }
    TSynPluginTemplateEdit& TemplateEdit() { return *FTemplateEdit; }

    void StartSyncroEdit() { CommandProcessor(ecSynPSyncroEdStart); }
    // A new text ends the edit cells and the extra carets.
    void SetText(std::string_view text) override;
    // Only with a common fold highlighter: the comment blocks of the selected lines are folded
    // (Flag false) or hidden (Flag true), or expanded.
    void FoldComments(bool flag);
    void UnfoldComments();

    void CommandProcessor(TSynEditorCommand command, const std::string& ch = std::string()) override;
    void ExecuteCommand(TSynEditorCommand command, const std::string& ch) override;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void FoldCurrent();
    void UnfoldCurrent();
    void FoldToLevel(int level);
    // Every selected line (the caret's line without a selection) one indent step in or out.
    void IndentLines(bool indent);
    // The edit-cells mode in use (sync-edit or template), null when none.
    class TSynPluginEditCells* ActiveCells() const;

    std::unique_ptr<TqxSynPluginSyncroEdit> FSyncroEdit;
    std::unique_ptr<TSynPluginTemplateEdit> FTemplateEdit;
    std::unique_ptr<TqxSynPluginMultiCaret> FMultiCaret;
    // Comment blocks collapsed by FoldComments: (line, node index) -> hidden.
    std::map<std::pair<int, int>, bool> FCommentFolds;
};

// With a selection: the 0-based lines of its start and end (a selection ending in column 1 leaves
// that line out); without: all lines.
void GetSelectedLineRange(const TSourceEditor& editor, int& first, int& last);

enum TAlign { alNone, alTop, alBottom, alClient };
// A new editor in Parent (its owner), placed by Align in the parent's box layout (made when the
// parent has none), with the editor defaults applied.
TqxSynEdit* CreateEditorControl(QWidget* parent, TAlign align, bool withKeystrokes);

}  // namespace orvik

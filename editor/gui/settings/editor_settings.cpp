/*
 * Sets up an editor in steps: fixed defaults first, then the values of the ini section, then
 * colours. Keys missing from the file fall back either to a constant or to what the editor already
 * has, so the defaults should be applied before the settings are read. A few values live in
 * EditorSharedValues and are common to all editors; the colours step falls back on the shared line
 * background, which is why reading fills it before calling ApplyEditorColors.
 */
#include "editor/gui/settings/editor_settings.h"

#include <QFontDatabase>

#include "editor/gui/source_editor/source_editor.h"
#include "editor/highlighters/multi_highlighter_base.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/settings/ini_files.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

constexpr char kSection[] = "Editor";
constexpr int kIniLifeSeconds = 300;

}  // namespace

// With withKeystrokes false the function returns before the key table, so Keystrokes and
// UseOwnKeystrokes keep whatever the editor had.
void ApplyEditorDefaults(TSourceEditor& editor, bool withKeystrokes) {
    editor.SetOptions(OptBit(eoAutoIndent) | OptBit(eoEnhanceHomeKey) | OptBit(eoGroupUndo) |
                      OptBit(eoHideRightMargin) | OptBit(eoScrollPastEol) | OptBit(eoTabIndent) |
                      OptBit(eoDragDropEditing) | OptBit(eoShowCtrlMouseLinks));
    editor.SetOptions2(OptBit(eoCaretSkipTab) | OptBit(eoFoldedCopyPaste) | OptBit(eoOverwriteBlock));
    editor.SetMouseOptions(OptBit(emUseMouseActions) | OptBit(emAltSetsColumnMode) | OptBit(emDragDropEditing) |
                           OptBit(emRightMouseMovesCursor) | OptBit(emShowCtrlMouseLinks));
    editor.ShiftWheelScrollsHorizontally = true;
    if (!withKeystrokes) return;

    using K = TSourceEditor::TKeyStroke;
    // Short names for the modifier sets of the table: CS is Ctrl+Shift, AS is Alt+Shift, CAS is
    // all three.
    const Qt::KeyboardModifiers none = Qt::NoModifier, S = Qt::ShiftModifier, C = Qt::ControlModifier,
                                CS = C | S, AS = Qt::AltModifier | S, CAS = C | Qt::AltModifier | S;
    // The assignment replaces the whole table, so a key that is not listed here has no entry
    // afterwards. Shift+Backspace is listed with the same command as plain Backspace.
    editor.Keystrokes = {
        K{Qt::Key_Up, none, ecUp},
        K{Qt::Key_Up, S, ecSelUp},
        K{Qt::Key_Up, C, ecScrollUp},
        K{Qt::Key_Up, AS, ecColSelUp},
        K{Qt::Key_Down, none, ecDown},
        K{Qt::Key_Down, S, ecSelDown},
        K{Qt::Key_Down, C, ecScrollDown},
        K{Qt::Key_Down, AS, ecColSelDown},
        K{Qt::Key_Left, none, ecLeft},
        K{Qt::Key_Left, S, ecSelLeft},
        K{Qt::Key_Left, C, ecWordLeft},
        K{Qt::Key_Left, CS, ecSelWordLeft},
        K{Qt::Key_Left, AS, ecColSelLeft},
        K{Qt::Key_Right, none, ecRight},
        K{Qt::Key_Right, S, ecSelRight},
        K{Qt::Key_Right, C, ecWordRight},
        K{Qt::Key_Right, CS, ecSelWordRight},
        K{Qt::Key_Right, AS, ecColSelRight},
        K{Qt::Key_PageDown, none, ecPageDown},
        K{Qt::Key_PageDown, S, ecSelPageDown},
        K{Qt::Key_PageDown, C, ecPageBottom},
        K{Qt::Key_PageDown, CS, ecSelPageBottom},
        K{Qt::Key_PageDown, AS, ecColSelPageDown},
        K{Qt::Key_PageDown, CAS, ecColSelPageBottom},
        K{Qt::Key_PageUp, none, ecPageUp},
        K{Qt::Key_PageUp, S, ecSelPageUp},
        K{Qt::Key_PageUp, C, ecPageTop},
        K{Qt::Key_PageUp, CS, ecSelPageTop},
        K{Qt::Key_PageUp, AS, ecColSelPageUp},
        K{Qt::Key_PageUp, CAS, ecColSelPageTop},
        K{Qt::Key_Home, none, ecLineStart},
        K{Qt::Key_Home, S, ecSelLineStart},
        K{Qt::Key_Home, C, ecEditorTop},
        K{Qt::Key_Home, CS, ecSelEditorTop},
        K{Qt::Key_Home, AS, ecColSelLineStart},
        K{Qt::Key_Home, CAS, ecColSelEditorTop},
        K{Qt::Key_End, none, ecLineEnd},
        K{Qt::Key_End, S, ecSelLineEnd},
        K{Qt::Key_End, C, ecEditorBottom},
        K{Qt::Key_End, CS, ecSelEditorBottom},
        K{Qt::Key_End, AS, ecColSelLineEnd},
        K{Qt::Key_End, CAS, ecColSelEditorBottom},
        K{Qt::Key_Delete, none, ecDeleteChar},
        K{Qt::Key_Backspace, none, ecDeleteLastChar},
        K{Qt::Key_Backspace, S, ecDeleteLastChar},
        K{Qt::Key_Backspace, C, ecDeleteLastWord},
        K{Qt::Key_Return, none, ecLineBreak},
        K{Qt::Key_A, C, ecSelectAll},
        K{Qt::Key_Tab, none, ecTab},
        K{Qt::Key_Tab, S, ecShiftTab},
    };
    editor.UseOwnKeystrokes = true;
}

void LoadEditorSettings(const std::string& fileName, TSourceEditor& editor) {
    IPtr<IFPThreadIniFileUTF8> file = GetCachedIniFile(fileName, kIniLifeSeconds);
    IPtr<IFPIniFileUTF8> ini = file->LockIni();
    // The guard is declared last and so runs first on leaving, also when reading throws: it drops
    // the section pointer, then releases the lock, while the file object is still alive.
    TScopeGuard unlock([&] {
        ini = nullptr;
        file->UnlockIni();
    });
    ReadEditorSettings(*ini, editor);
}

void ReadEditorSettings(IFPIniFileUTF8& ini, TSourceEditor& editor) {
    TEditorSharedValues& shared = EditorSharedValues();
    editor.MouseLinkStyle = fsUnderline;
    shared.UndoAfterSave = ini.ReadBool(kSection, "UndoAfterSave", true);
    editor.SetGutterVisible(ini.ReadBool(kSection, "Gutter", true));
    editor.SetLineNumbersVisible(ini.ReadBool(kSection, "LineNumber", true));
    editor.SetZeroStart(ini.ReadBool(kSection, "ZeroStart", false));
    editor.SetLeadingZeros(ini.ReadBool(kSection, "LeadingZeros", false));
    editor.SetOnlyLineNumber(ini.ReadInteger(kSection, "OnlyLineNumber", 5));
    // Starts from the editor's present options so that the other bits survive; eoTabIndent is
    // forced on whatever was set before.
    TSynEditorOptions options = editor.Options() | OptBit(eoTabIndent);
    // The key has the opposite sense of the option: RightMargin true clears eoHideRightMargin,
    // false sets it.
    if (ini.ReadBool(kSection, "RightMargin", true)) options &= ~OptBit(eoHideRightMargin);
    else options |= OptBit(eoHideRightMargin);
    editor.SetRightEdge(ini.ReadInteger(kSection, "RightMarginVal", 80));
    editor.SetOptions(options);
    editor.SetGutterColor(ini.ReadInteger(kSection, "GutterColor", editor.GutterColor()));
    editor.SetMaxUndo(ini.ReadInteger(kSection, "MaxUndo", editor.MaxUndo()));
    QFont font = editor.EditorFont();
    const std::string name = ini.ReadString(kSection, "Font", font.family().toStdString());
    const QString family = QString::fromStdString(name);
    // A font the system does not have is ignored.
    if (family != font.family() && QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        font.setFamily(family);
    const int size = ini.ReadInteger(kSection, "FontSize", font.pointSize());
    // QFont reports a point size of -1 when it was sized in pixels; that default, like a zero or
    // negative value in the file, leaves the size alone.
    if (size > 0) font.setPointSize(size);
    editor.SetEditorFont(font);
    // Zero marks the shared colours as not loaded yet. Once CurrLineBk is nonzero, later editors
    // keep the values in memory instead of reading them again; a stored 0 makes the next editor
    // read them once more.
    if (shared.CurrLineBk == 0) {
        shared.CurrLineBk = ini.ReadInteger(kSection, "CurrLineBk", TColor(0x80000003u));
        shared.MatchedBg = ini.ReadInteger(kSection, "MatchedBg", 0xE6E6E6);
        shared.MatchedFg = ini.ReadInteger(kSection, "MatchedFg", 0);
    }
    TSynCustomHighlighter* hl = editor.Highlighter();
    // A multi highlighter is coloured after its default highlighter; without one it stands for
    // itself. A null highlighter gets through to ApplyEditorColors, which then does nothing.
    if (auto* multi = dynamic_cast<TSynCustomMultiHighlighter*>(hl))
        if (multi->DefaultHighlighter()) hl = multi->DefaultHighlighter();
    ApplyEditorColors(editor, hl);
}

// The defaults given to the Def calls must stay equal to those in ReadEditorSettings, for example
// 80 for RightMarginVal in both, or a value could come back different from what was saved.
void WriteEditorSettings(IFPIniFileUTF8& ini, TSourceEditor& editor) {
    const TEditorSharedValues& shared = EditorSharedValues();
    ini.WriteBool(kSection, "UndoAfterSave", shared.UndoAfterSave);
    ini.WriteBoolDef(kSection, "Gutter", editor.GutterVisible(), true);
    ini.WriteBoolDef(kSection, "LineNumber", editor.LineNumbersVisible(), true);
    ini.WriteBoolDef(kSection, "ZeroStart", editor.ZeroStart(), false);
    ini.WriteBool(kSection, "LeadingZeros", editor.LeadingZeros());
    ini.WriteInteger(kSection, "OnlyLineNumber", editor.OnlyLineNumber());
    ini.WriteInteger(kSection, "GutterColor", editor.GutterColor());
    // Inverted again, to match the reading side: the file says whether the margin is shown, the
    // option whether it is hidden.
    ini.WriteBoolDef(kSection, "RightMargin", !editor.HasOption(eoHideRightMargin), true);
    ini.WriteIntegerDef(kSection, "RightMarginVal", editor.RightEdge(), 80);
    ini.WriteInteger(kSection, "MaxUndo", editor.MaxUndo());
    ini.WriteString(kSection, "Font", editor.EditorFont().family().toStdString());
    ini.WriteInteger(kSection, "FontSize", editor.EditorFont().pointSize());
    ini.WriteInteger(kSection, "CurrLineBk", shared.CurrLineBk);
    ini.WriteInteger(kSection, "CurrLineFg", shared.CurrLineFg);
    ini.WriteInteger(kSection, "MatchedBg", shared.MatchedBg);
    ini.WriteInteger(kSection, "MatchedFg", shared.MatchedFg);
}

void ApplyEditorColors(TSourceEditor& editor, TSynCustomHighlighter* highlighter) {
    if (!highlighter) return;
    THighlightLineColors colors;
    GetHighlightAllColors(colors, *highlighter);
    // The highlighter's own line background wins; clNone means it has none, and the shared colour
    // is used instead.
    editor.SetCurrentLineBackground(colors.LineBg != clNone ? colors.LineBg : EditorSharedValues().CurrLineBk);
    editor.CaretWordDelayMs = 1500;
    editor.CaretWordColors = {0xE6E6E6, clBlack, 0xC0C0C0};
    editor.SearchMatchColors = {0x30D070, clWhite, clNone};
    editor.HighlightAllColors = {0x00FFFF, clBlack, clNone};
    // Called after the colour fields above are filled, since those are plain assignments.
    editor.ApplyMarkupColors();
}

}  // namespace orvik

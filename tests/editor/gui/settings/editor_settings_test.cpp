/*
 * Checks how an editor control takes its settings from the "Editor" section of the common ini
 * file, how they are written back, and how keys and the mouse wheel act on a control with the
 * defaults applied. The settings tests load the section into a new control and compare the
 * control's own getters, Scintilla's state and the values shared by all editors. Some then save
 * the control and read the file again with the ini cache cleared. The key and wheel tests use no
 * ini file: they call ApplyEditorDefaults and send Qt events to the widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <memory>

#include "editor/gui/settings/editor_settings.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/highlighters/test_highlighters.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/settings/ini_files.h"
#include "editor/settings/editor_test_env.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

class EditorSettings : public TEditorEnv {
protected:
    // The control is created without a parent, so Qt does not delete it and the unique_ptr is its
    // owner.
    std::unique_ptr<TqxSynEdit> NewEditor(bool withKeystrokes = true) {
        return std::unique_ptr<TqxSynEdit>(CreateEditorControl(nullptr, alNone, withKeystrokes));
    }
    // Writes the "Editor" section of Editor into the common file and reads the file back.
    std::unique_ptr<TIniFileUTF8> WriteBack(TSourceEditor& editor) {
        const std::string name = GetVendorCommonIniFileName();
        {
            // The ini handle is dropped before UnlockIni, so nothing here still refers to the ini
            // once the lock is given back. The inner scope then ends the use of the cached file
            // before the cache is cleared.
            auto file = GetCachedIniFile(name);
            auto ini = file->LockIni();
            WriteEditorSettings(*ini, editor);
            ini = nullptr;
            file->UnlockIni();
        }
        // Without this the cached copy would stay in use; the new TIniFileUTF8 is to show what
        // really reached the file.
        ClearIniCache();
        return std::make_unique<TIniFileUTF8>(name);
    }
};

TEST_F(EditorSettings, MissingSectionGivesTheDefaults) {
    auto ed = NewEditor();
    // Eleven numbered lines reach past 10, so two multiples of 5 can be checked. LineNumberText
    // counts lines from 0: index 4 shows "5" and index 9 shows "10".
    ed->SetText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    LoadEditorSettings(GetVendorCommonIniFileName(), *ed);
    EXPECT_TRUE(ed->GutterVisible());
    EXPECT_TRUE(ed->LineNumbersVisible());
    EXPECT_EQ(ed->OnlyLineNumber(), 5);
    EXPECT_TRUE(ed->HasOption(eoTabIndent));
    EXPECT_FALSE(ed->HasOption(eoHideRightMargin));
    EXPECT_EQ(ed->Sci(Sci::SCI_GETEDGEMODE), Sci::EDGE_LINE);
    EXPECT_EQ(ed->Sci(Sci::SCI_GETEDGECOLUMN), 80);
    EXPECT_GT(ed->Sci(Sci::SCI_GETMARGINWIDTHN, kMarginLineNumbers), 0);
    // Every 5th number; the others are marks (the first line and the caret's show theirs).
    EXPECT_EQ(ed->LineNumberText(4), "5");
    EXPECT_EQ(ed->LineNumberText(9), "10");
    EXPECT_EQ(ed->LineNumberText(0), "1");
    EXPECT_EQ(ed->LineNumberText(2), "\xC2\xB7");
    EXPECT_EQ(ed->Sci(Sci::SCI_GETSELECTIONS), 1);

    auto ini = WriteBack(*ed);
    // These keys are left out of the file while the editor has their default values. The keys of
    // the next list are written even though nothing was changed, OnlyLineNumber with its default
    // of 5 among them.
    for (const char* key : {"Gutter", "LineNumber", "ZeroStart", "RightMargin", "RightMarginVal"})
        EXPECT_FALSE(ini->ValueExists("Editor", key)) << key;
    for (const char* key : {"UndoAfterSave", "LeadingZeros", "OnlyLineNumber", "GutterColor", "MaxUndo", "Font",
                            "FontSize", "CurrLineBk", "CurrLineFg", "MatchedBg", "MatchedFg"})
        EXPECT_TRUE(ini->ValueExists("Editor", key)) << key;
    // A colour with 0x80 in its top byte stands for a system colour by index, here 3. It is stored
    // in that form and not as the RGB value it resolves to, and the fallback 0 would fail the
    // check if the key were missing.
    EXPECT_EQ(ini->ReadInteger("Editor", "CurrLineBk", 0), TColor(0x80000003u));
    EXPECT_EQ(ini->ReadInteger("Editor", "MatchedBg", 0), 0xE6E6E6);
}

TEST_F(EditorSettings, StoredValuesApplyAndWriteBack) {
    WriteCommonIni(
        "[Editor]\nRightMargin=0\nRightMarginVal=100\nGutter=0\nZeroStart=1\nLeadingZeros=1\nOnlyLineNumber=1\n"
        "MaxUndo=77\nUndoAfterSave=0\n");
    auto ed = NewEditor();
    // 120 line breaks make 121 lines. Counted from 0 the last number is 120, so the widest has
    // three digits and line index 7 is padded to "007". OnlyLineNumber=1 makes every line show its
    // number.
    ed->SetText(std::string(120, '\n'));
    LoadEditorSettings(GetVendorCommonIniFileName(), *ed);
    EXPECT_TRUE(ed->HasOption(eoHideRightMargin));
    EXPECT_EQ(ed->Sci(Sci::SCI_GETEDGEMODE), Sci::EDGE_NONE);
    EXPECT_FALSE(ed->GutterVisible());
    // Gutter=0 has to take both margins to width 0, since Scintilla has no single switch for the
    // whole gutter.
    EXPECT_EQ(ed->Sci(Sci::SCI_GETMARGINWIDTHN, kMarginLineNumbers), 0);
    EXPECT_EQ(ed->Sci(Sci::SCI_GETMARGINWIDTHN, kMarginFold), 0);
    EXPECT_EQ(ed->LineNumberText(7), "007") << "from 0, padded to the widest number";
    EXPECT_EQ(ed->MaxUndo(), 77);
    EXPECT_FALSE(EditorSharedValues().UndoAfterSave);

    // Each fallback below differs from the expected value, so a key that was not written fails the
    // check instead of passing by its default.
    auto ini = WriteBack(*ed);
    EXPECT_FALSE(ini->ReadBool("Editor", "RightMargin", true));
    EXPECT_EQ(ini->ReadInteger("Editor", "RightMarginVal", 0), 100);
    EXPECT_FALSE(ini->ReadBool("Editor", "Gutter", true));
    EXPECT_TRUE(ini->ReadBool("Editor", "ZeroStart", false));
    EXPECT_EQ(ini->ReadInteger("Editor", "MaxUndo", 0), 77);
}

TEST_F(EditorSettings, FontOnlyWhenInstalledWhileTheSizeApplies) {
    auto ed = NewEditor();
    // The family in force before the load is the reference: an unknown name must leave it as it
    // is, while the size from the same section still becomes 17. The size is also asked of
    // Scintilla's default style, to see that it got beyond the QFont.
    const QString before = ed->EditorFont().family();
    WriteCommonIni("[Editor]\nFont=No Such Font Family 7q\nFontSize=17\n");
    LoadEditorSettings(GetVendorCommonIniFileName(), *ed);
    EXPECT_EQ(ed->EditorFont().family(), before);
    EXPECT_EQ(ed->EditorFont().pointSize(), 17);
    EXPECT_EQ(ed->Sci(Sci::SCI_STYLEGETSIZE, Sci::STYLE_DEFAULT), 17);

    QString installed;
    // Takes the last family that differs from the current one, so that the second load must
    // visibly change the font. With a single family there is nothing to switch to, and the skip
    // leaves the test with the first half already checked.
    for (const QString& f : QFontDatabase::families())
        if (f != before) installed = f;
    if (installed.isEmpty()) GTEST_SKIP() << "only one font family on this machine";
    // The first load has already used this file, so the cache is emptied before the file is
    // replaced; the next load is then to read the new text.
    ClearIniCache();
    WriteCommonIni("[Editor]\nFont=" + installed.toStdString() + "\nFontSize=9\n");
    LoadEditorSettings(GetVendorCommonIniFileName(), *ed);
    EXPECT_EQ(ed->EditorFont().family(), installed);
    EXPECT_EQ(ed->EditorFont().pointSize(), 9);
}

TEST_F(EditorSettings, CurrentLineBackgroundIsReadOnTheFirstLoadOnly) {
    const std::string name = WriteCommonIni("[Editor]\nCurrLineBk=1193046\nMatchedBg=5\n");
    // Declared before the editors and so destroyed after them, since they are given a raw pointer
    // to it. One highlighter serves both editors.
    auto hl = CreateHighlighter<TTestSyn>();
    auto first = NewEditor();
    first->SetHighlighter(hl.get());
    LoadEditorSettings(name, *first);
    EXPECT_EQ(EditorSharedValues().CurrLineBk, 1193046);
    EXPECT_EQ(EditorSharedValues().MatchedBg, 5);
    EXPECT_EQ(first->CurrentLineBackground(), 1193046) << "no LineBg of its own in hl.ini";
    EXPECT_EQ(first->Sci(Sci::SCI_GETCARETLINEBACK), 1193046);

    // Both keys change through the cached file that the next load reads. The new right edge of 90
    // proves that the second load saw the changes, so the line background staying at 1193046
    // instead of 255 is due to its being read once and then kept in the shared values.
    GetCachedIniFile(name)->WriteInteger("Editor", "CurrLineBk", 255);
    GetCachedIniFile(name)->WriteInteger("Editor", "RightMarginVal", 90);
    auto second = NewEditor();
    second->SetHighlighter(hl.get());
    LoadEditorSettings(name, *second);
    EXPECT_EQ(EditorSharedValues().CurrLineBk, 1193046);
    EXPECT_EQ(second->CurrentLineBackground(), 1193046);
    EXPECT_EQ(second->RightEdge(), 90) << "the other keys are read every time";
}

TEST_F(EditorSettings, HighlighterLineBackgroundWins) {
    WriteHlIni("[TTestSyn]\nLineBg=255\n");
    WriteCommonIni("[Editor]\nCurrLineBk=1193046\n");
    auto own = CreateHighlighter<TTestSyn>();
    auto other = CreateHighlighter<TTestCaseInsensitiveSyn>();
    // The section in the highlighter file is named after the highlighter class. TTestSyn has its
    // own LineBg and gets 255; the other class has no section there and falls back to the shared
    // CurrLineBk, 1193046.
    const struct {
        TSynCustomHighlighter* hl;
        TColor expected;
    } cases[] = {{own.get(), 255}, {other.get(), 1193046}};
    for (const auto& c : cases) {
        auto ed = NewEditor();
        ed->SetHighlighter(c.hl);
        LoadEditorSettings(GetVendorCommonIniFileName(), *ed);
        EXPECT_EQ(ed->CurrentLineBackground(), c.expected) << c.hl->ClassName();
        EXPECT_EQ(ed->Sci(Sci::SCI_GETCARETLINEBACK), c.expected) << c.hl->ClassName();
        // Neither ini text mentions this value or the two colours below, so they are what a load
        // gives without a stored setting.
        EXPECT_EQ(ed->CaretWordDelayMs, 1500);
        EXPECT_EQ(ed->SearchMatchColors.Background, 0x30D070);
        EXPECT_EQ(ed->HighlightAllColors.Background, 0x00FFFF);
    }
}

TEST(EditorColours, ConversionOfColourValues) {
    const QPalette pal = QApplication::palette();
    // The lowest byte is red: 0x00332211 splits into red 0x11, green 0x22 and blue 0x33. With 0x80
    // in the top byte the rest is an index into the system colours, looked up in the palette, so 5
    // gives Base and 0x0D gives Highlight.
    EXPECT_EQ(ColorToQColor(0x00332211), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(ColorToQColor(TColor(0x80000005u)), pal.color(QPalette::Base));
    EXPECT_EQ(ColorToQColor(TColor(0x8000000Du)), pal.color(QPalette::Highlight));
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_FALSE(ColorToQColor(TColor(0x800000FFu)).isValid()) << "an unknown system colour";

    TSourceEditor ed;
    // Scintilla also keeps red in the lowest byte, so the number set here comes back unchanged
    // from SCI_GETCARETLINEBACK.
    ed.SetCurrentLineBackground(0x0000FF);
    ed.SetCurrentLineBackground(clNone);
    EXPECT_EQ(ed.Sci(Sci::SCI_GETCARETLINEBACK), 0x0000FF) << "no colour: the one before stays";
}

// Keys ----------------------------------------------------------------------------------------

TEST(EditorKeystrokes, TheReducedTableBindsOnlyItsKeys) {
    TqxSynEdit ed;
    ApplyEditorDefaults(ed, true);
    // The exact size guards the table as a whole; a binding added to or taken from it shows up
    // here even if no row below presses its key.
    EXPECT_EQ(ed.Keystrokes.size(), 50u);
    // The lines start at 0, 11 and 17, and the text ends at 22. So End from 3 goes to 10, just
    // before the first line break, and Ctrl+Shift+End from 17 selects 17 to 22. Ctrl+A selects
    // everything too but leaves the caret at 0.
    const std::string text = "alpha beta\ngamma\ndelta";
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        int startPos;
        std::string text;  // expected text afterwards
        int caret;         // expected caret afterwards
        int selStart;      // expected selection start
        int selEnd = -1;   // expected selection end; -1: the caret
    } cases[] = {
        {Qt::Key_A, Qt::ControlModifier, 3, text, 0, 0, int(text.size())},
        {Qt::Key_D, Qt::ControlModifier, 3, text, 3, 3},                      // duplicate line elsewhere
        {Qt::Key_L, Qt::ControlModifier, 3, text, 3, 3},                      // cut line elsewhere
        {Qt::Key_T, Qt::ControlModifier, 13, text, 13, 13},                   // swap lines elsewhere
        {Qt::Key_U, Qt::ControlModifier, 3, text, 3, 3},                      // lower case elsewhere
        {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, 3, text, 3, 3},
        {Qt::Key_End, Qt::NoModifier, 3, text, 10, 10},
        {Qt::Key_Home, Qt::ControlModifier, 13, text, 0, 0},
        {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 17, text, int(text.size()), 17, int(text.size())},
        {Qt::Key_Right, Qt::ControlModifier, 0, text, 6, 6},
        {Qt::Key_Backspace, Qt::NoModifier, 2, "apha beta\ngamma\ndelta", 1, 1},
        {Qt::Key_Delete, Qt::NoModifier, 0, "lpha beta\ngamma\ndelta", 0, 0},
        {Qt::Key_Return, Qt::NoModifier, 5, "alpha\n beta\ngamma\ndelta", 6, 6},
    };
    for (const auto& c : cases) {
        // Text and caret are set anew for each row, so an edit made by one key cannot shift the
        // positions expected of the next.
        ed.SetText(text);
        ed.SetCaretPos(c.startPos);
        QTest::keyClick(&ed, Qt::Key(c.key), c.mods);
        EXPECT_EQ(ed.GetText(), c.text) << c.key << " " << int(c.mods);
        EXPECT_EQ(ed.CaretPos(), c.caret) << c.key << " " << int(c.mods);
        EXPECT_EQ(ed.Sci(Sci::SCI_GETSELECTIONSTART), c.selStart) << c.key << " " << int(c.mods);
        EXPECT_EQ(ed.Sci(Sci::SCI_GETSELECTIONEND), c.selEnd < 0 ? c.caret : c.selEnd) << c.key << " " << int(c.mods);
    }
}

TEST(EditorKeystrokes, TypedCharactersRunTheCharacterCommand) {
    TqxSynEdit ed;
    ApplyEditorDefaults(ed, true);
    std::vector<std::pair<int, std::string>> seen;
    ed.RegisterCommandHandler([&](TSourceEditor&, TSynEditorCommand cmd, const std::string& ch) {
        seen.emplace_back(cmd, ch);
    });
    QTest::keyClick(&ed, Qt::Key_A);
    // Built by hand so that the event carries the letter as text. In UTF-8 it has two bytes, yet
    // the handler must see one ecChar with both bytes, not a command for each.
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Adiaeresis, Qt::NoModifier, QString::fromUtf8("\xC3\xA4"));
    QApplication::sendEvent(&ed, &umlaut);
    EXPECT_EQ(ed.GetText(), "a\xC3\xA4");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(int(ecChar), std::string("a")));
    EXPECT_EQ(seen[1], std::make_pair(int(ecChar), std::string("\xC3\xA4")));
}

TEST(EditorMouse, ShiftWithTheWheelScrollsSideways) {
    TqxSynEdit ed;
    ApplyEditorDefaults(ed, true);
    // The window is far smaller than 50 lines of 400 characters, which leaves room to scroll both
    // ways. It is shown and the pending events are run before the wheel is turned, so that the
    // layout is in place.
    ed.resize(300, 200);
    ed.show();
    std::string text;
    for (int i = 0; i < 50; ++i) text += std::string(400, 'x') + "\n";
    ed.SetText(text);
    QCoreApplication::processEvents();
    const long line = ed.Sci(Sci::SCI_GETFIRSTVISIBLELINE);
    const QPointF at(50, 50);
    // A vertical angle of -120 is one notch towards the user; only the Shift modifier makes it
    // sideways. The event goes to the viewport, where a scroll area receives its wheel input.
    QWheelEvent down(at, ed.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(ed.viewport(), &down);
    const long x = ed.Sci(Sci::SCI_GETXOFFSET);
    EXPECT_GT(x, 0);
    EXPECT_EQ(ed.Sci(Sci::SCI_GETFIRSTVISIBLELINE), line);
    QWheelEvent up(at, ed.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(ed.viewport(), &up);
    EXPECT_LT(ed.Sci(Sci::SCI_GETXOFFSET), x);
    // Without Shift the wheel scrolls lines.
    QWheelEvent plain(at, ed.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(ed.viewport(), &plain);
    EXPECT_GT(ed.Sci(Sci::SCI_GETFIRSTVISIBLELINE), line);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(EditorKeystrokes, PageTopAndBottomKeepTheColumn) {
    TqxSynEdit ed;
    ApplyEditorDefaults(ed, true);
    ed.resize(300, 200);
    ed.show();
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
    ed.SetText(text);
    ed.Sci(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 10);
    const int top = int(ed.Sci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    const int onScreen = int(ed.Sci(QsciScintillaBase::SCI_LINESONSCREEN));
    // The caret starts on line top + 1. With at least three lines on screen this is neither the
    // first nor the last visible line, so both keys have to move it.
    ASSERT_GT(onScreen, 2);
    ed.SetCaretPos(int(ed.Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, top + 1)) + 3);
    QTest::keyClick(&ed, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(ed.CaretLine(), top + onScreen - 1);
    EXPECT_EQ(ed.CaretPos() - ed.Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, ed.CaretLine()), 3);
    EXPECT_EQ(ed.Sci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), top) << "the view stays";
    QTest::keyClick(&ed, Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
    // Depends on the first key: its target line becomes the anchor that Shift keeps. With top 10
    // and 12 lines on screen, the caret goes to 21 and then back to 10, with the anchor still on
    // 21.
    EXPECT_EQ(ed.CaretLine(), top);
    EXPECT_EQ(ed.Sci(QsciScintillaBase::SCI_LINEFROMPOSITION, ed.Sci(QsciScintillaBase::SCI_GETANCHOR)),
              top + onScreen - 1)
        << "with Shift it selects";
}

TEST(EditorKeystrokes, EnterKeepsTheIndent) {
    TqxSynEdit ed;
    ApplyEditorDefaults(ed, true);
    ed.SetText("  ab");
    ed.SetCaretPos(4);
    QTest::keyClick(&ed, Qt::Key_Return);
    // The typed letter shows that the caret stands behind the two copied spaces, not at the start
    // of the new line.
    QTest::keyClick(&ed, Qt::Key_X);
    EXPECT_EQ(ed.GetText(), "  ab\n  x");
}

}  // namespace
}  // namespace orvik

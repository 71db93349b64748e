#include "editor/gui/debugging/debug_support_plugin.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QImage>

#include "editor/gui/source_editor/source_editor.h"

namespace orvik {

// The store a caller opens and locks; here a plain map of the saved lists.
class TBreakpointStore {
public:
    std::map<std::string, TDebugDocLineInfoRecArray> Files;
};

namespace {

using Sci = QsciScintillaBase;

// Records every call of the editor to the debugger and keeps a store of its own.
class TRecordingDebugger : public IEditorDebugger, public IDebuggerServices {
public:
    std::vector<std::string> Calls;
    TBreakpointStore Store;

    void ToggleBreakpoint(const std::string& fileName, int line, int column) override {
        Calls.push_back("toggle " + fileName + " " + std::to_string(line) + ":" + std::to_string(column));
    }
    void ClearFileBreakpoints(const std::string& fileName) override { Calls.push_back("clear " + fileName); }
    IEditorDebugger* GetActiveDebugger() override { return this; }
    void ReadFileBreakpoints(TDebugDocLineInfoRecArray& items, const std::string& fileName) override {
        Calls.push_back("read " + fileName);
        items = Store.Files[fileName];
    }
    void SaveFileBreakpoints(const std::string& fileName, const TDebugDocLineInfoRecArray& items) override {
        Calls.push_back("save " + fileName + " " + Lines(items));
        Store.Files[fileName] = items;
    }
    void WriteFileBreakpoints(const std::string& fileName, TBreakpointStore& store,
                              const TDebugDocLineInfoRecArray& items) override {
        Calls.push_back("write " + fileName + " " + Lines(items));
        store.Files[fileName] = items;
    }
    static std::string Lines(const TDebugDocLineInfoRecArray& items) {
        std::string s = "[";
        for (const auto& i : items) s += (s.size() > 1 ? "," : "") + std::to_string(i.Line) + (i.Active ? "" : "-");
        return s + "]";
    }
};

TDebugDocLineInfoRec Bp(int line, bool active = true, std::string condition = {}) {
    TDebugDocLineInfoRec r;
    r.Line = line;
    r.Active = active;
    r.Condition = std::move(condition);
    return r;
}

class GutterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDebuggerServices(&Dbg);
        Ed.SetText("a = 1;\n    b = 2;\n\n\tc();\nd();\n");
    }
    void TearDown() override { SetDebuggerServices(nullptr); }

    // The image of the marker on a line (1-based); -1 for none.
    int ImageOnLine(int line) const {
        const unsigned mask = unsigned(Ed.Sci(Sci::SCI_MARKERGET, line - 1));
        const int images[] = {10, 11, 18, 19, 20};
        for (int i = 0; i < 5; ++i)
            if (mask & (1u << (kMarkerBreakpointFirst + i))) return images[i];
        return -1;
    }
    bool HasMarker(int line, int marker) const {
        return (unsigned(Ed.Sci(Sci::SCI_MARKERGET, line - 1)) & (1u << marker)) != 0;
    }
    bool TextIsWhite(int line) const {
        const long pos = Ed.Sci(Sci::SCI_POSITIONFROMLINE, line - 1);
        return Ed.Sci(Sci::SCI_INDICATORVALUEAT, kIndicatorDebugLineText, pos) != 0;
    }

    TRecordingDebugger Dbg;
    TSourceEditor Ed;
};

TEST_F(GutterTest, TwoClicksAddAndRemove) {
    TDebugSupportPlugin plugin(Ed, "/p/a.js");
    plugin.GutterClick(2);
    EXPECT_EQ(ImageOnLine(2), 10);
    EXPECT_TRUE(plugin.Changed());
    plugin.GutterClick(2);
    EXPECT_EQ(ImageOnLine(2), -1);
    plugin.GutterClick(3);  // a blank line: column 0
    plugin.GutterClick(4);  // after a tab
    EXPECT_EQ(Dbg.Calls, (std::vector<std::string>{"toggle /p/a.js 2:4", "toggle /p/a.js 2:4", "toggle /p/a.js 3:0",
                                                    "toggle /p/a.js 4:1"}));
    EXPECT_EQ(TRecordingDebugger::Lines(plugin.GetBreakpoints()), "[3,4]");
    // The editor's own margin click reaches the same handler (0-based lines there).
    emit Ed.marginClicked(kMarginMarks, 0, Qt::NoModifier);
    EXPECT_EQ(ImageOnLine(1), 10);
    emit Ed.marginClicked(kMarginFold, 4, Qt::NoModifier);
    EXPECT_EQ(ImageOnLine(5), -1);
    // The caret's line through the debugger's action.
    Ed.SetCaretPos(int(Ed.Sci(Sci::SCI_POSITIONFROMLINE, 4)));
    plugin.ToggleBreakpointAtCaret();
    EXPECT_EQ(ImageOnLine(5), 10);
}

TEST_F(GutterTest, ExecutionLineWithoutBreakpoint) {
    TDebugSupportPlugin plugin(Ed, "/p/a.js");
    plugin.SetExecutionPoint(4);
    EXPECT_EQ(ImageOnLine(4), 18);
    EXPECT_TRUE(plugin.GetBreakpoints().empty());
    plugin.GutterClick(4);
    EXPECT_EQ(ImageOnLine(4), 19);  // the breakpoint added under it is enabled
    auto bps = plugin.GetBreakpoints();
    ASSERT_EQ(bps.size(), 1u);
    EXPECT_TRUE(bps[0].Active);
    EXPECT_EQ(bps[0].Line, 4);
    plugin.GutterClick(4);
    EXPECT_EQ(ImageOnLine(4), 18);
    EXPECT_TRUE(plugin.GetBreakpoints().empty());
    plugin.ClearExecutionPoint();
    EXPECT_EQ(ImageOnLine(4), -1);
    EXPECT_EQ(plugin.ExecutionMark(), nullptr);
}

TEST_F(GutterTest, ExecutionPointOnBreakpoints) {
    Dbg.Store.Files["/p/a.js"] = {Bp(2), Bp(5, false, "x > 1")};
    TDebugSupportPlugin plugin(Ed, "/p/a.js");
    plugin.RefreshBreakpointMarks();
    EXPECT_EQ(ImageOnLine(2), 10);
    EXPECT_EQ(ImageOnLine(5), 11);
    plugin.SetExecutionPoint(5);
    EXPECT_EQ(ImageOnLine(5), 20);
    plugin.SetExecutionPoint(2);  // moving on clears the old point
    EXPECT_EQ(ImageOnLine(5), 11);
    EXPECT_EQ(ImageOnLine(2), 19);
    plugin.ClearExecutionPoint();
    EXPECT_EQ(ImageOnLine(2), 10);
    // The records come back whole.
    auto bps = plugin.GetBreakpoints();
    ASSERT_EQ(bps.size(), 2u);
    EXPECT_EQ(bps[1].Condition, "x > 1");
    EXPECT_FALSE(bps[1].Active);
}

TEST_F(GutterTest, MarksFollowEdits) {
    Dbg.Store.Files["/p/a.js"] = {Bp(4)};
    {
        TDebugSupportPlugin plugin(Ed, "/p/a.js");
        plugin.RefreshBreakpointMarks();
        plugin.SetExecutionPoint(4);
        Ed.InsertTextAt(0, "// one\n// two\n");
        EXPECT_EQ(ImageOnLine(6), 19);
        TColor fg = 0, bg = 0;
        EXPECT_TRUE(plugin.LineMarkup(6, fg, bg));
        EXPECT_EQ(bg, 0x800000);
        EXPECT_FALSE(plugin.LineMarkup(4, fg, bg));
        EXPECT_TRUE(HasMarker(6, kMarkerExecutionLine));
        EXPECT_TRUE(TextIsWhite(6));
        plugin.ClearExecutionPoint();
        plugin.SaveBreakpoints();
        EXPECT_FALSE(plugin.Changed());
    }
    ASSERT_EQ(Dbg.Store.Files["/p/a.js"].size(), 1u);
    EXPECT_EQ(Dbg.Store.Files["/p/a.js"][0].Line, 6);
}

TEST_F(GutterTest, ClearingWhilePausedKeepsTheExecutionMark) {
    Dbg.Store.Files["/p/a.js"] = {Bp(1), Bp(2)};
    TDebugSupportPlugin plugin(Ed, "/p/a.js");
    plugin.RefreshBreakpointMarks();
    plugin.SetExecutionPoint(2);
    plugin.ClearBreakpoints();
    EXPECT_TRUE(plugin.Changed());
    EXPECT_EQ(ImageOnLine(1), -1);
    EXPECT_EQ(ImageOnLine(2), 18);
    ASSERT_NE(plugin.ExecutionMark(), nullptr);
    EXPECT_TRUE(plugin.ExecutionMark()->ExecutionOnly);
    EXPECT_TRUE(plugin.GetBreakpoints().empty());
    EXPECT_EQ(Dbg.Calls.back(), "clear /p/a.js");
}

TEST_F(GutterTest, RenameSavesUnderTheOldNameFirst) {
    Dbg.Store.Files["/p/new.js"] = {Bp(3)};
    TDebugSupportPlugin plugin(Ed, "/p/old.js");
    plugin.GutterClick(1);
    Dbg.Calls.clear();
    plugin.SetFileName("/p/old.js");  // the same name: nothing
    EXPECT_TRUE(Dbg.Calls.empty());
    plugin.SetFileName("/p/new.js");
    EXPECT_EQ(Dbg.Calls, (std::vector<std::string>{"save /p/old.js [1]", "read /p/new.js"}));
    EXPECT_EQ(ImageOnLine(1), -1);
    EXPECT_EQ(ImageOnLine(3), 10);
    EXPECT_EQ(plugin.FileName(), "/p/new.js");
    // Names that differ in case are two files here.
    Dbg.Calls.clear();
    plugin.SetFileName("/p/NEW.js");
    EXPECT_EQ(Dbg.Calls.size(), 2u);
}

TEST_F(GutterTest, DestructorSavesWhenChanged) {
    {
        TDebugSupportPlugin plugin(Ed, "/p/a.js");
        plugin.GutterClick(5);
    }
    EXPECT_EQ(Dbg.Calls.back(), "save /p/a.js [5]");
    EXPECT_EQ(ImageOnLine(5), -1);  // the marks went with the plug-in
    Dbg.Calls.clear();
    {
        TDebugSupportPlugin plugin(Ed, "/p/a.js");
        plugin.RefreshBreakpointMarks();
    }
    EXPECT_EQ(Dbg.Calls, std::vector<std::string>{"read /p/a.js"});  // unchanged: no save

    // Saving into a store the caller holds.
    TBreakpointStore store;
    TDebugSupportPlugin plugin(Ed, "/p/a.js");
    plugin.GutterClick(2);
    plugin.SaveBreakpointsTo(store);
    EXPECT_FALSE(plugin.Changed());
    EXPECT_EQ(store.Files["/p/a.js"].size(), 1u);
}

TEST_F(GutterTest, EditorGoneFirstStillSavesTheLastLines) {
    auto* ed = new TSourceEditor;
    ed->SetText("a\nb\nc\n");
    auto plugin = std::make_unique<TDebugSupportPlugin>(*ed, "/p/b.js");
    plugin->GutterClick(2);
    ed->InsertTextAt(0, "x\ny\n");
    delete ed;
    plugin.reset();
    EXPECT_EQ(Dbg.Calls.back(), "save /p/b.js [4]");
}

TEST_F(GutterTest, LineColours) {
    TDebugSupportPlugin plugin(Ed, "/p/a.js");
    plugin.SetErrorLine(2);
    plugin.SetExecutionPoint(4);
    TColor fg = 0, bg = 0;
    ASSERT_TRUE(plugin.LineMarkup(2, fg, bg));
    EXPECT_EQ(fg, 0xFFFFFF);
    EXPECT_EQ(bg, 255);
    ASSERT_TRUE(plugin.LineMarkup(4, fg, bg));
    EXPECT_EQ(fg, 0xFFFFFF);
    EXPECT_EQ(bg, 0x800000);
    EXPECT_FALSE(plugin.LineMarkup(1, fg, bg));
    EXPECT_TRUE(HasMarker(2, kMarkerErrorLine));
    // As painted: the lines' backgrounds, right of their text.
    Ed.resize(500, 300);
    Ed.show();
    const QImage shot = Ed.grab().toImage();
    auto backgroundOf = [&](int line) {
        const long pos = Ed.Sci(Sci::SCI_POSITIONFROMLINE, line - 1);
        const int y = int(Ed.Sci(Sci::SCI_POINTYFROMPOSITION, 0, pos)) + int(Ed.Sci(Sci::SCI_TEXTHEIGHT, line - 1)) / 2;
        return shot.pixelColor(Ed.viewport()->x() + Ed.viewport()->width() - 40, y);
    };
    EXPECT_EQ(backgroundOf(2), QColor(255, 0, 0));
    EXPECT_EQ(backgroundOf(4), QColor(0, 0, 128));
    EXPECT_NE(backgroundOf(1), QColor(255, 0, 0));
    EXPECT_TRUE(TextIsWhite(2));
    EXPECT_TRUE(TextIsWhite(4));
    EXPECT_FALSE(TextIsWhite(1));
    // Typing on the execution line keeps all of it white.
    Ed.InsertTextAt(int(Ed.Sci(Sci::SCI_GETLINEENDPOSITION, 3)), " // more");
    EXPECT_TRUE(Ed.Sci(Sci::SCI_INDICATORVALUEAT, kIndicatorDebugLineText, Ed.Sci(Sci::SCI_GETLINEENDPOSITION, 3) - 1));
    plugin.ClearErrorLine();
    EXPECT_FALSE(plugin.LineMarkup(2, fg, bg));
    EXPECT_FALSE(HasMarker(2, kMarkerErrorLine));
    EXPECT_FALSE(TextIsWhite(2));
}

// The execution and error lines keep their own colours with the caret on them, in the default
// colour set (a light current line) and a dark one: the editor draws the current line's
// background over every marker's, so it is hidden there; moved off, the caret gets it back.
TEST_F(GutterTest, ExecutionLineColoursWinOverTheCurrentLine) {
    struct TSet {
        const char* Name;
        TColor CurrentLine;
        QColor Paper;
    } sets[] = {
        {"default", TColor(0xE8E8E8), QColor(255, 255, 255)},
        {"dark", TColor(0x2B2B2B), QColor(30, 30, 30)},
    };
    for (const TSet& set : sets) {
        SCOPED_TRACE(set.Name);
        TSourceEditor ed;
        ed.SetText("a = 1;\n    bbbbbbbbbbbbbbbbbbbb = 2;\n\n\tc();\nd();\n");
        ed.Sci(Sci::SCI_STYLESETBACK, Sci::STYLE_DEFAULT,
               set.Paper.red() | (set.Paper.green() << 8) | (set.Paper.blue() << 16));
        ed.Sci(Sci::SCI_STYLECLEARALL);
        ed.SetCurrentLineBackground(set.CurrentLine);
        // As in a window with the focus: the current line is drawn also offscreen.
        ed.Sci(Sci::SCI_SETCARETLINEVISIBLEALWAYS, 1);
        const QColor current(int(set.CurrentLine & 0xFF), int((set.CurrentLine >> 8) & 0xFF),
                             int((set.CurrentLine >> 16) & 0xFF));
        ed.resize(500, 300);
        ed.show();
        // The editor tells of a caret move when it paints.
        auto caretTo = [&](int line) {
            ed.SetCaretPos(int(ed.Sci(Sci::SCI_POSITIONFROMLINE, line - 1)));
            ed.grab();
        };
        auto colours = [&](int line) {
            ed.grab();
            const QImage shot = ed.grab().toImage();
            const long pos = ed.Sci(Sci::SCI_POSITIONFROMLINE, line - 1);
            const int y = int(ed.Sci(Sci::SCI_POINTYFROMPOSITION, 0, pos));
            const int h = int(ed.Sci(Sci::SCI_TEXTHEIGHT, line - 1));
            // The background right of the text, and every colour over the line's text.
            const QColor back = shot.pixelColor(ed.viewport()->x() + ed.viewport()->width() - 40, y + h / 2);
            std::set<QRgb> text;
            const int x0 = ed.viewport()->x() + int(ed.Sci(Sci::SCI_POINTXFROMPOSITION, 0, pos));
            const int x1 = ed.viewport()->x() + int(ed.Sci(Sci::SCI_POINTXFROMPOSITION, 0,
                                                           ed.Sci(Sci::SCI_GETLINEENDPOSITION, line - 1)));
            for (int yy = y; yy < y + h; ++yy)
                for (int x = x0; x < x1; ++x) text.insert(shot.pixel(x, yy) & 0xFFFFFF);
            return std::make_pair(back, text);
        };
        TDebugSupportPlugin plugin(ed, "/p/a.js");
        // The stop puts the caret on the execution line.
        caretTo(2);
        plugin.SetExecutionPoint(2);
        EXPECT_EQ(ed.Sci(Sci::SCI_GETCARETLINEVISIBLE), 0);
        auto [back, text] = colours(2);
        EXPECT_EQ(back, QColor(0, 0, 128));
        EXPECT_TRUE(text.count(0xFFFFFF)) << "no white text on the execution line";
        EXPECT_FALSE(text.count(current.rgb() & 0xFFFFFF)) << "the current line's background shows";
        EXPECT_EQ(ed.Sci(Sci::SCI_INDICATORVALUEAT, kIndicatorDebugLineText, ed.Sci(Sci::SCI_POSITIONFROMLINE, 1)), 1);
        // Moved to another line: that line has the current line's background, the execution line
        // keeps its own.
        caretTo(5);
        EXPECT_NE(ed.Sci(Sci::SCI_GETCARETLINEVISIBLE), 0);
        EXPECT_EQ(colours(5).first, current);
        EXPECT_EQ(colours(2).first, QColor(0, 0, 128));
        // The error line the same way.
        plugin.SetErrorLine(4);
        caretTo(4);
        EXPECT_EQ(ed.Sci(Sci::SCI_GETCARETLINEVISIBLE), 0);
        EXPECT_EQ(colours(4).first, QColor(255, 0, 0));
        // Once the session ends, the current line shows again where the caret stands.
        plugin.ClearErrorLine();
        plugin.ClearExecutionPoint();
        EXPECT_NE(ed.Sci(Sci::SCI_GETCARETLINEVISIBLE), 0);
        EXPECT_EQ(colours(4).first, current);
    }
}

TEST_F(GutterTest, WithoutDebuggerServices) {
    SetDebuggerServices(nullptr);
    TDebugSupportPlugin plugin(Ed, "/p/a.js");
    plugin.GutterClick(1);
    EXPECT_EQ(ImageOnLine(1), 10);
    plugin.SaveBreakpoints();
    EXPECT_TRUE(plugin.Changed());  // nowhere to save: still changed
    plugin.GutterClick(99);         // no such line: nothing
    EXPECT_EQ(plugin.Marks().size(), 1u);
}

TEST_F(GutterTest, StoredLineBeyondTheText) {
    Dbg.Store.Files["/p/a.js"] = {Bp(2), Bp(40)};
    TDebugSupportPlugin plugin(Ed, "/p/a.js");
    plugin.RefreshBreakpointMarks();
    EXPECT_EQ(plugin.Marks().size(), 1u);
}

TEST_F(GutterTest, ImagesFromTheList) {
    std::vector<QImage> images(21);
    for (auto& img : images) {
        img = QImage(12, 12, QImage::Format_ARGB32);
        img.fill(Qt::red);
    }
    TDebugSupportPlugin plugin(Ed, "/p/a.js", images);
    plugin.GutterClick(1);
    EXPECT_EQ(ImageOnLine(1), 10);
}

}  // namespace
}  // namespace orvik

/*
 * Checks how a highlighter's line colours and attributes are read from an ini file, cached by
 * class and saved back. The fixture empties the ini cache and the colour cache around every test,
 * so the first GetHighlightAllColors call for a class reads the file and returns false, while a
 * later one returns true from the entry. A multi highlighter uses the entry and sections of its
 * default highlighter, which is why the helper class wraps a TTestSyn. The ini text has to be
 * written before the first read.
 */
#include <gtest/gtest.h>

#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/multi_highlighter_base.h"
#include "editor/highlighters/test_highlighters.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/settings/ini_files.h"
#include "editor/settings/editor_test_env.h"

namespace orvik {

// A multi highlighter whose default highlighter is a TTestSyn.
class TLineColorsMulti : public TSynCustomMultiHighlighter {
    SYN_DECLARE_CLASS(TLineColorsMulti)
public:
    // FDefault has to be created first, since the base is handed its raw pointer. The unique_ptr
    // keeps the ownership, and the tests reach the attributes through it.
    TLineColorsMulti() {
        FDefault = CreateHighlighter<TTestSyn>();
        SetDefaultHighlighter(FDefault.get());
    }
    // With no schemes, the default highlighter is the only one inside, so a null scheme
    // highlighter is enough.
    int SchemeCount() const override { return 0; }
    TSynCustomHighlighter* SchemeHighlighter(int) const override { return nullptr; }
    std::unique_ptr<TTestSyn> FDefault;
};
SYN_DEFINE_CLASS(TLineColorsMulti, TSynCustomMultiHighlighter)

namespace {

class HighlighterColors : public TEditorEnv {};

TEST_F(HighlighterColors, LineColoursOfTheClassOrOfTheDefaultHighlighter) {
    WriteHlIni("[TTestSyn]\nLineBg=255\nMatchedFg=7\n[TTestSyn_Comment]\nForeground=4660\n");
    auto own = CreateHighlighter<TTestSyn>();
    auto multi = CreateHighlighter<TLineColorsMulti>();
    auto other = CreateHighlighter<TTestCaseInsensitiveSyn>();
    // The order of the cases matters. The multi highlighter comes first and reads [TTestSyn], so
    // it gets false; the plain TTestSyn then finds that entry and gets true. The third class has
    // no section in the file, so its colours stay clNone.
    const struct {
        TSynCustomHighlighter* hl;
        TColor lineBg;
        TColor matchedFg;
        bool cached;
    } cases[] = {{multi.get(), 255, 7, false}, {own.get(), 255, 7, true}, {other.get(), clNone, clNone, false}};
    for (const auto& c : cases) {
        THighlightLineColors colors;
        EXPECT_EQ(GetHighlightAllColors(colors, *c.hl), c.cached) << c.hl->ClassName();
        EXPECT_EQ(colors.LineBg, c.lineBg) << c.hl->ClassName();
        EXPECT_EQ(colors.MatchedFg, c.matchedFg) << c.hl->ClassName();
        EXPECT_EQ(colors.LineFg, clNone) << c.hl->ClassName();
    }
    // Reading the line colours also loads the attributes: 4660 comes from [TTestSyn_Comment] and
    // lands in the wrapped highlighter, not in the multi highlighter itself.
    EXPECT_EQ(multi->FDefault->CommentAttri->Foreground(), 4660) << "the default highlighter's attributes";
}

TEST_F(HighlighterColors, OneClassIsReadOnce) {
    const std::string file = WriteHlIni("[TTestSyn]\nLineBg=255\n");
    auto first = CreateHighlighter<TTestSyn>();
    auto second = CreateHighlighter<TTestSyn>();
    THighlightLineColors colors;
    EXPECT_FALSE(GetHighlightAllColors(colors, *first));
    // This changes the cached ini file, not the colour entry, so the second highlighter must still
    // get 255 and not 0x00FF00.
    GetCachedIniFile(file)->WriteInteger("TTestSyn", "LineBg", 0x00FF00);
    EXPECT_TRUE(GetHighlightAllColors(colors, *second));
    EXPECT_EQ(colors.LineBg, 255) << "a change after the first read is not seen";
    // A multi highlighter with that default highlighter shares the entry.
    auto multi = CreateHighlighter<TLineColorsMulti>();
    EXPECT_TRUE(GetHighlightAllColors(colors, *multi));
    EXPECT_EQ(colors.LineBg, 255);
}

// The file starts with LineFg and MatchedBg, the two colours that the saved struct leaves at
// clNone. Saving has to delete those keys, or the old 5 and 6 would come back at the next read.
TEST_F(HighlighterColors, SavingRemovesColoursThatAreNotSet) {
    const std::string file = WriteHlIni("[TTestSyn]\nLineFg=5\nMatchedBg=6\n");
    auto hl = CreateHighlighter<TTestSyn>();
    hl->CommentAttri->SetForeground(0x123456);
    THighlightLineColors colors;
    colors.LineBg = 0x112233;
    colors.MatchedFg = TColor(0x80000008u);  // a system colour is a value like any other
    SaveHighlighterSettings(file, *hl, colors);
    ClearIniCache();  // written to disk
    TIniFileUTF8 ini(file);
    EXPECT_EQ(ini.ReadInteger("TTestSyn", "LineBg", 0), 0x112233);
    EXPECT_EQ(ini.ReadInteger("TTestSyn", "MatchedFg", 0), TColor(0x80000008u));
    EXPECT_FALSE(ini.ValueExists("TTestSyn", "LineFg"));
    EXPECT_FALSE(ini.ValueExists("TTestSyn", "MatchedBg"));
    EXPECT_EQ(ini.ReadInteger("TTestSyn_Comment", "Foreground", 0), 0x123456);
    // The cache holds what was saved.
    THighlightLineColors cached;
    // Nothing was read through GetHighlightAllColors before this, and ClearIniCache leaves the
    // colour entries alone, so true here means that saving itself filled the entry.
    EXPECT_TRUE(GetHighlightAllColors(cached, *hl));
    EXPECT_EQ(cached.LineBg, 0x112233);
    EXPECT_EQ(cached.LineFg, clNone);
}

TEST_F(HighlighterColors, OneAttributeFromItsOwnersSection) {
    const std::string file = WriteHlIni("[TTestSyn_Comment]\nForeground=99\nStyle=1\n[TLineColorsMulti_Comment]\nForeground=1\n");
    auto multi = CreateHighlighter<TLineColorsMulti>();
    // The multi highlighter is passed in, but the attribute belongs to its default highlighter.
    // The section is therefore [TTestSyn_Comment] with 99, and the 1 under
    // [TLineColorsMulti_Comment] is a decoy.
    LoadHighlighterAttribute(file, *multi, *multi->FDefault->CommentAttri);
    EXPECT_EQ(multi->FDefault->CommentAttri->Foreground(), 99);
    EXPECT_EQ(multi->FDefault->CommentAttri->Style(), fsBold);
}

TEST_F(HighlighterColors, MissingFileGivesColoursNotSet) {
    auto hl = CreateHighlighter<TTestSyn>();
    const TColor before = hl->CommentAttri->Foreground();
    THighlightLineColors colors;
    // A value set beforehand shows that the read resets the struct even when there is no file; the
    // attributes keep what they had.
    colors.LineBg = 1;
    ReadHighlightAllColors(User.Tmp.Path() + "/none/hl.ini", *hl, &colors);
    EXPECT_EQ(colors.LineBg, clNone);
    EXPECT_EQ(hl->CommentAttri->Foreground(), before);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST_F(HighlighterColors, AMultiHighlightersSavedColoursComeBack) {
    const std::string file = GetHighlighterIniFileName();
    auto multi = CreateHighlighter<TLineColorsMulti>();
    THighlightLineColors colors;
    colors.LineBg = 0x445566;
    SaveHighlighterSettings(file, *multi, colors);
    ClearIniCache();
    // Without this the colours would come from memory and the file would go untested. The false
    // result below confirms that they were read again.
    FinalizeHighlighterColors();  // a new run of the program
    auto again = CreateHighlighter<TLineColorsMulti>();
    THighlightLineColors read;
    EXPECT_FALSE(GetHighlightAllColors(read, *again));
    EXPECT_EQ(read.LineBg, 0x445566);
}

}  // namespace
}  // namespace orvik

/*
 * Checks how highlighters are attached to editors and how the language at a position is found.
 * Editors showing the same highlighter class share one highlighter instance, while each editor has
 * its own lexer adapter. Settings and the kind, kept in Tag, are therefore fixed by the first
 * installation and left alone by later ones. The lookups by caret, position or scheme are tried on
 * a plain highlighter, on an editor without one, and on a multi highlighter whose answer changes
 * at the markers.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/choice/choice_env.h"
#include "editor/gui/lexer/lexer_test_support.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/multi/multi_highlighter.h"
#include "editor/highlighters/plain_text.h"
#include "foundation/settings/ini_files.h"
#include "platform/synedit/text_lines.h"

namespace orvik {

// A small multi highlighter with its own sub-highlighters: CSS between the markers "<?" and "?>",
// plain text elsewhere.
class TTestCssMarkerSyn : public TSynMultiSyn {
    SYN_DECLARE_CLASS(TTestCssMarkerSyn)
public:
    TTestCssMarkerSyn() : TSynMultiSyn(true) { Build(); }
    explicit TTestCssMarkerSyn(bool) : TSynMultiSyn(true) { Build(); }

private:
    // The CSS part gets kind 4 here, while the default part gets its kind from the installation.
    // The lookups can thus tell the two sides of a marker apart by number.
    void Build() {
        SetDefaultHighlighter(CreateSubHighlighter<TSynTextSyn>());
        auto* css = CreateSubHighlighter<TSynCssSyn>();
        css->Tag = 4;
        AddScheme(css, "<?", "?>", true, true);
    }
};
SYN_DEFINE_MULTI_CLASS(TTestCssMarkerSyn, TSynMultiSyn)

namespace {

using Sci = QsciScintillaBase;
using namespace lexertest;

using HighlighterInstall = THighlighterChoiceEnv;

TEST_F(HighlighterInstall, ASecondEditorSharesTheInstanceAndReadsNoSettings) {
    WriteHlIni("[TSynCssSyn_Comment]\nForeground=255\n");
    auto first = NewEditor(9, ".css", "a { color: red; } /* c */\n");
    auto* css = dynamic_cast<TSynCssSyn*>(first->Highlighter());
    ASSERT_NE(css, nullptr);
    EXPECT_EQ(css->CommentAttri->Foreground(), 255);
    EXPECT_EQ(css->Tag, 4);
    // The editor's word characters follow the kind, also with the lexer set.
    char wordChars[256] = {};
    // The buffer is filled with zeros beforehand, so whatever Scintilla writes can be read as a
    // terminated string.
    first->SendScintilla(Sci::SCI_GETWORDCHARS, 0UL, wordChars);
    EXPECT_NE(std::string(wordChars).find('-'), std::string::npos);
    EXPECT_EQ(std::string(wordChars).find('.'), std::string::npos);

    // With the cache cleared, a second read of the settings would find 123. The colour staying 255
    // shows that the shared instance was not loaded again.
    ClearIniCache();
    WriteHlIni("[TSynCssSyn_Comment]\nForeground=123\n");
    auto second = NewEditor(9, ".css", "b { }\n");
    EXPECT_EQ(second->Highlighter(), css);
    EXPECT_EQ(css->CommentAttri->Foreground(), 255);
    EXPECT_NE(EditorLexerAdapter(*first), EditorLexerAdapter(*second));

    // Setting up an editor that already shows the class changes nothing.
    TSynLexerAdapter* adapter = EditorLexerAdapter(*first);
    EXPECT_EQ(SetupEditorHighlighter(*first, 9, ".css"), css);
    EXPECT_EQ(EditorLexerAdapter(*first), adapter);
}

TEST_F(HighlighterInstall, TheFirstKindStays) {
    auto first = NewEditor(9, ".css", "");
    std::unique_ptr<TqxSynEdit> second(CreateEditorControl(nullptr, alNone, true));
    // Kind 22 is passed, but the instance already carries 4 from the first editor and keeps it.
    InstallEditorHighlighter(*second, TSynCssSyn::StaticClass(), 22);
    EXPECT_EQ(second->Highlighter(), first->Highlighter());
    EXPECT_EQ(second->Highlighter()->Tag, 4);
}

TEST_F(HighlighterInstall, UnknownTypesGetPlainText) {
    // File type 200 with the extension ".zz" has no highlighter of its own and falls back to plain
    // text with kind 0.
    auto ed = NewEditor(200, ".zz", "text\n");
    ASSERT_NE(ed->Highlighter(), nullptr);
    EXPECT_STREQ(ed->Highlighter()->ClassType().ClassName, "TSynTextSyn");
    EXPECT_EQ(ed->Highlighter()->Tag, 0);
}

TEST_F(HighlighterInstall, LanguageKindAtCaret) {
    auto css = NewEditor(9, ".css", "a { color: red; }\n");
    css->SendScintilla(Sci::SCI_GOTOPOS, 5UL);
    EXPECT_EQ(LanguageKindAtCaret(css.get()), 4);
    // A highlighter without schemes answers -1 for the scheme index, and the scheme question below
    // returns the highlighter itself whatever index is asked.
    EXPECT_EQ(SchemeIndexAt(css.get(), 1, 1), -1);
    EXPECT_EQ(HighlighterAtCaret(css.get()), css->Highlighter());
    EXPECT_EQ(GetSchemeHighlighter(css.get(), 3), css->Highlighter());

    // An editor without a highlighter and a null editor both give kind 0, not a failure.
    std::unique_ptr<TqxSynEdit> bare(CreateEditorControl(nullptr, alNone, true));
    EXPECT_EQ(LanguageKindAtCaret(bare.get()), 0);
    EXPECT_EQ(LanguageKindAtCaret(nullptr), 0);
    EXPECT_EQ(HighlighterAt(nullptr, 1, 1), nullptr);
}

TEST_F(HighlighterInstall, AMultiHighlighterAnswersPerSideOfAMarker) {
    std::unique_ptr<TqxSynEdit> ed(CreateEditorControl(nullptr, alNone, true));
    ed->SetText("text <?a { b: c; }?> more\nline two\n");
    InstallEditorHighlighter(*ed, TTestCssMarkerSyn::StaticClass(), 1);
    auto* multi = dynamic_cast<TTestCssMarkerSyn*>(ed->Highlighter());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->DefaultHighlighter()->Tag, 1);  // the kind goes to the default highlighter
    EXPECT_EQ(multi->Tag, 0);
    // The markers take their own style.
    EXPECT_EQ(EditorLexerAdapter(*ed)->AttributeOfStyle(StyleAt(*ed, 0, 5)), multi->Schemes()[0].MarkerAttri());

    // Another editor shows the same shared instance; each question binds it to its own editor.
    std::unique_ptr<TqxSynEdit> other(CreateEditorControl(nullptr, alNone, true));
    other->SetText("<?x\ny\n");
    InstallEditorHighlighter(*other, TTestCssMarkerSyn::StaticClass(), 1);
    // Styling the other text to its end leaves the shared instance working on that text. The
    // questions about the first editor below would go wrong if they did not bind it back.
    EditorLexerAdapter(*other)->EnsureStyledTo(-1);

    // Columns count from 1. In the first line the markers start at columns 6 and 19, so column 3
    // is plain text, 9 is CSS and 23 is plain text again.
    EXPECT_EQ(LanguageKindAt(ed.get(), 3, 1), 1);
    EXPECT_EQ(LanguageKindAt(ed.get(), 9, 1), 4);
    EXPECT_EQ(SchemeIndexAt(ed.get(), 9, 1), 0);
    EXPECT_EQ(LanguageKindAt(ed.get(), 23, 1), 1);
    EXPECT_EQ(LanguageKindAt(ed.get(), 2, 2), 1);
    // The marker in the other text is never closed, so its second line still belongs to the CSS
    // part.
    EXPECT_EQ(LanguageKindAt(other.get(), 1, 2), 4);
    ed->SendScintilla(Sci::SCI_GOTOPOS, 10UL);
    EXPECT_EQ(LanguageKindAtCaret(ed.get()), 4);
    EXPECT_EQ(HighlighterAtCaret(ed.get()), multi->SchemeHighlighter(0));
    // Index -1 stands for the default highlighter, 0 for the first scheme.
    EXPECT_EQ(GetSchemeHighlighter(ed.get(), -1), multi->DefaultHighlighter());
}

}  // namespace
}  // namespace orvik

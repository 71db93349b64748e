// The page, script-file, JSX and TSX highlighters on editors: the class each file type gets, the
// kinds of their sub-highlighters, the language at the caret and the expression braces as
// symbols.
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "editor/choice/choice_env.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/lexer_test_support.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/gui/lexer/multi_language_hooks.h"
#include "editor/highlighters/multi/configured_multi.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;
using namespace lexertest;

using PageHighlighters = THighlighterChoiceEnv;

// Types 3 to 6 share the page class and 7 and 8 the script-file class, while type 11 must give the
// same JSX class for .js and .jsx.
TEST_F(PageHighlighters, ClassesOfTheFileTypes) {
    const struct {
        int FileType;
        const char* Ext;
        const char* ClassName;
    } cases[] = {
        {3, ".html", "TqxSynHtmlMultiSyn"}, {4, ".asp", "TqxSynHtmlMultiSyn"}, {5, ".php", "TqxSynHtmlMultiSyn"},
        {6, ".hta", "TqxSynHtmlMultiSyn"},  {7, ".wsf", "TqxSynWsfSyn"},       {8, ".wsc", "TqxSynWsfSyn"},
        {11, ".js", "TqxSynJsxSyn"},        {11, ".jsx", "TqxSynJsxSyn"},      {14, ".tsx", "TqxSynTsxSyn"},
    };
    for (const auto& c : cases) {
        const TSynHighlighterClass* cls = GetHighlighterClassForFile(std::uint8_t(c.FileType), c.Ext);
        ASSERT_NE(cls, nullptr) << c.Ext;
        EXPECT_STREQ(cls->ClassName, c.ClassName) << c.Ext;
    }
}

TEST_F(PageHighlighters, SubHighlighterKindsInTheEditor) {
    auto page = NewEditor(3, ".html", "<p>x</p>\n");
    auto* html = dynamic_cast<TqxSynHtmlMultiSyn*>(page->Highlighter());
    ASSERT_NE(html, nullptr);
    EXPECT_FALSE(html->OwnInstances());
    EXPECT_EQ(html->DefaultHighlighter()->Tag, 1);
    // Tags in the order of the scheme indexes: scheme 0 must give 6, scheme 1 gives 4 and scheme 2
    // gives 3. A tag may occur twice, as 5 and 6 do here. They are the same numbers that
    // LanguageKindAtCaret returns further down: 6 inside a script, 4 inside a style block and 1,
    // the default highlighter's tag, in the markup.
    const int htmlKinds[] = {6, 4, 3, 5, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(html->SchemeHighlighter(i)->Tag, htmlKinds[i]) << i;

    auto wsfEd = NewEditor(7, ".wsf", "<job/>\n");
    auto* wsf = dynamic_cast<TqxSynWsfSyn*>(wsfEd->Highlighter());
    ASSERT_NE(wsf, nullptr);
    EXPECT_EQ(wsf->DefaultHighlighter()->Tag, 1);
    EXPECT_EQ(wsf->SchemeHighlighter(TSynWsfSyn::scVbScript)->Tag, 5);
    EXPECT_EQ(wsf->SchemeHighlighter(TSynWsfSyn::scJScript)->Tag, 6);

    // Both types are cast to the shared base TSynJsxSyn, which lets one loop check the .js and the
    // .tsx highlighter with the same scheme constants.
    for (int type : {11, 14}) {
        auto ed = NewEditor(type, type == 11 ? ".js" : ".tsx", "x = 1;\n");
        auto* jsx = dynamic_cast<TSynJsxSyn*>(ed->Highlighter());
        ASSERT_NE(jsx, nullptr) << type;
        EXPECT_EQ(jsx->DefaultHighlighter()->Tag, 6);
        EXPECT_EQ(jsx->SchemeHighlighter(TSynJsxSyn::scMarkup)->Tag, 1);
        EXPECT_EQ(jsx->Schemes()[TSynJsxSyn::scExpression].MarkerAttri()->MarkerTag, MarkerTagSymbol);
    }
}

TEST_F(PageHighlighters, LanguageKindAtCaretInAPage) {
    const std::string text =
        "<html>\n"
        "<script>\n"
        "var a = 1;\n"
        "</script>\n"
        "<style>\n"
        "p { color: red }\n"
        "</style>\n"
        "<p>text</p>\n";
    auto ed = NewEditor(3, ".html", text);
    EditorLexerAdapter(*ed)->EnsureStyledTo(-1);
    auto kindAt = [&](int line, int column) {
        // The caret must be moved first, because LanguageKindAtCaret takes no position. Line and
        // column count from 0; adding the column to the byte position of the line start is right
        // as the text is plain ASCII.
        ed->SendScintilla(Sci::SCI_GOTOPOS, (unsigned long)(ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line) + column));
        return int(LanguageKindAtCaret(ed.get()));
    };
    EXPECT_EQ(kindAt(2, 4), 6);
    EXPECT_EQ(kindAt(5, 4), 4);
    EXPECT_EQ(kindAt(7, 4), 1);
    EXPECT_EQ(kindAt(0, 2), 1);
}

TEST_F(PageHighlighters, ExpressionBracesCarryTheSymbolMarkerTag) {
    //                       0123456789012345
    const std::string text = "x = <b>{y}</b>;\n";
    auto ed = NewEditor(11, ".js", text);
    auto* jsx = dynamic_cast<TSynJsxSyn*>(ed->Highlighter());
    ASSERT_NE(jsx, nullptr);
    TSynLexerAdapter* adapter = EditorLexerAdapter(*ed);
    // Columns from 0 here: 7 is the opening and 9 the closing brace. The style is turned into its
    // attributes, and the cast gives null for attributes of another class, so the assertion also
    // proves that the braces have a marker's style.
    for (int column : {7, 9}) {
        auto* attr = dynamic_cast<TSynMultiHighlighterAttributes*>(adapter->AttributeOfStyle(StyleAt(*ed, 0, column)));
        ASSERT_NE(attr, nullptr) << column;
        EXPECT_EQ(attr->MarkerTag, MarkerTagSymbol);
    }
    EXPECT_EQ(SchemeIndexAt(ed.get(), 9, 1), TSynJsxSyn::scExpression);  // 1-based column of "y"
    EXPECT_EQ(LanguageKindAt(ed.get(), 6, 1), 1);                          // "b" of the start tag
    EXPECT_EQ(LanguageKindAt(ed.get(), 1, 1), 6);
}

// The symbol tests read the styles alone; they answer as the highlighter in force at each point
// would, over every byte of pages that switch schemes (the many-point test on a fresh editor, so
// that it colours the lines itself as it goes).
TEST_F(PageHighlighters, SymbolTestsAgreeWithTheHighlighterAtEachPoint) {
    const struct {
        int FileType;
        const char* Ext;
        const char* Text;
    } cases[] = {
        {11, ".js", "x = <b>{y(1)}</b>; // (c)\nf(\"(\", [a], {b: 1});\n/* [ */ g[0] = /\\(/;\n"},
        {11, ".js", "s = \"\xC3\xA9(\"; f(\xC3\xA9, [\xE2\x82\xAC]);\n"},
        {14, ".tsx", "let a: T[] = [<i key={k}>{(v)}</i>];\n"},
        {3, ".html",
         "<p onclick=\"f(1)\">(x)</p>\n<script>\nif (a[0]) { b(\"[\"); }\n</script>\n"
         "<style>\na { color: rgb(1,2,3); }\n</style>\n"},
        {5, ".php", "<?php if ($a[0]) { echo(\"(\"); } ?>\n<div>{x}</div>\n"},
        {7, ".wsf", "<job><script language=\"JScript\">f([1]);</script></job>\n"},
    };
    for (const auto& c : cases) {
        auto ed = NewEditor(c.FileType, c.Ext, c.Text);
        auto fresh = NewEditor(c.FileType, c.Ext, c.Text);
        TSymbolTokenTest manyPoints(*fresh);
        struct TAsked {
            int X, Y;
            bool Expected;
        };
        std::vector<TAsked> asked;
        int symbols = 0;
        // Points count from 1, so the loops begin at 0 and end one past the last line and column
        // to include places outside the text. For those outer lines the length is taken as 1,
        // which asks columns 0 to 2. On a real line the length is in bytes, so a two-byte letter
        // is asked about twice.
        for (int y = 0; y <= ed->LineCount() + 1; ++y) {
            const int length = y >= 1 && y <= ed->LineCount() ? int(ed->GetLineText(y - 1).size()) : 1;
            for (int x = 0; x <= length + 1; ++x) {
                TSynHighlighterAttributes* attr = GetTokenAttrAt(*ed, TPoint{x, y});
                TSynCustomHighlighter* hl = HighlighterAt(ed.get(), x, y);
                const auto* marker = dynamic_cast<const TSynMultiHighlighterAttributes*>(attr);
                // A symbol is either the very attribute object that the highlighter in force names
                // as its symbol attribute, compared by address, or a marker attribute tagged as a
                // symbol. Without an attribute the answer is false.
                const bool expected = attr && ((hl && attr == hl->GetDefaultAttribute(SYN_ATTR_SYMBOL)) ||
                                               (marker && marker->MarkerTag == MarkerTagSymbol));
                EXPECT_EQ(IsSymbolTokenAt(*ed, TPoint{x, y}), expected) << c.Ext << " line " << y << " column " << x;
                EXPECT_EQ(manyPoints(x, y), expected) << c.Ext << " line " << y << " column " << x;
                asked.push_back({x, y, expected});
                symbols += expected;
            }
        }
        // Keeps the comparison from passing on text in which nothing counted as a symbol, where
        // false would agree with false throughout.
        EXPECT_GE(symbols, 4) << c.Ext;
        // A search backwards asks from the last line up, and comes back to a line it left.
        auto backwardsEditor = NewEditor(c.FileType, c.Ext, c.Text);
        TSymbolTokenTest backwards(*backwardsEditor);
        for (auto it = asked.rbegin(); it != asked.rend(); ++it)
            EXPECT_EQ(backwards(it->X, it->Y), it->Expected) << c.Ext << " line " << it->Y << " column " << it->X;
        for (const TAsked& a : {asked.front(), asked.back(), asked[asked.size() / 2], asked.front()})
            EXPECT_EQ(backwards(a.X, a.Y), a.Expected) << c.Ext << " line " << a.Y << " column " << a.X;
    }
}

TEST_F(PageHighlighters, JsxBracesAreSymbolsAndCommentMarkersFollowTheScheme) {
    //                       0123456789012345
    const std::string text = "x = <b>{y}</b>; // c\n";
    auto ed = NewEditor(11, ".js", text);
    // The braces of the expression count as symbols for bracket matching, and so do the script's.
    EXPECT_TRUE(IsSymbolTokenAt(*ed, TPoint{8, 1}));
    EXPECT_TRUE(IsSymbolTokenAt(*ed, TPoint{10, 1}));
    EXPECT_TRUE(IsSymbolTokenAt(*ed, TPoint{15, 1}));  // ';'
    EXPECT_FALSE(IsSymbolTokenAt(*ed, TPoint{9, 1}));  // "y"

    InstallMultiLanguageHooks();
    auto markersAt = [&](int column) {
        ed->SendScintilla(Sci::SCI_GOTOPOS, (unsigned long)column);
        std::string line, start, end;
        EXPECT_TRUE(GetCommentMarkers(*ed, line, start, end));
        return line + "|" + start + "|" + end;
    };
    EXPECT_EQ(markersAt(5), "|/*|*/");     // inside the markup: CSS markers
    EXPECT_EQ(markersAt(8), "//|/*|*/");   // in the expression
    EXPECT_EQ(markersAt(17), "//|/*|*/");  // in the script
    // Relies on the caret that the last markersAt call left at 17, inside the script's comment.
    EXPECT_EQ(JsxCommentKindAtCaret(*ed), 6);
    // Another file keeps its own kind.
    auto css = NewEditor(9, ".css", "a { }\n");
    EXPECT_EQ(JsxCommentKindAtCaret(*css), -1);
    std::string line, start, end;
    GetCommentMarkers(*css, line, start, end);
    EXPECT_EQ(line + "|" + start + "|" + end, "|/*|*/");
    // The hook sits in a table outside the editor, so it is cleared for the tests that run after
    // this one.
    EditorTextHooks().JsxCommentKindAtCaret = nullptr;
}

}  // namespace
}  // namespace orvik

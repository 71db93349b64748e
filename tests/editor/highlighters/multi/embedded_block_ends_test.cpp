// Where embedded blocks end: the closing text of a block ends it wherever it stands (also inside a
// comment or string of the inner language), a JSX fragment closes like an element, a WSF script
// element whose CDATA starts on its start tag's line is closed by its end tag, and a fold opened in
// a one-line block ends with the block. Each on whole-text and line-by-line scans alike.
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/plain_text.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

template <class T>
struct TBlocks {
    std::unique_ptr<T> Hl = CreateHighlighter<T>(true);
    TSynEditStringList Lines;
    explicit TBlocks(const std::string& text) : Lines(text) {
        Hl->SetCurrentLines(&Lines);
        Hl->ScanRanges();
    }
    int SchemeAt(int line, int column) { return Hl->SchemeAtPos(column, line); }
    int SchemeAtEnd(int line) {
        auto* r = dynamic_cast<const TSynHighlighterMultiRange*>(Hl->CurrentRanges()->Range(line));
        return r ? r->SchemeIndex : -99;
    }
    // The first token of a line, with "(keyword)" when the script highlighter calls it one.
    std::string FirstToken(int line) {
        Hl->StartAtLineIndex(line);
        const int kind = Hl->GetTokenKind();
        const bool keyword = kind >= tkNonReservedFirst && kind <= tkReservedLast;
        return Hl->GetToken() + (keyword ? "(keyword)" : "");
    }
    // Every fold over more than one line, as "first-last" joined by blanks.
    std::string Folds() {
        std::string out;
        for (int line = 0; line < Lines.Count(); ++line) {
            auto nodes = Hl->FoldNodeInfo(line);
            int index = 0;
            for (const auto& n : nodes->Nodes()) {
                if (!(n.FoldAction & sfaOpen) || !(n.FoldAction & sfaFold)) continue;
                const int end = Hl->FoldEndLine(line, index++);
                if (end <= line) continue;
                out += (out.empty() ? "" : " ") + std::to_string(line) + "-" + std::to_string(end);
            }
        }
        return out;
    }
    std::string Consistency() {
        return hltest::CheckConsistency(
            [] { return std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<T>(true)); }, Lines.GetText(),
            Lines.GetTextLineBreakStyle());
    }
};

// The section that holds byte Offset of Text.
int SectionSchemeAt(const std::string& text, const TSynHighlighterClass& cls, int offset) {
    std::vector<TLanguageSection> sections;
    if (!ScanTextWithHighlighter(sections, text, cls)) return -99;
    int scheme = -99;
    for (const auto& s : sections)
        if (s.StartOffset <= offset) scheme = s.SchemeIndex;
    return scheme;
}

struct TEndCase {
    const char* What;
    std::string Text;
    int Line;           // the line where the block closes
    const char* After;  // text right after the closing text, on that line
};

template <class T>
void CheckBlockEnds(const TEndCase& c) {
    SCOPED_TRACE(c.What);
    TBlocks<T> p(c.Text);
    const std::string line = p.Lines[c.Line];
    const int col = int(line.rfind(c.After));
    ASSERT_GE(col, 0);
    EXPECT_EQ(p.SchemeAt(c.Line, col), -1) << "the outer language goes on after the closing text";
    EXPECT_EQ(p.SchemeAtEnd(c.Line), -1);
    EXPECT_EQ(p.SchemeAt(c.Line + 1, 1), -1) << "and on the next line";
    EXPECT_EQ(p.Consistency(), "");
    int offset = col;
    for (int i = 0; i < c.Line; ++i) offset += int(p.Lines[i].size()) + 1;
    EXPECT_EQ(SectionSchemeAt(c.Text, T::StaticClass(), offset), -1) << "the language sections agree";
}

TEST(EmbeddedBlockEnds, TheClosingTextEndsTheBlockInsideACommentOrString) {
    const TEndCase html[] = {
        {"PHP line comment", "<?php echo 1; // c ?>x\n<p>c</p>", 0, "x"},
        {"PHP hash comment", "<?php # c ?>x\n<p>c</p>", 0, "x"},
        {"PHP block comment", "<?php /* c ?>x\n<p>c</p>", 0, "x"},
        {"script line comment", "<script>x(); // note</script>x\n<p>c</p>", 0, "x"},
        {"script block comment", "<script>/* note</script>x\n<p>c</p>", 0, "x"},
        {"script string", "<script>var s = \"a</script>x\n<p>c</p>", 0, "x"},
        {"script comment on a later line", "<script>\nf(); // n</script>x\n<p>c</p>", 1, "x"},
        {"VBScript script comment", "<script language=\"vbscript\">x ' c</script>x\n<p>c</p>", 0, "x"},
        {"style comment", "<style>a{} /* c</style>x\n<p>c</p>", 0, "x"},
        {"server VBScript comment", "<% x ' c %>x\n<p>c</p>", 0, "x"},
        {"server JScript comment", "<%@language=JScript%>\n<% x // c %>x\n<p>c</p>", 1, "x"},
    };
    for (const TEndCase& c : html) CheckBlockEnds<TqxSynHtmlMultiSyn>(c);
    const TEndCase wsf[] = {
        {"WSF VBScript comment", "<job><script language=\"VBScript\"><![CDATA[ x ' c ]]></script>\n<a/>\n</job>", 0,
         "]]>"},
        {"WSF JScript comment", "<job><script language=\"JScript\"><![CDATA[ x // c ]]></script>\n<a/>\n</job>", 0,
         "]]>"},
    };
    for (const TEndCase& c : wsf) CheckBlockEnds<TqxSynWsfSyn>(c);
}

TEST(EmbeddedBlockEnds, AJsxFragmentClosesLikeAnElement) {
    const std::string texts[] = {
        "const r = <><a/></>; j();\nfunction g() { return 1; }",
        "const r = <><>t</></>; j();\nfunction g() { return 1; }",
        "const r = <>\n  <a/>\n</>; j();\nfunction g() { return 1; }",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(hltest::Escaped(text));
        TBlocks<TqxSynJsxSyn> p(text);
        const int last = p.Lines.Count() - 1;
        const std::string closing = p.Lines[last - 1];
        EXPECT_EQ(p.SchemeAt(last - 1, int(closing.find("j()"))), -1);
        EXPECT_EQ(p.SchemeAtEnd(last - 1), -1);
        EXPECT_EQ(p.FirstToken(last), "function(keyword)");
        EXPECT_EQ(p.Consistency(), "");
        EXPECT_EQ(SectionSchemeAt(text, TqxSynJsxSyn::StaticClass(), int(text.size()) - 3), -1);
    }
}

TEST(EmbeddedBlockEnds, AWsfScriptWhoseCDataStartsOnItsTagLineIsClosed) {
    struct Case {
        std::string Text;
        std::string Folds;
    } cases[] = {
        {"<job>\n<script language=\"VBScript\"><![CDATA[ w ]]></script>\n<a>\n</a>\n</job>", "0-4 2-3"},
        // Over two lines the script element, its CDATA section and the embedded block each fold.
        {"<job>\n<script language=\"VBScript\"><![CDATA[ w\n]]></script>\n<a>\n</a>\n</job>", "0-5 1-2 1-2 1-2 3-4"},
        {"<job>\n<script language=\"VBScript\"><![CDATA[ w\n]]>\n</script>\n<a>\n</a>\n</job>", "0-6 1-3 1-2 1-2 4-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hltest::Escaped(c.Text));
        TBlocks<TqxSynWsfSyn> p(c.Text);
        EXPECT_EQ(p.Folds(), c.Folds);
        EXPECT_EQ(p.Consistency(), "");
    }
}

// A plain multi-language highlighter: text with VBScript blocks between "<%" and "%>".
class TVbsBlocksSyn : public TSynMultiCommonSyn {
    SYN_DECLARE_CLASS(TVbsBlocksSyn)
public:
    TVbsBlocksSyn() : TVbsBlocksSyn(true) {}
    explicit TVbsBlocksSyn(bool ownInstances) : TSynMultiCommonSyn(ownInstances) {
        SetDefaultHighlighter(CreateSubHighlighter<TSynTextSyn>());
        AddScheme(CreateSubHighlighter<TSynVBScriptSyn>(), "<%", "%>", true, true);
    }
};
SYN_DEFINE_MULTI_CLASS(TVbsBlocksSyn, TSynMultiCommonSyn)

TEST(EmbeddedBlockEnds, AFoldOpenedInAOneLineBlockEndsWithIt) {
    const std::string page = "<div>\n<script>var x = 1;</script>\n<p>a</p>\n<p>b</p>\n</div>";
    TBlocks<TqxSynHtmlMultiSyn> html(page);
    EXPECT_EQ(html.Folds(), "0-4") << "only the div folds";
    EXPECT_EQ(html.Consistency(), "");
    for (int line = 1; line < 4; ++line) EXPECT_LE(html.Hl->FoldEndLine(line, 0), line) << line;

    TBlocks<TVbsBlocksSyn> plain("a\n<%Dim x%>\nb\nc\nd");
    EXPECT_EQ(plain.Folds(), "");
    EXPECT_EQ(plain.Consistency(), "");
}

}  // namespace

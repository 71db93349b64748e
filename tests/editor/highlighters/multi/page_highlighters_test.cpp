// The HTML page, Windows Script File, JSX and TSX highlighters: which language each piece of a
// text is in, where embedded blocks start and end, their markers, and the state carried across
// lines.
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/highlighters/xml_highlighter.h"
#include "codemodel/scanners/jsx_markup.h"
#include "editor/highlighters/highlighter_services.h"
#include "foundation/threads/thread.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orvik;

namespace {

template <class T>
struct TPage {
    std::unique_ptr<T> Hl = CreateHighlighter<T>(true);
    TSynEditStringList Lines;
    explicit TPage(const std::string& text) : Lines(text) {
        Hl->SetCurrentLines(&Lines);
        Hl->ScanRanges();
    }
    // "text:scheme" of each token of a line (the scheme whose highlighter gave it; "m" for markers).
    std::string Tokens(int line) {
        std::string out;
        Hl->StartAtLineIndex(line);
        for (int guard = 0; !Hl->GetEol() && guard < 1000; ++guard) {
            if (!out.empty()) out += ' ';
            out += Hl->GetToken() + ":" + (Hl->CurrentMarker() ? std::string("m") : std::to_string(Hl->CurrentScheme()));
            Hl->Next();
        }
        return out;
    }
    // The scheme at a 0-based byte column.
    int SchemeAt(int line, int column) { return Hl->SchemeAtPos(column, line); }
    // The scheme in force at the end of a line.
    int SchemeAtEnd(int line) {
        auto* r = dynamic_cast<const TSynHighlighterMultiRange*>(Hl->CurrentRanges()->Range(line));
        return r ? r->SchemeIndex : -99;
    }
    TSynCustomHighlighter* HighlighterAt(int line, int column) {
        const int s = SchemeAt(line, column);
        return s < 0 ? Hl->DefaultHighlighter() : Hl->SchemeHighlighter(s);
    }
    std::string Consistency() {
        return hltest::CheckConsistency([] { return std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<T>(true)); },
                                        Lines.GetText(), Lines.GetTextLineBreakStyle());
    }
};

int Col(const std::string& line, const std::string& what, int nth = 0) {
    std::size_t p = line.find(what);
    while (nth-- > 0 && p != std::string::npos) p = line.find(what, p + 1);
    return p == std::string::npos ? -1 : int(p);
}

}  // namespace

// --- HTML ----------------------------------------------------------------------------------

TEST(HtmlMultiHighlighter, ScriptAndStyleElementsByLanguageAndCase) {
    struct TCase {
        const char* Text;
        int Scheme;  // of "x1" inside the element
    } cases[] = {
        {"<script>x1</script>", TSynHtmlMultiSyn::scScript},
        {"<script type=\"text/javascript\">x1</SCRIPT>", TSynHtmlMultiSyn::scScript},
        {"<SCRIPT language=\"VBScript\">x1</Script>", TSynHtmlMultiSyn::scVbScript},
        {"<script language=vbscript>x1</script>", TSynHtmlMultiSyn::scVbScript},
        {"<style>x1</STYLE>", TSynHtmlMultiSyn::scStyle},
        {"<style type=\"text/css\">x1</style>", TSynHtmlMultiSyn::scStyle},
        // A '<' of the block's own language before the end tag.
        {"<script>if (a<b && c <d) x1</Script>", TSynHtmlMultiSyn::scScript},
        {"<style>a<b x1</style>", TSynHtmlMultiSyn::scStyle},
    };
    for (const auto& c : cases) {
        TPage<TqxSynHtmlMultiSyn> p(std::string(c.Text) + " after");
        const std::string line = c.Text;
        EXPECT_EQ(p.SchemeAt(0, Col(line, "x1")), c.Scheme) << c.Text;
        // The closing tag, whatever its case, is HTML again, and so is what follows.
        EXPECT_EQ(p.SchemeAt(0, Col(line, "</") + 1), -1) << c.Text;
        EXPECT_EQ(p.SchemeAtEnd(0), -1) << c.Text;
        EXPECT_EQ(p.Consistency(), "") << c.Text;
    }
}

TEST(HtmlMultiHighlighter, ElementsSpanLinesAndKindsAtPositions) {
    TPage<TqxSynHtmlMultiSyn> p(
        "<html><head>\n"
        "<script>\n"
        "  var a = 1;\n"
        "</script>\n"
        "<style>\n"
        "  p { color: red }\n"
        "</style>\n"
        "<script\n"
        "  language=\"vbscript\">\n"
        "  Dim x\n"
        "</script></head></html>");
    EXPECT_EQ(p.SchemeAtEnd(1), TSynHtmlMultiSyn::scScript);
    EXPECT_EQ(p.HighlighterAt(2, 3)->Tag, 6);
    EXPECT_EQ(p.HighlighterAt(5, 3)->Tag, 4);
    EXPECT_EQ(p.HighlighterAt(0, 2)->Tag, 1);
    EXPECT_EQ(p.SchemeAt(9, 3), TSynHtmlMultiSyn::scVbScript);
    EXPECT_EQ(p.HighlighterAt(9, 3)->Tag, 5);
    EXPECT_EQ(p.SchemeAt(10, 12), -1);
    EXPECT_EQ(p.SchemeAtEnd(10), -1);
    EXPECT_EQ(p.Tokens(2), "  :0 var:0  :0 a:0  :0 =:0  :0 1:0 ;:0");
    EXPECT_EQ(p.Consistency(), "");
}

TEST(HtmlMultiHighlighter, ServerBlocksFollowTheLanguageDirective) {
    TPage<TqxSynHtmlMultiSyn> p(
        "<p><% a %></p>\n"
        "<%@language=JScript%>\n"
        "<% b %>\n"
        "<%@ language=vbscript%>\n"
        "<% c %>\n"
        "<%@language=vbscript%> <% d %>");
    const int vbs = TSynHtmlMultiSyn::scServerVbs, js = TSynHtmlMultiSyn::scServerJs;
    EXPECT_EQ(p.SchemeAt(0, 6), vbs);
    EXPECT_EQ(p.Tokens(0), "<:-1 p:-1 >:-1 <%:m  :4 a:4  :4 %>:m <:-1 /p:-1 >:-1");
    EXPECT_EQ(p.SchemeAt(1, 3), js);  // the directive's own block
    EXPECT_EQ(p.SchemeAt(2, 3), js);  // and every later one
    EXPECT_EQ(p.SchemeAt(4, 3), js);  // a space after "@": no directive
    EXPECT_EQ(p.SchemeAt(5, 3), js);  // this block keeps the language chosen before
    EXPECT_EQ(p.SchemeAt(5, 26), vbs);
    // The markers carry the HTML highlighter's "Asp" attribute.
    auto* html = p.Hl->HtmlHighlighter();
    ASSERT_NE(html, nullptr);
    for (int s : {2, 4, 5}) {
        EXPECT_EQ(p.Hl->Schemes()[s].MarkerAttri()->Background(), html->ASPAttri->Background());
        EXPECT_EQ(p.Hl->Schemes()[s].MarkerAttri()->Foreground(), html->ASPAttri->Foreground());
    }
    EXPECT_EQ(p.Consistency(), "");
}

TEST(HtmlMultiHighlighter, PhpBlocksAndAttributeValues) {
    TPage<TqxSynHtmlMultiSyn> p(
        "<a href=<?php echo $u ?> class=\"x\">t</a>\n"
        "<a href=\"<?php echo $u ?>\" title=b>\n"
        "<?php\n"
        "  $a = 1;\n"
        "?><b>");
    EXPECT_EQ(p.SchemeAt(0, Col("<a href=<?php echo $u ?> class=\"x\">", "echo")), TSynHtmlMultiSyn::scPhp);
    // After "?>" the tag goes on: "class" is an attribute name, not the value of href.
    p.Hl->StartAtLineIndex(0);
    while (p.Hl->GetToken() != "class") p.Hl->Next();
    EXPECT_EQ(p.Hl->CurrentScheme(), -1);
    EXPECT_EQ(p.Hl->GetTokenKind(), TSynHTMLSyn::tkAttributeName);
    // Inside a quoted value the block is part of the value.
    EXPECT_EQ(p.SchemeAt(1, Col("<a href=\"<?php echo $u ?>\"", "echo")), -1);
    EXPECT_EQ(p.SchemeAtEnd(2), TSynHtmlMultiSyn::scPhp);
    EXPECT_EQ(p.HighlighterAt(3, 3)->Tag, 3);
    EXPECT_EQ(p.Tokens(4), "?>:m <:-1 b:-1 >:-1");
    EXPECT_EQ(p.Consistency(), "");
}

TEST(HtmlMultiHighlighter, AspAttributeChangesFollowAndFreeingTheHtmlHighlighterIsSafe) {
    auto hl = CreateHighlighter<TSynHtmlMultiSyn>(true);
    TSynHTMLSyn* html = hl->HtmlHighlighter();
    ASSERT_NE(html, nullptr);
    html->ASPAttri->SetBackground(clRed);
    html->ASPAttri->SetStyle(fsItalic);
    for (int s : {2, 4, 5}) {
        EXPECT_EQ(hl->Schemes()[s].MarkerAttri()->Background(), clRed);
        EXPECT_EQ(hl->Schemes()[s].MarkerAttri()->Style(), fsItalic);
    }
    EXPECT_NE(hl->Schemes()[0].MarkerAttri()->Background(), clRed);  // schemes without markers keep theirs
}

TEST(HtmlMultiHighlighter, FreeingTheSharedHtmlHighlighterLeavesNoDanglingReference) {
    auto page = CreateHighlighter<TqxSynHtmlMultiSyn>(false);
    auto jsx = CreateHighlighter<TqxSynJsxSyn>(false);
    ASSERT_EQ(page->HtmlHighlighter(), SharedHighlighter<TSynHTMLSyn>());
    ASSERT_EQ(jsx->HtmlHighlighter(), SharedHighlighter<TSynHTMLSyn>());
    FreeSharedHighlighters();
    EXPECT_EQ(page->HtmlHighlighter(), nullptr);
    EXPECT_EQ(page->DefaultHighlighter(), nullptr);
    EXPECT_EQ(jsx->HtmlHighlighter(), nullptr);
    EXPECT_EQ(jsx->SchemeHighlighter(TSynJsxSyn::scMarkup), nullptr);
    // Still usable: what is left has no HTML to hand text to.
    TSynEditStringList lines("<p><% a %></p>\nx = <b>{y}</b>;");
    page->SetCurrentLines(&lines);
    page->ScanRanges();
    jsx->SetCurrentLines(&lines);
    jsx->ScanRanges();
    std::string errors;
    hltest::LineTokens(*page, 0, &errors);
    hltest::LineTokens(*jsx, 1, &errors);
    EXPECT_EQ(errors, "");
    page->SetCurrentLines(nullptr);
    jsx->SetCurrentLines(nullptr);
    page.reset();
    jsx.reset();
}

// --- WSF -----------------------------------------------------------------------------------

TEST(WsfHighlighter, ScriptOnlyInsideCData) {
    TPage<TqxSynWsfSyn> p(
        "<job>\n"
        "<script language=\"JScript\">\n"
        "var outside = 1;\n"
        "<![CDATA[\n"
        "var inside = 1;\n"
        "]]>\n"
        "</script>\n"
        "<script language=\"VBScript\"><![CDATA[ Dim a ]]></script>\n"
        "<script><![CDATA[\n"
        "Dim b\n"
        "]]></script>\n"
        "</job>");
    EXPECT_EQ(p.SchemeAt(2, 2), -1);
    EXPECT_EQ(p.SchemeAtEnd(3), TSynWsfSyn::scJScript);
    EXPECT_EQ(p.HighlighterAt(4, 2)->Tag, 6);
    EXPECT_EQ(p.SchemeAt(5, 0), -1);
    EXPECT_EQ(p.SchemeAt(7, Col("<script language=\"VBScript\"><![CDATA[ Dim a ]]></script>", "Dim")), TSynWsfSyn::scVbScript);
    EXPECT_EQ(p.SchemeAt(7, Col("<script language=\"VBScript\"><![CDATA[ Dim a ]]></script>", "]]>")), -1);
    EXPECT_EQ(p.SchemeAt(9, 1), TSynWsfSyn::scVbScript);  // VBScript without a language value
    EXPECT_EQ(p.HighlighterAt(9, 1)->Tag, 5);
    EXPECT_EQ(p.SchemeAtEnd(10), -1);
    EXPECT_EQ(p.SchemeAtEnd(11), -1);
    EXPECT_EQ(p.Consistency(), "");
}

// --- JSX -----------------------------------------------------------------------------------

TEST(JsxHighlighter, WhatMayStartMarkup) {
    struct TCase {
        const char* Text;
        bool Markup;
    } cases[] = {
        {"return <b/>;", false}, {"f(<b/>);", true},     {"f(a, <b/>);", true}, {"x = {k: <b/>};", true},
        {"a; <b/>", true},       {"x = <b/>;", true},    {"c ? <b/> : 1;", true}, {"f(() => <b/>);", true},
        {"a < b;", false},       {"if (a <b) x;", false},
    };
    for (const auto& c : cases) {
        TPage<TqxSynJsxSyn> p(c.Text);
        const int col = Col(c.Text, "<b");
        EXPECT_EQ(p.SchemeAt(0, col < 0 ? Col(c.Text, "<") : col) == TSynJsxSyn::scMarkup, c.Markup) << c.Text;
        EXPECT_EQ(p.SchemeAtEnd(0), -1) << c.Text;
        EXPECT_EQ(p.Consistency(), "") << c.Text;
    }
}

TEST(JsxHighlighter, TheTokenBeforeALineDecidesItsMarkup) {
    // The script's last token before the '<' is on a line above, after comments, spaces or
    // empty lines: it is carried in the stored range of each line.
    struct TCase {
        const char* Text;
        bool Markup;
    } cases[] = {
        {"f(\n  <b/>);", true},
        {"x = // note\n<b/>;", true},
        {"let a = [1,\n\n  <b/>];", true},
        {"f(() =>\n  <b/>);", true},
        {"f(() = /* c */ >\n  <b/>);", true},
        {"a\n< b;", false},
        {"x = y /* c */\n<b/>;", false},
        {"x = 1; y = 2\n<b/>;", false},
        {"x = 1; y = (2\n\t,\n<b/>);", true},
    };
    for (const auto& c : cases) {
        TPage<TqxSynJsxSyn> p(c.Text);
        const int last = p.Lines.Count() - 1;
        EXPECT_EQ(p.SchemeAt(last, Col(p.Lines[last], "<")) == TSynJsxSyn::scMarkup, c.Markup) << c.Text;
        EXPECT_EQ(p.Consistency(), "") << c.Text;
    }
}

TEST(JsxHighlighter, SameNameElementsAndNestedMarkup) {
    TPage<TqxSynJsxSyn> p(
        "const a = (<A x=\"1\">\n"
        "  <A/>\n"
        "  text\n"
        "</A>);\n"
        "const b = <div>{c ? <B/> : <C/>}</div>;\n"
        "y = 1;");
    EXPECT_EQ(p.SchemeAtEnd(1), TSynJsxSyn::scMarkup);
    EXPECT_EQ(p.SchemeAtEnd(2), TSynJsxSyn::scMarkup);
    EXPECT_EQ(p.SchemeAt(3, 4), -1);  // ")" after the outer closing tag
    EXPECT_EQ(p.SchemeAtEnd(3), -1);
    EXPECT_EQ(p.Tokens(4),
              "const:-1  :-1 b:-1  :-1 =:-1  :-1 <:0 div:0 >:0 {:m c:1  :1 ?:1  :1 <:0 B:0 /:0 >:0  :1 ::1  :1 "
              "<:0 C:0 /:0 >:0 }:m <:0 /div:0 >:0 ;:-1");
    EXPECT_EQ(p.SchemeAtEnd(4), -1);
    EXPECT_EQ(p.SchemeAtEnd(5), -1);
    EXPECT_EQ(p.Consistency(), "");
}

TEST(JsxHighlighter, ObjectLiteralStyleTextExpressionsAndComments) {
    TPage<TqxSynJsxSyn> p(
        "x = <p style={{color: 'red'}} id=\"i\">Hi {name}! /* note\n"
        " more */ done {a}{b}</p>;\n"
        "z = 2;");
    EXPECT_EQ(p.Tokens(0),
              "x:-1  :-1 =:-1  :-1 <:0 p:0  :0 style:0 =:0 {:m {:1 color:1 ::1  :1 'red':1 }:1 }:m  :0 id:0 =:0 "
              "\"i\":0 >:0 Hi :0 {:m name:1 }:m ! :0 /* note:2");
    EXPECT_EQ(p.SchemeAtEnd(0), TSynJsxSyn::scComment);
    EXPECT_EQ(p.Tokens(1), " more */:2  done :0 {:m a:1 }:m {:m b:1 }:m <:0 /p:0 >:0 ;:-1");
    EXPECT_EQ(p.SchemeAtEnd(1), -1);
    // The expression braces carry the HTML "Value" attribute and count as symbols.
    auto* marker = p.Hl->Schemes()[TSynJsxSyn::scExpression].MarkerAttri();
    EXPECT_EQ(marker->MarkerTag, MarkerTagSymbol);
    EXPECT_EQ(marker->Foreground(), p.Hl->HtmlHighlighter()->ValueAttri->Foreground());
    EXPECT_EQ(p.Consistency(), "");
}

TEST(JsxHighlighter, TsxScansItsScriptAsTypeScript) {
    TPage<TqxSynTsxSyn> p("let a: number = f(<b>{x as any}</b>);");
    EXPECT_NE(dynamic_cast<TSynTypeScriptSyn*>(p.Hl->DefaultHighlighter()), nullptr);
    EXPECT_NE(dynamic_cast<TSynTypeScriptSyn*>(p.Hl->SchemeHighlighter(TSynJsxSyn::scExpression)), nullptr);
    EXPECT_EQ(p.SchemeAt(0, Col("let a: number = f(<b>{x as any}</b>);", "as")), TSynJsxSyn::scExpression);
    EXPECT_EQ(p.SchemeAtEnd(0), -1);
    TPage<TqxSynJsxSyn> j("let a = 1;");
    EXPECT_EQ(dynamic_cast<TSynTypeScriptSyn*>(j.Hl->DefaultHighlighter()), nullptr);
}

TEST(ConfiguredMultiHighlighters, SubHighlighterKinds) {
    auto html = CreateHighlighter<TqxSynHtmlMultiSyn>(true);
    EXPECT_EQ(html->DefaultHighlighter()->Tag, 1);
    const int htmlKinds[] = {6, 4, 3, 5, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(html->SchemeHighlighter(i)->Tag, htmlKinds[i]) << i;
    auto wsf = CreateHighlighter<TqxSynWsfSyn>(true);
    EXPECT_EQ(wsf->DefaultHighlighter()->Tag, 1);
    EXPECT_EQ(wsf->SchemeHighlighter(0)->Tag, 5);
    EXPECT_EQ(wsf->SchemeHighlighter(1)->Tag, 6);
    std::unique_ptr<TSynJsxSyn> both[] = {CreateHighlighter<TqxSynJsxSyn>(true), CreateHighlighter<TqxSynTsxSyn>(true)};
    for (auto& jsx : both) {
        EXPECT_EQ(jsx->DefaultHighlighter()->Tag, 6);
        EXPECT_EQ(jsx->SchemeHighlighter(0)->Tag, 1);
        EXPECT_EQ(jsx->Schemes()[1].MarkerAttri()->MarkerTag, MarkerTagSymbol);
    }
}

// --- sections of a JSX text ----------------------------------------------------------------

namespace {

std::string Describe(const std::vector<TLanguageSection>& sections) {
    std::string out;
    for (const auto& s : sections)
        out += "(" + std::to_string(s.SchemeIndex) + "," + std::to_string(s.LanguageKind) + "," +
               std::to_string(s.StartOffset) + "," + std::to_string(s.EndOffset) + ")";
    return out;
}

class TJsxScanThread : public TThread {
public:
    explicit TJsxScanThread(const std::string& text) : FText(text) {}
    ~TJsxScanThread() override { WaitForNoThrow(); }
    std::string Result;

protected:
    void Execute() override {
        for (int i = 0; i < 3; ++i) {
            std::vector<TLanguageSection> sections;
            ScanTextWithHighlighter(sections, FText, TqxSynJsxSyn::StaticClass());
            std::string d = Describe(sections);
            if (i > 0 && d != Result) d = "unstable: " + d;
            Result = d;
        }
    }

private:
    std::string FText;
};

}  // namespace

TEST(JsxHighlighter, SectionsOfAScriptText) {
    std::vector<TLanguageSection> sections;
    EXPECT_FALSE(ScanTextWithHighlighter(sections, "const a = 1;\nf(a < 2);\n", TqxSynJsxSyn::StaticClass()));
    EXPECT_TRUE(sections.empty());
    //                     0123456789012345678
    const std::string text = "x = <b>{y}</b>;\n";
    ASSERT_TRUE(ScanTextWithHighlighter(sections, text, TqxSynJsxSyn::StaticClass()));
    EXPECT_EQ(Describe(sections), "(-1,6,0,3)(0,1,4,7)(1,6,8,9)(0,1,10,13)(-1,6,14,16)");
}

// The pre-check may only skip texts in which the highlighter's scan finds no markup, and skips
// plain scripts: comparisons, divisions, regular expressions, strings and templates.
TEST(JsxHighlighter, MarkupPreCheckSkipsOnlyTextsWithoutMarkup) {
    struct TCase {
        const char* Text;
        bool MayHold;
        bool NoMarkupFound = false;  // let through, though the highlighter finds no markup
    } cases[] = {
        // Plain scripts.
        {"const a = 1;\nf(a);\n", false},
        {"/** Returns an `<a>` element. */\nx = 1;\n", false},
        {"/**\n * The <kbd>alt</kbd> key.\n */\nf(1);\n", false},
        {"// a <b> c\nf(1); // <i>\n", false},
        {"x = 1; /* <b> */ y = \"s\"; z = 'q\\'r';\n", false},
        {"a < b;", false},
        {"for (let i = 0; i < n; i++) if (a<b && c <= d) x = y << 2;\n", false},
        {"x = a / b / c; y = (a + 1) / 2 < b;\n", false},
        {"f('<b/>'); g(\"<p class='x'>\", '<');", false},
        {"s = 'a\n<b/>';", false},                       // a string ends with its line
        {"r = /<b>/; s = x.replace(/</g, '&lt;'); t = /(?<year>\\d+)/;", false},
        {"if (/[<>]/.test(s)) return /(<b)/;", false},  // after a reserved word: a regular expression
        {"t = `<b/>`;", false},
        {"t = `a ${x} <p>\n<b>${y}</b>\n`; u = a < b;", false},  // a template over lines
        {"s = 'a\\\n<b/>';", false},                      // a string past its line
        {"f = (a) => a < b; g = x ? a<b : c>d;", false},
        {"x = y\n/<b/;\n", false},                        // a division at the line start
        {"/* <b> ", false},                               // unclosed
        {"s = '<", false},
        {"x = f(/*\n   * <b/>*/);\n", false},
        // Markup.
        {"x = <b/>;", true},
        {"f(<b/>);", true},
        {"f(a, <b/>);", true},
        {"x = {k: <b/>};", true},
        {"x = c ? <A/> : <B/>;", true},
        {"const A = () => <p/>;", true},
        {"const A = () =>\n  <p/>;", true},
        {"render(<>x</>);", true},
        {"/* a */ f(<b/>);", true},
        {"f( /* a */ <b/>);", true},
        {"f(\n  // c\n  <div/>\n);", true},
        {"x = f(/*\n<b/>*/);\n", true},                  // first on a line of a comment
        {"x = f(/*\n  <b/>*/);\n", true, true},
        {"s = 'a\\\n'; f(<b/>);", true},                  // after a string past its line
        {"t = `a\n<p>`; f(<b/>);", true},                  // after a template over lines
        {"r = /'/; f(<b/>); // '\n", true},
        {"x = a\n/(<b/>)/;\n", true},                    // a slash after a name divides
        {"x = this.return /(<b/>)/;\n", true},           // a member is no reserved word
        {"// x\r\nf(<b/>);", true},                       // a CR
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(MayHoldJsxMarkup(c.Text), c.MayHold);
        std::vector<TLanguageSection> sections;
        const bool markup = ScanTextWithHighlighter(sections, c.Text, TqxSynJsxSyn::StaticClass());
        EXPECT_EQ(markup, c.MayHold && !c.NoMarkupFound);
    }
}

// The same over real scripts: the definition files of the data folder, the scripts of its
// packages and the test fixtures.
TEST(JsxHighlighter, MarkupPreCheckAgreesWithTheScanOnRealScripts) {
    namespace fs = std::filesystem;
    int skipped = 0;
    std::error_code ec;
    for (const char* folder : {"/data", "/tests/fixtures"}) {
        // A worktree may link the packages' folder: it is read through the link.
        for (fs::recursive_directory_iterator it(std::string(ORVIK_SOURCE_DIR) + folder,
                                                 fs::directory_options::skip_permission_denied |
                                                     fs::directory_options::follow_directory_symlink,
                                                 ec),
             end;
             it != end; it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if (!it->is_regular_file(ec) || (ext != ".js" && ext != ".jsx" && ext != ".mjs" && ext != ".cjs")) continue;
            std::ifstream f(it->path(), std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            const std::string text = ss.str();
            if (text.size() > 3000000 || MayHoldJsxMarkup(text)) continue;
            ++skipped;
            std::vector<TLanguageSection> sections;
            EXPECT_FALSE(ScanTextWithHighlighter(sections, text, TqxSynJsxSyn::StaticClass())) << it->path();
        }
    }
    EXPECT_GT(skipped, 0);
}

TEST(JsxHighlighter, WorkerThreadsGiveTheMainThreadsSections) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "const v" + std::to_string(i) + " = (<div a={{k: " + std::to_string(i) +
                "}}>\n  t {c ? <A/> : <B x=\"1\"/>} /* n */\n</div>);\r\nf(1 < 2);\n";
    std::vector<TLanguageSection> expected;
    ASSERT_TRUE(ScanTextWithHighlighter(expected, text, TqxSynJsxSyn::StaticClass()));
    EXPECT_GT(expected.size(), 1000u);
    std::vector<std::unique_ptr<TJsxScanThread>> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(std::make_unique<TJsxScanThread>(text));
    for (auto& t : threads) t->Start();
    // Meanwhile the main thread scans with the shared sub-highlighters.
    auto shared = CreateHighlighter<TqxSynJsxSyn>();
    ASSERT_FALSE(shared->OwnInstances());
    std::vector<TLanguageSection> mine;
    EXPECT_TRUE(ScanTextSections(mine, text, shared.get()));
    EXPECT_EQ(Describe(mine), Describe(expected));
    for (auto& t : threads) {
        t->WaitFor();
        EXPECT_EQ(t->Result, Describe(expected));
    }
}

TEST(JsxHighlighter, RangesCompareNamesWithoutCaseAndKeepTheirStack) {
    TSynJsxRange a, b;
    a.State.ElementName = "Div";
    b.State.ElementName = "dIV";
    a.State.LastTagName = "/div";
    b.State.LastTagName = "/DIV";
    EXPECT_EQ(a.Compare(b), 0);
    EXPECT_EQ(a.Hash(), b.Hash());
    b.State.BraceDepth = 1;
    EXPECT_NE(a.Compare(b), 0);
    b.State.BraceDepth = 0;
    // Entering saves the state and starts afresh; leaving restores it; an empty stack clears.
    a.Push(7);
    EXPECT_EQ(a.State.ElementName, "");
    EXPECT_NE(a.Compare(b), 0);
    auto copy = a.Clone();
    EXPECT_EQ(copy->Compare(a), 0);
    EXPECT_EQ(a.Pop(), 7u);
    EXPECT_EQ(a.State.ElementName, "Div");
    EXPECT_EQ(a.Compare(b), 0);
    EXPECT_EQ(a.Pop(), 0u);
    EXPECT_EQ(a.State.ElementName, "");
    a.Push(1);
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_TRUE(a.States.empty());
}

TEST(JsxHighlighter, TagsAndTextOverLines) {
    TPage<TqxSynJsxSyn> p(
        "const e = (\n"
        "<Panel\n"
        "  title={t}\n"
        "  wide>\n"
        "a/b {n} c\n"
        "</panel>\n"
        ");");
    EXPECT_EQ(p.SchemeAtEnd(1), TSynJsxSyn::scMarkup);
    EXPECT_EQ(p.Tokens(2), "  :0 title:0 =:0 {:m t:1 }:m");
    EXPECT_EQ(p.SchemeAtEnd(3), TSynJsxSyn::scMarkup);
    // Text with a slash still gives way to an expression.
    EXPECT_EQ(p.Tokens(4), "a/b :0 {:m n:1 }:m  c:0");
    // The closing tag's name compares without case.
    EXPECT_EQ(p.SchemeAtEnd(5), -1);
    EXPECT_EQ(p.Tokens(6), "):-1 ;:-1");
    EXPECT_EQ(p.Consistency(), "");
}

TEST(WsfHighlighter, EndTagsAndLineStarts) {
    TPage<TqxSynWsfSyn> p(
        "<script language=\"JScript\"></script><![CDATA[ not script ]]>\n"
        "<script\n"
        "language=\"JScript\"\n"
        "><![CDATA[ a = 1; ]]></script>");
    // The end tag of a script element is no script element.
    EXPECT_EQ(p.SchemeAt(0, Col("<script language=\"JScript\"></script><![CDATA[ not script ]]>", "not")), -1);
    EXPECT_EQ(p.SchemeAt(3, Col("><![CDATA[ a = 1; ]]></script>", "a =")), TSynWsfSyn::scJScript);
    EXPECT_EQ(p.SchemeAtEnd(3), -1);
    EXPECT_EQ(p.Consistency(), "");
}

TEST(ConfiguredMultiHighlighters, TheCodeModelFindsTheJsxClassByName) {
    RegisterConfiguredMultiHighlighters();
    InstallLanguageSectionsHook();
    std::vector<TLanguageSection> sections;
    EXPECT_TRUE(ScanTextSectionsByHook(sections, "f(<b/>);", "TqxSynJsxSyn"));
    EXPECT_EQ(Describe(sections), "(-1,6,0,1)(0,1,2,5)(-1,6,6,9)");
    EXPECT_FALSE(ScanTextSectionsByHook(sections, "f(1 < 2);", "TqxSynTsxSyn"));
    EXPECT_TRUE(sections.empty());
    SetScanTextSectionsHook(nullptr);
}

TEST(ConfiguredMultiHighlighters, TheCodeToolsGetJsxTextWithoutMarkup) {
    RegisterConfiguredMultiHighlighters();
    InstallLanguageSectionsHook();
    std::string text = "render(<b>x</b>);\nlet y = 1;";
    BlankJsxMarkup(text);
    SetScanTextSectionsHook(nullptr);
    // The markup and the brackets around it go; every other byte keeps its place.
    EXPECT_EQ(text, "render" + std::string(10, ' ') + ";\nlet y = 1;");
}

namespace {

// The page highlighter that gives the HTML highlighter every line under a block, as a reference.
class TEveryLineHtmlMultiSyn : public TqxSynHtmlMultiSyn {
public:
    using TqxSynHtmlMultiSyn::TqxSynHtmlMultiSyn;

protected:
    bool DefaultEmptyLineByRange() const override { return false; }
};

// The page's dump with the HTML highlighter's stored range of every line (fold stack and lowest
// levels too), after a whole scan.
std::string DumpWithHtmlRanges(std::unique_ptr<TSynCommonFoldHighlighter> hl, const std::string& text) {
    TSynEditStringList lines(text);
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    std::string out = hltest::DumpHighlighter(*hl);
    auto* multi = dynamic_cast<TSynMultiSyn*>(hl.get());
    const TSynHighlighterRangeList* list = multi->DefaultHighlighter()->CurrentRanges();
    for (int i = 0; i < lines.Count(); ++i) {
        const TSynCustomHighlighterRange* r = list->Range(i);
        out += std::to_string(i) + "| html ";
        if (!r) {
            out += "none\n";
            continue;
        }
        out += std::to_string(r->RangeType) + " code " + std::to_string(r->CodeFoldStackSize) + " min " +
               std::to_string(r->MinimumCodeFoldBlockLevel) + "/" + std::to_string(r->MinimumNestFoldBlockLevel) +
               " stack";
        for (const auto& b : r->FoldStack) out += " " + std::to_string(b.BlockType);
        out += "\n";
    }
    return out;
}

}  // namespace

TEST(HtmlMultiHighlighter, LinesUnderABlockKeepTheHtmlStateOfEveryLine) {
    // Long blocks (the HTML highlighter's state settles after their first lines), after comment
    // runs and open elements, ending at a line start, mid-line and before another block.
    std::string page = "<html>\n<!-- a\n b -->\n<body><div>\n";
    for (int i = 0; i < 3; ++i) {
        page += "<script>\n  var a = 1;\n  // note\n  var b = 2;\n  var c = 3;\n</script>\n";
        page += "<!-- one -->\n<!-- two -->\n<style>\n p { color: red }\n\n em { margin: 0 }\n</style><p>\n";
        page += "<script>\n  x();\n  y();\n  z(); </script><script>\n  w();\n\n</script>\n";
        page += "<div><script>\n  f();\n  g();\n  h();</script></div>\n";
    }
    page += "</div></body></html>\n";
    const std::string expected =
        DumpWithHtmlRanges(std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<TEveryLineHtmlMultiSyn>(true)), page);
    EXPECT_EQ(DumpWithHtmlRanges(std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<TqxSynHtmlMultiSyn>(true)), page),
              expected);
    TPage<TqxSynHtmlMultiSyn> p(page);
    EXPECT_EQ(p.Consistency(), "");
}

namespace {

// A page highlighter that gives every highlighter entered or returned to an empty line first, as
// a reference.
template <class T>
class TEmptyLineOnSwitch : public T {
public:
    using T::T;

protected:
    bool SwitchSkipsEmptyLines() const override { return false; }
};

// The dump with every sub-highlighter's stored range of every line (lowest levels too).
std::string DumpWithSubRanges(std::unique_ptr<TSynCommonFoldHighlighter> hl, const std::string& text) {
    TSynEditStringList lines(text);
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    std::string out = hltest::DumpHighlighter(*hl);
    auto* multi = dynamic_cast<TSynMultiSyn*>(hl.get());
    std::vector<TSynCustomHighlighter*> subs{multi->DefaultHighlighter()};
    for (int s = 0; s < multi->SchemeCount(); ++s)
        if (std::find(subs.begin(), subs.end(), multi->SchemeHighlighter(s)) == subs.end())
            subs.push_back(multi->SchemeHighlighter(s));
    for (int i = 0; i < lines.Count(); ++i) {
        // The nodes must be this line's.
        out += std::to_string(i) + "| node lines";
        const auto nodes = multi->FoldNodeInfo(i);
        for (const auto& n : nodes->Nodes()) out += " " + std::to_string(n.LineIndex);
        out += "\n";
    }
    for (int i = 0; i < lines.Count(); ++i)
        for (std::size_t k = 0; k < subs.size(); ++k) {
            const TSynHighlighterRangeList* list = subs[k] ? subs[k]->CurrentRanges() : nullptr;
            const auto* r = dynamic_cast<const TSynCommonFoldRange*>(list ? list->Range(i) : nullptr);
            if (!r) continue;
            out += std::to_string(i) + "| sub " + std::to_string(k) + " " + std::to_string(r->RangeType) + " flags " +
                   std::to_string(r->RangeFlags) + " code " + std::to_string(r->CodeFoldStackSize) + " min " +
                   std::to_string(r->MinimumCodeFoldBlockLevel) + "/" + std::to_string(r->MinimumNestFoldBlockLevel) +
                   " pend " + std::to_string(r->PendingCloses) + " stack";
            for (const auto& b : r->FoldStack) out += " " + std::to_string(b.BlockType) + (b.IncreaseLevel ? "" : "n");
            out += "\n";
        }
    return out;
}

}  // namespace

TEST(MultiHighlighterSwitches, LeavingOutTheEmptyLineOfASwitchKeepsEveryLine) {
    // Switches at a line start, mid-line and at a line end, into and out of blocks opened on the
    // line, comment runs and declaration runs that the first token of a part closes, and blocks
    // that close in a later part of the line.
    const std::string page =
        "<html><!-- a -->\n<!-- b\n c --><body>\n<div><script>var a = {\n  b: 1 }; // x\n"
        "  var c = 2;</script><p>\n<script>\n// one\n// two\n</script><style>p {\n color: red; }\n"
        "/* c */</style>\n<script>{ f(); }</script><script>\n  if (x) {\n    y();\n"
        "  }</script><style>\n</style><script></script>\n<div>\n<script type=\"text/vbscript\">\n"
        "dim a\n</script></div><?php echo 1; ?>\n<p><% x = 1 %></p>\n</div></body></html>\n";
    const std::string jsx =
        "// one\nvar a = 1;\nexport function Card(props) {\n"
        "  const items = props.list.map(i => <li key={i.id}>{i.name} &amp; more</li>);\n"
        "  if (props.count < 2) return <b>{\n    x ? <i/> : <u>{y}</u>\n  }</b>;\n  return (\n"
        "    <div className=\"card\" style={{margin: 1, color: 'red'}}>\n"
        "      <h2>Title {props.title} /* note */</h2>\n      {props.open ? <Open when={props.at}/> : <Closed/>}\n"
        "    </div>\n  );\n}\nvar b = <p>\n  text {a}\n</p>;\n";
    struct TCase {
        const char* Name;
        hltest::THighlighterFactory Fast;
        hltest::THighlighterFactory Reference;
        const std::string& Text;
    } cases[] = {
        {"page", [] { return std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<TqxSynHtmlMultiSyn>(true)); },
         [] { return std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<TEmptyLineOnSwitch<TqxSynHtmlMultiSyn>>(true)); },
         page},
        {"jsx", [] { return std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<TqxSynJsxSyn>(true)); },
         [] { return std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<TEmptyLineOnSwitch<TqxSynJsxSyn>>(true)); },
         jsx},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DumpWithSubRanges(c.Fast(), c.Text), DumpWithSubRanges(c.Reference(), c.Text));
        EXPECT_EQ(hltest::CheckConsistency(c.Fast, c.Text), "");
    }
}

namespace {

// The page highlighter that asks its hook before every token (no runs), as a reference.
class TEveryStepHtmlMultiSyn : public TqxSynHtmlMultiSyn {
public:
    using TqxSynHtmlMultiSyn::TqxSynHtmlMultiSyn;

protected:
    void CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) override {
        TqxSynHtmlMultiSyn::CheckSchemeChange(newScheme, flags, subLineEnd);
        SetRunEnd(-1, false);
    }
};

}  // namespace

TEST(HtmlMultiHighlighter, StepsWithoutTheHookEqualStepsWithIt) {
    // Where the hook may be left out: tags after a script or style element on the same and the
    // next line, '<' that starts no tag, server and PHP blocks right after '<', '<' inside values,
    // comments and strings, end tags of other case, a '<' at the line's end.
    const char* const pages[] = {
        "<div class=\"a\"><p>x &amp; y</p></div>\n<a href=\"p.html\">More &gt;</a>\n",
        "<script>var a = b < c;</script><p>x</p>\n<div>\n</div><style>p{}</style><b>y</b>\n<i>z</i>\n",
        "<script type=\"text/javascript\">\n  if (a < b && c<d) f(\"</scr\" + \"ipt>\");\n</SCRIPT><div>\n",
        "<script type='text/vbscript'>\ndim a\n</script><p><% x = 1 %><<b>\n<?php echo 1; ?><i>\n",
        "<p title=\"a<b\" data-x=c<d>t</p><!-- <b> < --><br>\n<p>text <\n<b>\n<StYlE>\np { color: red }\n</style>\n",
        "<script>\n// <div>\n/* </style> */ x = '<';\n</script>\n< p>\n<%@ language=\"jscript\" %>\n<% var a = 1 %><p>\n",
        // A tag name on the line after its '<'.
        "x <\nscript>\nvar a = 1;\n</script> <\nstyle>p{}</style>\n<\n/p>\n",
        "  <div>\n    <style>\n      .a > b { margin: 0 } /* c */\n    </style>\n    <script type=\"module\">\n"
        "      for (let k = 0; k < n; k++) if (a[k] > 1) t += 1;\n    </script>\n  </div>\n",
    };
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        EXPECT_EQ(DumpWithSubRanges(std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<TqxSynHtmlMultiSyn>(true)), page),
                  DumpWithSubRanges(std::unique_ptr<TSynCommonFoldHighlighter>(CreateHighlighter<TEveryStepHtmlMultiSyn>(true)), page));
    }
}

/*
 * Runs short markup and CSS snippets through the HTML and CSS scanners and compares what they
 * report with expected values. Full scans push events to a handler, which reads the current token
 * from the parser's own fields, so those fields have to be read during the callback or right after
 * the scan. Position queries such as ParseTagAt, GetTagAtPos and GetContextAtPos take a text and
 * an offset and leave their answer in the parser or an output string. Void and optional-close tags
 * depend on lists chosen through SetHtmlDocType, a setting shared by the tests, so the test that
 * switches it puts type 10 back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lists/string_lists.h"
#include "parsers/markup/css_scanner.h"
#include "parsers/markup/html_scanner.h"
#include "parsers/markup/tag_lists.h"
#include "parsers/markup/tag_search.h"

namespace orvik {
namespace {

constexpr size_t npos = std::string::npos;

// One line per event: kind (as GetTokenKind answers it), names and the token's text.
std::vector<std::string> Events(TXmlParser& parser, const std::string& text, int stopAfter = -1) {
    // The handler captures this function's locals by reference, and Events does not remove it on
    // return. A caller that parses again with the same parser has to set a handler of its own
    // first.
    std::vector<std::string> out;
    int count = 0;
    parser.SetHandler([&](void*) {
        // The begin and end events return before the counter, so stopAfter counts token events
        // alone. With the default of -1 the count, which starts at 1, never matches and Stop is
        // not called.
        if (parser.ParseState != TScanState::Scanning) {
            out.push_back(parser.ParseState == TScanState::BeforeFirst ? "begin" : "end");
            return;
        }
        std::string token;
        parser.CopyText(parser.TokenStart, parser.TokenEnd, token);
        std::string line = std::to_string(parser.GetTokenKind()) + " " + parser.TagName;
        // The line grows with the token kind: a value token of <a href=x> gives "4 a href=x [x]",
        // a name without a value gives "3 input disabled [disabled]", and a completed tag stays at
        // "2 a" with no bracketed text.
        if (parser.TokenKind == tkAttrNoValue || parser.TokenKind == tkAttrValue) line += " " + parser.AttrName;
        if (parser.TokenKind == tkAttrValue) line += "=" + parser.AttrValue;
        if (parser.TokenKind != tkTagComplete) line += " [" + token + "]";
        out.push_back(line);
        if (++count == stopAfter) parser.Stop();
    });
    parser.ParseText(text);
    return out;
}

using Lines = std::vector<std::string>;

TEST(HtmlScanner, TokenStream) {
    struct Case {
        const char* text;
        Lines events;
    };
    // Plain text between tags gives no event, as the "t" in the third case shows. A server block
    // among the attributes is passed over silently, and its own %> must not end the tag. A braced
    // value is reported twice in different forms: AttrValue drops the blanks ("xy"), while the
    // token span keeps the source text.
    const Case cases[] = {
        {"<br/>", {"begin", "1 br [br]", "2 br", "end"}},
        {"<script>if (a<b) x();</script>",
         {"begin", "1 script [script]", "2 script", "9 script [if (a<b) x();]", "1 /script [/script]",
          "2 /script", "end"}},
        {"<a href=x <%= y %>>t</a>",
         {"begin", "1 a [a]", "4 a href=x [x]", "2 a", "1 /a [/a]", "2 /a", "end"}},
        {"<a href=<%=u%>>", {"begin", "1 a [a]", "4 a href=ServerSide Script [<%=u%>]", "2 a", "end"}},
        {"<a v={ x y }>", {"begin", "1 a [a]", "4 a v=xy [{ x y }]", "2 a", "end"}},
        {"<?php echo 1; ?>", {"begin", "8 ?php [php echo 1; ]", "end"}},
        {"<x><![CDATA[a<b]]></x>",
         {"begin", "1 x [x]", "2 x", "7 ![CDATA] [a<b]", "1 /x [/x]", "2 /x", "end"}},
        {"<input disabled>", {"begin", "1 input [input]", "3 input disabled [disabled]", "2 input", "end"}},
        {"<!-- c -->", {"begin", "5 !-- [ c ]", "end"}},
        // Unfinished input: only the end event follows.
        {"<p><!-- open", {"begin", "1 p [p]", "2 p", "end"}},
        {"<p><![CDATA[ open", {"begin", "1 p [p]", "2 p", "end"}},
        {"<p><% open", {"begin", "1 p [p]", "2 p", "end"}},
        {"<style>a{}", {"begin", "1 style [style]", "2 style", "end"}},
    };
    for (const Case& c : cases) {
        THtmlParser parser;
        EXPECT_EQ(Events(parser, c.text), c.events) << c.text;
    }
}

TEST(HtmlScanner, DetailsOfTokens) {
    THtmlParser parser;
    bool brClosed = false;
    parser.KeepTagStack = true;
    parser.SetHandler([&](void*) {
        // TagClosed is read at the tag-complete event, when the slash has been seen. The stack
        // count checked after the scan shows that such a tag leaves nothing open.
        if (parser.ParseState == TScanState::Scanning && parser.TokenKind == tkTagComplete && parser.TagName == "br")
            brClosed = parser.TagClosed;
    });
    parser.ParseText("<br/>");
    EXPECT_TRUE(brClosed);
    EXPECT_EQ(parser.TagStackCount, 0);

    // The raw event spans exactly the code; the closing tag keeps the text's case.
    const std::string text = "<SCRIPT>if (a < b) go();</Script>";
    size_t start = 0, end = 0;
    std::string closing;
    // Offsets are kept instead of copied text so that the span itself is tested: the code starts
    // at 8, after <SCRIPT>, and ends at 24, where the closing tag begins. The "<" inside the
    // condition must not end it early. TokenKind still holds the last token's kind after the end
    // event.
    parser.SetHandler([&](void*) {
        if (parser.ParseState != TScanState::Scanning) return;
        if (parser.GetTokenKind() == rkScript) start = parser.TokenStart, end = parser.TokenEnd;
        if (parser.TokenKind == tkTagName && parser.TagName[0] == '/') closing = parser.TagName;
    });
    parser.ParseText(text);
    EXPECT_EQ(text.substr(start, end - start), "if (a < b) go();");
    EXPECT_EQ(closing, "/Script");
    EXPECT_EQ(parser.TokenKind, tkTagComplete);

    // A PHP block's span begins with "php"; GetTokenKind answers the sub-kind.
    uint8_t kind = 0, subKind = 0;
    // The block gives a single token event, so the two variables hold the values of that token:
    // TokenKind is the general raw kind, GetTokenKind the finer one.
    parser.SetHandler([&](void*) {
        if (parser.ParseState == TScanState::Scanning) kind = parser.TokenKind, subKind = parser.GetTokenKind();
    });
    parser.ParseText("<?php x ?>");
    EXPECT_EQ(kind, tkRaw);
    EXPECT_EQ(subKind, rkServerBlock);
}

TEST(HtmlScanner, StopEndsTheTokenEvents) {
    THtmlParser parser;
    // The second token event is the completion of <a>, where the handler calls Stop. Neither <b>
    // nor <c> is reported, yet the end event still arrives, so a handler can rely on it for its
    // final work.
    EXPECT_EQ(Events(parser, "<a><b><c>", 2), (Lines{"begin", "1 a [a]", "2 a", "end"}));
}

TEST(HtmlScanner, TagStack) {
    struct Case {
        const char* text;
        Lines stack;
    };
    // A second <p> or <li> replaces the open one instead of nesting. A closing tag also drops
    // whatever is open inside it, so </span> removes B and SPAN together, while </em> without a
    // partner changes nothing. Void tags are not pushed, with or without a slash.
    const Case cases[] = {
        {"<div><p>a<p>b", {"DIV", "P"}},
        {"<ul><li>a<li>b", {"UL", "LI"}},
        {"<div><span><b>x</span>", {"DIV"}},
        {"<div><span></em>", {"DIV", "SPAN"}},
        {"<div><br><img src=x><hr/>", {"DIV"}},
        {"<DIV><Span></span>", {"DIV"}},
    };
    // One parser serves all the cases, so each ParseText has to begin with an empty stack;
    // leftovers of an earlier case would show up in the next comparison.
    THtmlParser parser;
    parser.KeepTagStack = true;
    for (const Case& c : cases) {
        parser.ParseText(c.text);
        Lines stack;
        for (int i = 0; i < parser.TagStackCount; ++i) {
            // Entries are stored in upper case with a delimiter character at each end, the first
            // being '\1'. Dropping one character from both ends leaves the name, so a change of
            // that format has to be followed here.
            std::string s = parser.TagStack->Get(i);
            ASSERT_EQ(s.front(), '\1');
            stack.push_back(s.substr(1, s.size() - 2));
        }
        EXPECT_EQ(stack, c.stack) << c.text;
    }
}

TEST(HtmlScanner, Attributes) {
    THtmlParser parser;
    const std::string text = "<a href=\"x.html\" TITLE='t' target=_blank >";
    bool checked = false;
    // Attributes are looked up at the tag-complete event, when the whole list has been collected.
    // Lookups by name ignore case, values come without their quotes, and a miss clears the output:
    // an empty string or a null record. The checked flag proves that the expectations in the
    // handler ran at all.
    parser.SetHandler([&](void*) {
        if (parser.ParseState != TScanState::Scanning || parser.TokenKind != tkTagComplete) return;
        checked = true;
        std::string v;
        parser.GetAttributeValue("HREF", v);
        EXPECT_EQ(v, "x.html");
        parser.GetAttributeValue("title", v);
        EXPECT_EQ(v, "t");
        parser.GetAttributeValue("none", v);
        EXPECT_EQ(v, "");
        TAttrValueRec* rec = nullptr;
        ASSERT_TRUE(parser.FindAttribute("target", rec));
        EXPECT_EQ(text.substr(rec->NameStart, rec->NameEnd - rec->NameStart), "target");
        EXPECT_EQ(text.substr(rec->ValueStart, rec->ValueEnd - rec->ValueStart), "_blank");
        EXPECT_FALSE(parser.FindAttribute("none", rec));
        EXPECT_EQ(rec, nullptr);
        // The tag ended where a name was expected: one more entry with an empty name.
        ASSERT_EQ(parser.GetAttrCount(), 4);
        std::string name;
        parser.GetAttrName(0, name);
        EXPECT_EQ(name, "");
        parser.GetAttrName(1, name);
        EXPECT_EQ(name, "href");
        // With a count of 4, the indexes 4 and -1 lie outside the list and answer an empty name
        // and a null record.
        parser.GetAttrName(4, name);
        EXPECT_EQ(name, "");
        parser.GetAttrName(-1, name);
        EXPECT_EQ(name, "");
        EXPECT_EQ(parser.GetAttrRec(4), nullptr);
        EXPECT_EQ(parser.GetAttrRec(-1), nullptr);
    });
    parser.ParseText(text);
    EXPECT_TRUE(checked);

    std::string s;
    // The explicit length keeps the characters after the NUL. ParseTagAt is called only to give
    // the parser this text, so its answer does not matter. CopyText(0, 5) stops at the NUL and
    // yields "ab"; an empty span and a reversed one, 4 to 2, both clear the string.
    const std::string nul("ab\0cd", 5);
    ASSERT_TRUE(parser.ParseTagAt(nul, 1) || true);
    parser.CopyText(0, 5, s);
    EXPECT_EQ(s, "ab");
    parser.CopyText(3, 3, s);
    EXPECT_EQ(s, "");
    parser.CopyText(4, 2, s);
    EXPECT_EQ(s, "");
}

TEST(HtmlScanner, ParseTagAt) {
    const std::string text = "<a href=\"x\" title=y>";
    struct Case {
        size_t pos;
        uint8_t kind;
        const char* tag;
        const char* attr;
        const char* value;
    };
    // A position inside or at the end of a token selects that token: 4 falls within href, and 19
    // is just behind the y, which still counts as the value. On an attribute name the value stays
    // empty even though one follows in the text.
    const Case cases[] = {
        {1, tkTagName, "a", "", ""},
        {4, tkAttrNoValue, "a", "href", ""},
        {9, tkAttrValue, "a", "href", "x"},
        {14, tkAttrNoValue, "a", "title", ""},
        {19, tkAttrValue, "a", "title", "y"},
    };
    THtmlParser parser;
    for (const Case& c : cases) {
        EXPECT_TRUE(parser.ParseTagAt(text, c.pos)) << c.pos;
        EXPECT_EQ(parser.TokenKind, c.kind) << c.pos;
        EXPECT_EQ(parser.TagName, c.tag) << c.pos;
        EXPECT_EQ(parser.AttrName, c.attr) << c.pos;
        EXPECT_EQ(parser.AttrValue, c.value) << c.pos;
    }
    // Offset 4 lies between the slash and the ">", which is refused although TokenKind is set.
    // Offset 4 of the next text is the "<" of the second tag, outside any token, and succeeds with
    // tkNothing.
    EXPECT_FALSE(parser.ParseTagAt("<br/>", 4));
    EXPECT_EQ(parser.TokenKind, tkSlashClose);
    EXPECT_TRUE(parser.ParseTagAt("<a>x<b>", 4));
    EXPECT_EQ(parser.TokenKind, tkNothing);
    EXPECT_FALSE(parser.ParseTagAt("plain text", 5));
}

TEST(HtmlScanner, TagAtPosSkipsQuotedValues) {
    THtmlParser parser;
    // A "<" within a quoted value must not be taken for a tag start. In the first case that
    // mistake would answer "b"; correctly, the div is closed again and the section around it is
    // the answer.
    const std::pair<const char*, const char*> cases[] = {
        {"<section><div title=\"a<b\"></div>", "section"},
        {"<section><p onclick=\"return a<b\">x</p>", "section"},
        {"<section><p onclick='return a<b'>x</p>", "section"},
        {"<section><p title = \"<i>\">x</p><div>", "div"},
        {"<ul><li class=\"a\">", "li"},
    };
    for (const auto& [text, want] : cases) {
        std::string name;
        parser.GetTagAtPos(text, std::string_view(text).size(), name, false);
        EXPECT_EQ(name, want) << text;
    }
}

TEST(HtmlScanner, TagAtPos) {
    THtmlParser parser;
    std::string name;
    // The answer is the innermost tag still open at the position, in the text's own case. Here p
    // is closed, br is void, the <b> sits in a comment and <#x> has no valid name, which leaves
    // DIV.
    const std::string text = "<DIV class=x><p>one</p><br><!-- <b> --><#x>|";
    parser.GetTagAtPos(text, text.size(), name, false);
    EXPECT_EQ(name, "DIV");
    parser.GetTagAtPos("<!DOCTYPE html>\n", 16, name, false);
    EXPECT_EQ(name, "!DOCTYPE");
    parser.GetTagAtPos("<img src=x>", 11, name, false);
    EXPECT_EQ(name, "");

    // Restore brings the token state back.
    parser.ParseTagAt("<a href=x>", 2);
    parser.GetTagAtPos(text, text.size(), name, true);
    EXPECT_EQ(parser.TagName, "a");
    EXPECT_EQ(parser.TokenKind, tkTagName);
}

TEST(HtmlScanner, MatchingTags) {
    // The tags span 0-5, 5-10, 11-17 and 18-24, and names match in any case. Searching back from
    // 18 must pair </div> with <DIV> before reaching the outer tag at 0. Searching forward from 5
    // meets <DIV> first, so the </div> at 11 belongs to it and the one at 18 is answered; from 10
    // the answer is 11.
    const std::string text = "<div><DIV>a</div>b</Div>";
    size_t s = 0, e = 0;
    // From the end of the text back to the outer opening tag.
    ASSERT_TRUE(FindOpeningTag(s, e, "div", text, text.size() - 6));
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(e, 5u);
    ASSERT_TRUE(FindClosingTag(s, e, "DIV", text, 5));
    EXPECT_EQ(text.substr(s, e - s), "</Div>");
    ASSERT_TRUE(FindClosingTag(s, e, "div", text, 10));
    EXPECT_EQ(s, 11u);
    EXPECT_FALSE(FindClosingTag(s, e, "span", text, 0));
    EXPECT_FALSE(FindOpeningTag(s, e, "div", text, 0));

    const std::string page = "<p id=a></p><a name=\"Top\" id=b></a><a name=\"top\">";
    // Tag, attribute and value are compared with case here, unlike the two searches above. No
    // match answers 0, which is also a valid offset, so 0 alone does not tell a caller that a tag
    // was found.
    EXPECT_EQ(GetTagSelStart(page, "a", "name", "top"), page.rfind("<a"));
    EXPECT_EQ(GetTagSelStart(page, "a", "name", "Top"), 12u);
    EXPECT_EQ(GetTagSelStart(page, "A", "name", "Top"), 0u);
    EXPECT_EQ(GetTagSelStart(page, "a", "NAME", "Top"), 0u);
}

TEST(CssScanner, ContextAtPos) {
    struct Case {
        const char* text;  // the position is the end of the text
        uint8_t kind;
        uint16_t wordKind;
        const char* selector;
        const char* prop;
        const char* value;
    };
    const Case cases[] = {
        {"a { color: re", ckPropValue, wkPlain, "a", "color", "re"},
        {"@import url(\"fil", ckImport, wkPlain, "fil", "", ""},
        {"h1, .x { marg", ckPropName, wkPlain, "h1, .x", "marg", ""},
        {"div.", ckSelector, wkClass, "div.", "", ""},
        {"a #", ckSelector, wkId, "a #", "", ""},
        {"a:", ckSelector, wkPseudo, "a:", "", ""},
        {"p { x: 1; } b", ckSelector, wkPlain, "b", "", ""},
        {"", ckSelector, wkPlain, "", "", ""},
    };
    TCssParser css;
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_TRUE(css.GetContextAtPos(text, text.size())) << c.text;
        EXPECT_EQ(css.CssKind, c.kind) << c.text;
        EXPECT_EQ(css.WordKind, c.wordKind) << c.text;
        EXPECT_EQ(css.Selector, c.selector) << c.text;
        EXPECT_EQ(css.PropName, c.prop) << c.text;
        EXPECT_EQ(css.Value, c.value) << c.text;
    }
    // The first rule's body: Selector holds its selector.
    const std::string sheet = "body, p { margin: 0 }\nh1 { color: red }";
    // Offset 10 is the "m" of margin, so the property name is the context.
    ASSERT_TRUE(css.GetContextAtPos(sheet, 10));
    EXPECT_EQ(css.Selector, "body, p");
    EXPECT_EQ(css.CssKind, ckPropName);
    // The word at the position spans the whole value word.
    ASSERT_TRUE(css.GetContextAtPos(sheet, sheet.find("red") + 1));
    // Text behind the position is included: one character into the word still gives "red", whereas
    // a text that ends after "re" gives "re".
    EXPECT_EQ(css.Value, "red");
    EXPECT_EQ(sheet.substr(css.TokenStart, css.TokenEnd - css.TokenStart), "red");
}

TEST(CssScanner, ParseReportsOnlyCutOffSelectors) {
    struct Case {
        const char* text;
        Lines selectors;
    };
    const Case cases[] = {
        {"a { x: 1 } b { }", {}},
        {"a { x: 1 } b /* open", {}},
        // The comment discards what was read before it.
        {"b /* open", {""}},
        {"@import \"x.css\"", {"\"x.css\""}},
    };
    for (const Case& c : cases) {
        TCssParser css;
        Lines got;
        // The handler runs only for a selector still unfinished when the text ends, so complete
        // rules leave the list empty.
        css.SetHandler([&](void*) { got.push_back(css.Selector); });
        css.ParseText(c.text);
        EXPECT_EQ(got, c.selectors) << c.text;
    }
}

TEST(HtmlTagListsSwap, ScansSeeOneTypeAtATime) {
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread scanner([&] {
        THtmlParser parser;
        const std::string text = "<job><br><?job x?><p>";
        for (int i = 0; i < 2000 && !done; ++i) {
            bool sawBrVoid = false, sawJobVoid = false;
            // The handler is set anew in each round because it captures sawBrVoid, which lives for
            // one round only.
            parser.SetHandler([&](void*) {
                if (parser.ParseState != TScanState::Scanning || parser.TokenKind != tkTagComplete) return;
                if (parser.TagName == "br") sawBrVoid = parser.TagClosed;
            });
            parser.KeepTagStack = true;
            parser.ParseText(text);
            (void)sawJobVoid;
            // br is void under the HTML lists only; the stack then holds JOB and P, else JOB, BR, P.
            const int expected = sawBrVoid ? 2 : 3;
            // The br event and the stack come from the same scan. If the lists changed midway, br
            // could be reported void and still be pushed, or the reverse, and the count would
            // differ from the expected one.
            if (parser.TagStackCount != expected) ++mixed;
        }
    });
    for (int i = 0; i < 1000; ++i) SetHtmlDocType(i % 2 ? 1010 : 10);
    done = true;
    // Joining first makes the counter final before it is read and ensures that no scan is running
    // when the HTML lists are restored.
    scanner.join();
    SetHtmlDocType(10);
    EXPECT_EQ(mixed, 0);
}

TEST(MarkupScanners, BadInputAnswersNothing) {
    const std::string texts[] = {"", std::string("<a\0b>", 5), "<a href=\"x", "text<", "<"};
    for (const std::string& text : texts) {
        THtmlParser html;
        html.KeepTagStack = true;
        html.ParseText(text);
        // These positions lie beyond the text, and each query must refuse them and clear its
        // output; presetting "x" makes that visible. For npos the sum pos + 10 wraps round to 9,
        // so CopyText also gets an end before its start.
        for (size_t pos : {text.size() + 1, text.size() + 100, npos}) {
            EXPECT_FALSE(html.ParseTagAt(text, pos));
            std::string name = "x";
            html.GetTagAtPos(text, pos, name, true);
            EXPECT_EQ(name, "");
            size_t s = 0, e = 0;
            EXPECT_FALSE(FindOpeningTag(s, e, "a", text, pos));
            EXPECT_FALSE(FindClosingTag(s, e, "a", text, pos));
            TCssParser css;
            EXPECT_FALSE(css.GetContextAtPos(text, pos));
            std::string copy = "x";
            html.CopyText(pos, pos + 10, copy);
            EXPECT_EQ(copy, "");
        }
        // The end of the text is a valid position, even for an empty text. The HTML calls only
        // have to return, while the CSS scanner must find a context everywhere.
        for (size_t pos = 0; pos <= text.size(); ++pos) {
            html.ParseTagAt(text, pos);
            std::string name;
            html.GetTagAtPos(text, pos, name, false);
            TCssParser css;
            EXPECT_TRUE(css.GetContextAtPos(text, pos));
        }
    }
}

}  // namespace
}  // namespace orvik

/*
 * Scans XML texts and checks how elements fold, which tokens a line yields and whether an edited
 * document ends up like a freshly scanned one. The Xml helper holds the lines together with their
 * highlighter, so a test can change a line, rescan and ask for fold ends, end levels or tokens.
 * Edits are checked by dumping the edited highlighter and a new one over the same text and
 * comparing the dumps. Many tables also pass their text to the consistency check, which takes the
 * maker function below.
 */
#include "editor/highlighters/xml_highlighter.h"

#include "platform/synedit/fold_nodes.h"
#include "scanned_highlighter.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvik;
using Xml = hltest::Scanned<TSynXMLSyn>;

namespace {

// Returns the base class's pointer type; the lambda in the disabled-comment test converts its
// result to the same type.
std::unique_ptr<TSynCommonFoldHighlighter> MakeXml() { return CreateHighlighter<TSynXMLSyn>(); }

// Dump of an edited document against a fresh scan of the same text.
void ExpectSameAsFreshScan(Xml& edited) {
    // A full scan of the final text serves as the reference, so a range or fold count left stale
    // by a partial rescan shows up as a difference between the dumps.
    Xml fresh(edited.Lines.GetText());
    EXPECT_EQ(hltest::DumpHighlighter(*edited.Hl), hltest::DumpHighlighter(*fresh.Hl));
}

}  // namespace

// Folding of elements ---------------------------------------------------------------------------

TEST(XmlHighlighter, ElementSpanningLinesFoldsToItsEndTag) {
    Xml s("<a>\n  <b>x</b>\n</a>\n");
    EXPECT_EQ(s.FoldEnd(0), 2);
    EXPECT_EQ(s.FoldCount(1), 0);  // opened and closed on its line
    EXPECT_EQ(s.NodeTypes(1), "open:0(1) close:0");
    EXPECT_EQ(s.EndLevel(2), 0);
}

TEST(XmlHighlighter, EndTagClosesByName) {
    struct Case {
        const char* Text;
        int Line;      // line whose first fold is checked
        int FoldEnd;   // its last line
        int Level;     // end level of the line after the end tag in question
        // Line, counted from 0, whose end level is compared with Level.
        int LevelLine;
    } cases[] = {
        // two levels out: closes c and b together
        {"<a>\n<b>\n<c>\n</b>\nx\n</a>\n", 1, 3, 1, 3},
        {"<a>\n<b>\n<c>\n</b>\nx\n</a>\n", 2, 3, 1, 3},
        {"<a>\n<b>\n<c>\n</b>\nx\n</a>\n", 0, 5, 0, 5},
        // matching nothing: closes nothing
        {"<a>\n</zz>\n</a>\n", 0, 2, 1, 1},
        // without regard to case
        {"<Item>\n</ITEM>\n", 0, 1, 0, 1},
        // names opened earlier on the end tag's own line come first
        {"<a>\n<b><c></b>\n</a>\n", 0, 2, 1, 1},
        // a start tag line ending inside a comment still names its element
        {"<root><!-- note\n  more -->\n</root>\n", 0, 2, 0, 2},
        // and inside a CDATA section over lines
        {"<r><![CDATA[a\nb]]>\n<s>\n</r>\n", 0, 3, 0, 3},
    };
    for (const auto& c : cases) {
        Xml s(c.Text);
        EXPECT_EQ(s.FoldEnd(c.Line), c.FoldEnd) << c.Text << " line " << c.Line;
        EXPECT_EQ(s.EndLevel(c.LevelLine), c.Level) << c.Text;
        EXPECT_EQ(hltest::CheckConsistency(MakeXml, c.Text), "") << c.Text;
    }
}

TEST(XmlHighlighter, SelfClosingTagClosesItsOwnBlock) {
    Xml s("<r>\n  <a x='1'/>\n  <b\n    y=\"2\"/>\n</r>\n");
    // Level 1 means that "/>" closed a and left r open; closing one block too many would give 0.
    EXPECT_EQ(s.EndLevel(1), 1);
    EXPECT_EQ(s.NodeTypes(1), "open:0(1) close:0");
    EXPECT_EQ(s.FoldEnd(2), 3);  // a tag over lines folds to its "/>"
    EXPECT_EQ(s.EndLevel(3), 1);
    EXPECT_EQ(s.FoldEnd(0), 4);
}

TEST(XmlHighlighter, DisabledElementFoldingLeavesCommentsFolding) {
    auto hl = CreateHighlighter<TSynXMLSyn>();
    hl->FoldConfig(TSynXMLSyn::ftElement)->Enabled = false;
    TSynEditStringList lines("<a>\n<!-- one\ntwo -->\n<b/>\n</a>\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    EXPECT_EQ(hl->FoldOpenCount(0), 0);
    EXPECT_EQ(hl->FoldBlockEndLevel(0), 0);
    EXPECT_EQ(hl->FoldEndLine(1, 0), 2);
    EXPECT_EQ(hl->FoldOpenCount(3), 0);
    EXPECT_EQ(hl->FoldBlockEndLevel(4), 0);
}

TEST(XmlHighlighter, DisabledTypeIsTrackedWithoutFolding) {
    auto hl = CreateHighlighter<TSynXMLSyn>();
    hl->FoldConfig(TSynXMLSyn::ftComment)->Enabled = false;
    TSynEditStringList lines("<a>\n<!-- one\ntwo -->\n</a>\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    auto* r = static_cast<const TSynCommonFoldRange*>(hl->CurrentRanges()->Range(1));
    // This has to be an ASSERT, because the next lines read entry 1 of the stack.
    ASSERT_EQ(r->FoldStack.size(), 2u);
    // A comment whose folding is off keeps its place on the stack under a type raised by 9 and
    // without raising the level. So the stack has two entries while the end level is 1.
    EXPECT_EQ(r->FoldStack[1].BlockType, TSynXMLSyn::ftComment + 9);
    EXPECT_FALSE(r->FoldStack[1].IncreaseLevel);
    EXPECT_EQ(hl->FoldBlockEndLevel(1), 1);
    EXPECT_EQ(hl->FoldOpenCount(1), 0);  // tracked, never folds
    EXPECT_EQ(hl->FoldEndLine(0, 0), 3);
    EXPECT_EQ(hltest::CheckConsistency(
                  [] {
                      // The setting belongs to one highlighter, so the maker has to repeat it on
                      // the one it returns.
                      auto h = CreateHighlighter<TSynXMLSyn>();
                      h->FoldConfig(TSynXMLSyn::ftComment)->Enabled = false;
                      return std::unique_ptr<TSynCommonFoldHighlighter>(std::move(h));
                  },
                  "<a>\n<!-- one\ntwo -->\n</a>\n"),
              "");
}

TEST(XmlHighlighter, RootTypeOutsideEverything) {
    Xml s("<a/>\n");
    s.Hl->StartAtLineIndex(0);
    // With no element open at the start of the first line, the top type reads as ftRoot.
    EXPECT_EQ(s.Hl->TopFoldBlockType(), TSynXMLSyn::ftRoot);
}

TEST(XmlHighlighter, RenamedStartTagRecountsItsEndTagBelow) {
    Xml s("<root>\n<a>\nx\ny\n</a>\n</root>\n");
    EXPECT_EQ(s.FoldEnd(1), 4);
    EXPECT_EQ(s.FoldEnd(0), 5);
    // Every range stays equal, but the end tag three lines below no longer matches.
    s.Edit(1, "<b>");
    EXPECT_EQ(s.EndLevel(4), 2);   // </a> closes nothing now
    EXPECT_EQ(s.FoldEnd(1), 5);    // b closes with the root's end tag
    ExpectSameAsFreshScan(s);
    // And back again.
    s.Edit(1, "<A>");
    EXPECT_EQ(s.FoldEnd(1), 4);
    EXPECT_EQ(s.EndLevel(4), 1);
    ExpectSameAsFreshScan(s);
}

TEST(XmlHighlighter, RescanAfterEditStopsWhenRangesAgree) {
    std::string text = "<root>\n";
    for (int i = 0; i < 50; ++i) text += "  <item>text</item>\n";
    text += "</root>\n";
    Xml s(text);
    // Text inside an element changes nothing beyond its line.
    EXPECT_EQ(s.Edit(10, "  <item>other</item>"), 1);
    // A new unmatched start tag changes every range below.
    EXPECT_EQ(s.Edit(10, "  <item>"), 42);
    ExpectSameAsFreshScan(s);
}

TEST(XmlHighlighter, RandomEditsMatchAFreshScan) {
    const char* pool[] = {"<a>", "<b>", "<A x='1'>", "</a>", "</b>", "</c>", "<c/>", "<a><b>", "</b></a>",
                          "text &amp; more", "<!-- c", "-->", "<![CDATA[", "]]>", "<d", "  y=\"2\">", "", "<b></a>"};
    // The fixed seed and plain remainders give the same edits with any standard library; the
    // results of the standard distributions may differ between implementations.
    std::mt19937 rng(5);
    std::string text = "<root>\n";
    for (int i = 0; i < 40; ++i) text += std::string(pool[rng() % std::size(pool)]) + "\n";
    text += "</root>\n";
    Xml s(text);
    for (int step = 0; step < 1000; ++step) {
        const int line = int(rng() % unsigned(s.Lines.Count()));
        const std::string repl = pool[rng() % std::size(pool)];
        switch (rng() % 4) {
            case 0: s.Lines.Put(line, repl); break;
            case 1: s.Lines.Insert(line, repl); break;
            case 2:
                // Deleting just while more than two lines remain keeps the count at two or above,
                // so the remainder taken for line is never by zero.
                if (s.Lines.Count() > 2) s.Lines.Delete(line);
                break;
            // A line that is no <a> or <b> becomes <c>, and a <c> becomes <a>, so this branch
            // changes the line whatever it held.
            default:
                // Rename a start tag: every range may stay as it was.
                if (s.Lines[line] == "<a>") s.Lines.Put(line, "<b>");
                else if (s.Lines[line] == "<b>") s.Lines.Put(line, "<a>");
                else s.Lines.Put(line, s.Lines[line] == "<c>" ? "<a>" : "<c>");
        }
        s.Hl->ScanRanges();
        Xml fresh(s.Lines.GetText());
        // Stops at the first step that differs, since later steps build on the same highlighter.
        // The message gives the step and the whole text.
        ASSERT_EQ(hltest::DumpHighlighter(*s.Hl), hltest::DumpHighlighter(*fresh.Hl)) << "step " << step << "\n" << s.Lines.GetText();
    }
}

// Tokens ----------------------------------------------------------------------------------------

TEST(XmlHighlighter, TokenKinds) {
    // Kinds depend on where text stands: 60 is text between tags, 58 a value in double quotes, 50
    // one in single quotes, and an entity inside them is 55, 59 or 51. The opening quote belongs
    // to the equals token, as in 56:=", while the closing quote is a symbol of its own. A ">"
    // inside a quoted value does not end the tag, so "1 > 0" stays one token.
    struct Case {
        const char* Text;
        int Line;
        const char* Tokens;
    } cases[] = {
        {"<root>", 0, "20:< 54:root 20:>"},
        {"<a b=\"c\">", 0, "20:< 54:a 16:  52:b 56:=\" 58:c 20:\" 20:>"},
        {"<a b='c'>", 0, "20:< 54:a 16:  52:b 56:=' 50:c 20:' 20:>"},
        {"<a xmlns:x=\"u\">", 0, "20:< 54:a 16:  63:xmlns:x 64:=\" 65:u 20:\" 20:>"},
        {"<a xmlns='u&amp;v'>", 0, "20:< 54:a 16:  63:xmlns 64:=' 61:u 62:&amp; 61:v 20:' 20:>"},
        {"<a b=\"\"/>", 0, "20:< 54:a 16:  52:b 56:=\" 20:\" 20:/ 20:>"},
        {"<a>x &amp; y</a>", 0, "20:< 54:a 20:> 60:x  55:&amp; 60: y 20:</ 54:a 20:>"},
        {"&lt;x", 0, "55:&lt; 60:x"},
        {"<a b=\"x&lt;y\">", 0, "20:< 54:a 16:  52:b 56:=\" 58:x 59:&lt; 58:y 20:\" 20:>"},
        {"<a b='x&lt;y'>", 0, "20:< 54:a 16:  52:b 56:=' 50:x 51:&lt; 50:y 20:' 20:>"},
        {"<a b=\"1 > 0\">t", 0, "20:< 54:a 16:  52:b 56:=\" 58:1 > 0 20:\" 20:> 60:t"},
        {"<a b=\"> 1\">t", 0, "20:< 54:a 16:  52:b 56:=\" 58:> 1 20:\" 20:> 60:t"},
        {"<![CDATA[a<b]]>x", 0, "53:<![CDATA[ 53:a<b]]> 60:x"},
        {"<?xml version=\"1.0\"?>", 0, "57:<? 57:xml version=\"1.0\"?>"},
        {"<!DOCTYPE r [\n<!ENTITY e \"v\">\n]>", 0, "67:<!DOCTYPE 67: r ["},
        {"<!DOCTYPE r [\n<!ENTITY e \"v\">\n]>", 1, "67:<!ENTITY e \"v\">"},
        {"<!DOCTYPE r [\n<!ENTITY e \"v\">\n]>", 2, "67:]>"},
        {"<!-- c -->", 0, "20:<!-- 0: c  20:-->"},
        {"<!--\n a -- b\n-->", 1, "0: a -- b"},
        {"<!DOCTYPE r>xy<a>", 0, "67:<!DOCTYPE 67: r> 52:xy 20:< 54:a 20:>"},
        {"<!ELEMENT x>", 0, "20:<! 54:ELEMENT 16:  52:x 20:>"},
        {"<x:item-1.b>", 0, "20:< 54:x:item-1.b 20:>"},
        {"<\xC3\xA9l\xC3\xA9ment>", 0, "20:< 54:\xC3\xA9l\xC3\xA9ment 20:>"},
        {"a & b", 0, "60:a  55:& 60: b"},
        {"x&amp<y/>", 0, "60:x 55:&amp 20:< 54:y 20:/ 20:>"},
        {"<a b=\"&amp\">", 0, "20:< 54:a 16:  52:b 56:=\" 59:&amp 20:\" 20:>"},
    };
    for (const auto& c : cases) {
        Xml s(c.Text);
        EXPECT_EQ(s.Tokens(c.Line), c.Tokens) << c.Text;
        EXPECT_EQ(hltest::CheckConsistency(MakeXml, c.Text), "") << c.Text;
    }
}

TEST(XmlHighlighter, FoldTypesOfSections) {
    struct Case {
        const char* Text;
        int Type;
    } cases[] = {
        {"<![CDATA[\nx\n]]>\n", TSynXMLSyn::ftCData},
        {"<?pi\n  x ?>\n", TSynXMLSyn::ftProcessingInstruction},
        {"<!DOCTYPE r [\n]>\n", TSynXMLSyn::ftDocType},
        {"<!--\n c\n-->\n", TSynXMLSyn::ftComment},
    };
    for (const auto& c : cases) {
        Xml s(c.Text);
        auto nodes = s.Hl->FoldNodeInfo(0);
        // The section must give a single node on its first line, which makes Item(0) valid below.
        ASSERT_EQ(nodes->Count(), 1) << c.Text;
        EXPECT_EQ(nodes->Item(0).FoldType, c.Type) << c.Text;
        EXPECT_EQ(s.FoldEnd(0), s.Lines.Count() - 1) << c.Text;
    }
    // Three sections closed on one line are listed in text order, as comment 2, processing
    // instruction 7 and CDATA 5, and each closes before the next opens.
    Xml one("<!-- c --><?p?><![CDATA[x]]>\n");
    EXPECT_EQ(one.NodeTypes(0), "open:2(1) close:2 open:7(1) close:7 open:5(1) close:5");
}

TEST(XmlHighlighter, TextRangeAfterTagOverLines) {
    Xml s("<a\n  b=\"1\"\n  c='x\ny'>\n</a>\n");
    EXPECT_EQ(s.Tokens(1), "16:   52:b 56:=\" 58:1 20:\"");
    EXPECT_EQ(s.RangeKind(2), TSynXMLSyn::rkSingleValue);
    EXPECT_EQ(s.Tokens(3), "50:y 20:' 20:>");
    EXPECT_EQ(s.FoldEnd(0), 4);
}

TEST(XmlHighlighter, AttributesAndClass) {
    auto hl = CreateHighlighter<TSynXMLSyn>();
    EXPECT_EQ(hl->ClassName(), "TSynXMLSyn");
    EXPECT_EQ(hl->GetLanguageName(), "XML document");
    EXPECT_EQ(hl->DefaultFilter, "XML Document (*.xml,*.xsd,*.xsl,*.xslt,*.dtd)|*.xml;*.xsd;*.xsl;*.xslt;*.dtd");
    EXPECT_EQ(hl->AttrCount(), 18);
    EXPECT_EQ(hl->CommentAttri->Background(), clSilver);
    EXPECT_EQ(hl->CommentAttri->Style(), fsBold | fsItalic);
    EXPECT_EQ(hl->SymbolAttri->Foreground(), clBlue);
    EXPECT_EQ(hl->SymbolAttri->Style(), 0u);
    EXPECT_EQ(hl->AttributeByStoredName("Namespace Attribute Value")->Foreground(), clRed);
    EXPECT_EQ(hl->AttributeByStoredName("CDATA Section")->Foreground(), clOlive);
    EXPECT_EQ(hl->GetDefaultAttribute(SYN_ATTR_KEYWORD), hl->ElementAttri);
    EXPECT_EQ(hl->GetDefaultAttribute(SYN_ATTR_IDENTIFIER), hl->AttributeAttri);
    // There is no general attribute for strings or numbers, so these lookups give null.
    EXPECT_EQ(hl->GetDefaultAttribute(SYN_ATTR_STRING), nullptr);
    EXPECT_EQ(hl->GetDefaultAttribute(SYN_ATTR_NUMBER), nullptr);
    // The class is registered first, so that the lookup by name can find it.
    RegisterXMLHighlighter();
    EXPECT_EQ(FindHighlighterClass("TSynXMLSyn"), &TSynXMLSyn::StaticClass());
    // The sample scans without leaving anything open.
    Xml sample(hl->GetSampleSource());
    EXPECT_EQ(sample.EndLevel(sample.Lines.Count() - 1), 0);
    EXPECT_EQ(hltest::CheckConsistency(MakeXml, hl->GetSampleSource()), "");
}


TEST(XmlHighlighter, BadInput) {
    // The characters passed in are markup signs, blanks and letters, with the bytes 80 and C3,
    // which are not complete UTF-8 by themselves.
    for (const auto& text : hltest::BadInputs("<>/!?-[]CDATA&;'\"= \n\tab\x80\xC3")) {
        // The message shows the first 60 bytes at most, escaped so that control characters stay
        // readable.
        EXPECT_EQ(hltest::CheckConsistency(MakeXml, text), "") << hltest::Escaped(text.substr(0, 60));
        EXPECT_EQ(hltest::CheckConsistency(MakeXml, text, TSynLineBreakStyle::CRLF), "");
    }
}

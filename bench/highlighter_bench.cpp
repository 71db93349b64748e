// Highlighter speed: MB/s of a whole scan (ranges, then every token of every line, as painting
// does) per language on a large realistic text, beside a bare table-driven tokenizer loop over the
// same bytes; and the lines rescanned after a one-character edit in the middle of the text. The
// ratios to the references close the output.
// Each highlighter adds its language to Languages() below.
#include "editor/highlighters/common_fold_highlighter.h"
#include "editor/highlighters/ini_batch_highlighters.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/multi/language_sections.h"
#include "editor/highlighters/plain_text.h"
#include "editor/highlighters/lua_highlighter.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/tcl_highlighter.h"
#include "editor/highlighters/yaml_highlighter.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/xml_highlighter.h"
#include "platform/synedit/text_lines.h"

#include <benchmark/benchmark.h>

#include "bench_ratios.h"
#include "script_highlighter_texts.h"

#include <malloc.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orvik;

namespace {

// A C-like language on the base routines only, standing for the common cost of the base.
class TBenchBaseSyn : public TSynCommonFoldHighlighter {
public:
    // Fills the ScanTable entry of a single character. The cases listed here override the choice
    // of the base, and the default branch hands every other character back to it, so a new case
    // replaces what the base would have set for that character.
    void ScanChar(unsigned char ch) override {
        switch (ch) {
            case '#': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanLineComment>(this); break;
            case '{': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this); break;
            case '}': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this); break;
            // All three quote characters share one routine, so "item", 'x' and the backtick string
            // in CLikeText take the same path.
            case '"':
            case '\'':
            case '`': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanString>(this); break;
            default: TSynCommonFoldHighlighter::ScanChar(ch);
        }
    }
    bool ScanToken() override {
        // The base gets the first try at the token, and only when it returns false does the table
        // entry of the current character run. The cast matters where char is signed: a byte such
        // as 0xC3 would otherwise give a negative index.
        if (!TSynCommonFoldHighlighter::ScanToken()) ScanTable[(unsigned char)Line[ScanPos]]();
        return true;
    }
    // The argument is ignored, so the same list is added whatever value is passed.
    void LoadKeywords(int) override {
        AddKeywords({"if", "else", "for", "while", "return", "function", "var", "let", "const", "new", "class",
                     "switch", "case", "break", "continue", "default", "try", "catch", "finally", "throw",
                     "typeof", "instanceof", "this", "null", "true", "false", "import", "export", "from"},
                    true, 6);
    }
};

// Text for TBenchBaseSyn. Its comments start with # because that is the character ScanChar above
// maps to the line comment routine; with // the comment words would be scanned as ordinary code.
std::string CLikeText() {
    std::string out;
    // The size is tested before a block is added, so blocks stay whole and the text ends at the
    // first block boundary at or past 4194304 bytes. The counter goes into names and literals,
    // which keeps the blocks from being identical.
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        out += "# helper number " + n + " keeps the totals in step\n";
        out += "function total" + n + "(items, start) {\n";
        out += "    let sum = start + " + n + ".5;\n";
        out += "    for (let k = 0; k < items.length; k++) {\n";
        out += "        if (items[k].name === \"item " + n + "\" || items[k].kind == 'x') {\n";
        out += "            sum += items[k].value * 0.25; # weighted\n";
        out += "        } else { sum -= 1; }\n";
        out += "    }\n";
        out += "    return `total ${sum} of " + n + "`;\n";
        out += "}\n\n";
    }
    return out;
}

// Repeats a block of text, numbered, up to about 4 MB.
std::string Repeated(const std::function<std::string(const std::string&)>& block) {
    // The block function receives the number as decimal text, starting with "0". It must return
    // something non-empty, because the loop ends only when the text has grown to the limit.
    std::string out;
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) out += block(std::to_string(i));
    return out;
}

std::string PlainText() {
    // Each block mixes addresses, mail names, quoted words, an apostrophe, a decimal number, and
    // lines starting with # and ;, so that a plain text scan meets more than bare words.
    return Repeated([](const std::string& n) {
        return "Chapter " + n + ": notes on the release\n"
               "    The files are at https://example.org/release/" + n + "/files.zip (mirror ftp://m.example.net/" + n + ")\n"
               "    Write to support" + n + "@example.org when a download fails.\n"
               "\n"
               "    # remarks for the editors\n"
               "        Indented details of item " + n + " go on over \"several\" words, it's 12.5% done.\n"
               "; end of chapter " + n + "\n";
    });
}

std::string JScriptText() {
    return Repeated([](const std::string& n) {
        return "import { helper" + n + " } from './helpers';\n"
               "// Adds up the values of the matching items\n"
               "function total" + n + "(items, start) {\n"
               "  let sum = start + " + n + ".5, mask = 0x1F;\n"
               "  for (let k = 0; k < items.length; k++) {\n"
               "    if (/^item\\d+$/i.test(items[k].name) && items[k].kind !== 'x') {\n"
               "      sum += items[k].value * 0.25 / 2; /* weighted */\n"
               "    } else { sum -= 1; }\n"
               "  }\n"
               "  return `total ${sum} of " + n + "`;\n"
               "}\n\n";
    });
}

// Adds what the JavaScript text lacks: an interface, type annotations after colons, an array type
// and a default parameter value. Arrow functions and a regular expression are kept in the same
// block.
std::string TypeScriptText() {
    return Repeated([](const std::string& n) {
        return "interface Item" + n + " {\n"
               "  name: string;\n"
               "  value: number;\n"
               "}\n"
               "export function total" + n + "(items: Item" + n + "[], start: number = 0): number {\n"
               "  const pattern = /^item\\d+$/i;\n"
               "  return items.filter(i => pattern.test(i.name)).reduce((s, i) => s + i.value, start + " + n + ");\n"
               "}\n\n";
    });
}

// The doc comment covers three lines, so its state has to carry over line ends. The doubled
// backslash in the C++ literal leaves the Java character literal '\n' in the text, not a real line
// break.
std::string JavaText() {
    return Repeated([](const std::string& n) {
        return "/**\n"
               " * Totals of batch " + n + ".\n"
               " */\n"
               "public class Batch" + n + " extends Base implements Runnable {\n"
               "  @Override\n"
               "  public void run() {\n"
               "    long mask = 0x1FL >>> 2; double d = 1.5e-3;\n"
               "    for (int i = 0; i < " + n + "; i++) {\n"
               "      System.out.println(\"item \" + i + '\\n'); // progress\n"
               "    }\n"
               "  }\n"
               "}\n\n";
    });
}

// Holds a raw string beside an interpolated one: the text reads r'raw\title' with a single
// backslash, while 'total $sum of 3' has a variable inside the quotes.
std::string DartText() {
    return Repeated([](const std::string& n) {
        return "import 'package:batch/batch" + n + ".dart' show Batch;\n"
               "/// Totals of batch " + n + ".\n"
               "class Totals" + n + " extends Base {\n"
               "  final String title = r'raw\\title';\n"
               "  factory Totals" + n + "() => null;\n"
               "  int total(List<int> items) {\n"
               "    var sum = 0;\n"
               "    for (var i in items) { sum += i; }\n"
               "    print('total $sum of " + n + "');\n"
               "    return sum;\n"
               "  }\n"
               "}\n\n";
    });
}

// About 4 MB of Block(n) for n = 0, 1, ...
std::string RepeatedText(std::string (*block)(const std::string& n)) {
    // Takes a plain function pointer, so the lambdas passed in must not capture anything. As in
    // Repeated, an empty block would keep the loop from ending.
    std::string out;
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) out += block(std::to_string(i));
    return out;
}

// Interpolation is the dense part. For n = 3 the echo line reads "Total for $user->name: {$sum} of
// $items[count] (\$3)\n", with a property, a braced variable, an index and an escaped dollar in
// one string. The single-quoted note holds a $text that PHP does not expand. There is no opening
// tag; the text starts directly with code.
std::string PhpText() {
    return RepeatedText([](const std::string& n) {
        return "/* Totals of batch " + n + "\n   kept per customer */\n"
               "function total" + n + "($items, $user) {\n"
               "    // sums the prices\n"
               "    $sum = 0x1F + " + n + ".5;\n"
               "    foreach ($items as $k => $item) { $sum += $item['price'] * 2; }\n"
               "    echo \"Total for $user->name: {$sum} of $items[count] (\\$" + n + ")\\n\";\n"
               "    $note = 'plain $text';  # no interpolation\n"
               "    return @round($sum, 2);\n"
               "}\n\n";
    });
}

// Every Function, For Each, If and Select Case is closed inside its own block, so nesting returns
// to the outer level before the next number. Apostrophe comments stand both at line starts and
// after code, and #1/1/2000# is a date literal.
std::string VBScriptText() {
    return RepeatedText([](const std::string& n) {
        return "' Order " + n + "\n' processed nightly\n"
               "Function Order" + n + "(items)\n"
               "  Dim total, item\n"
               "  For Each item In items\n"
               "    If item.Price > 100 Then ' expensive\n"
               "      total = total + item.Price * 1.5E2\n"
               "    ElseIf item.Price = 0 Then\n"
               "      Log \"free since \" & #1/1/2000#\n"
               "    Else\n"
               "      total = total - " + n + "\n"
               "    End If\n"
               "  Next\n"
               "  Select Case total\n"
               "  Case 0\n"
               "    Order" + n + " = \"none\"\n"
               "  Case Else\n"
               "    Order" + n + " = total\n"
               "  End Select\n"
               "End Function\n\n";
    });
}

// The semicolon occurs in three positions: at the start of a line, inside a quoted value, and
// after an unquoted value, where it belongs to the value.
std::string IniText() {
    return RepeatedText([](const std::string& n) {
        return "; Settings of module " + n + "\n[Module" + n + "]\n"
               "Path=/usr/local/share/module" + n + "\n"
               "Count=" + n + "\n"
               "Ratio=1.5e3\n"
               "Title=\"Module " + n + "; main\"\n"
               "  Indented = yes ; still text\n\n";
    });
}

// The percent sign plays several parts: %1 is an argument, %%f a loop variable and %TARGET3% a
// named variable for n = 3. The strings are only concatenated, never used as a format, so the
// percent signs reach the text as written.
std::string BatchText() {
    return RepeatedText([](const std::string& n) {
        return "rem Step " + n + " of the deployment\n"
               "REM copies the build output\n"
               ":: no run for this comment\n"
               ":step" + n + "\n"
               "set TARGET" + n + "=%1\n"
               "if \"%TARGET" + n + "%\"==\"\" goto usage\n"
               "for %%f in (*.dll) do copy/b %%f %TARGET" + n + "%\\\n"
               "echo. Done with step " + n + "\n\n";
    });
}

// A deep XML document with many end tags: nested sections eight levels down, each closed on a
// line of its own, with attributes, entities, comments and CDATA sections.
std::string DeepXmlText() {
    // The prolog declares the entity co that each title below refers to. The library element
    // opened here stays open until the last line of the text, so every entry is nested inside it.
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE library [\n  <!ENTITY co \"Pelmora\">\n]>\n<library xmlns:x=\"urn:x\">\n";
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        std::string indent = "  ";
        // The indent grows from 2 to 18 spaces over the eight levels, and the entry's content is
        // written at 18.
        for (int d = 0; d < 8; ++d) {
            out += indent + "<section level=\"" + std::to_string(d) + "\" x:id='s" + n + "'>\n";
            indent += "  ";
        }
        out += indent + "<!-- entry " + n + " -->\n";
        out += indent + "<title>Fish &amp; chips &co; " + n + "</title>\n";
        // The < in the condition stands inside CDATA, where it is character data and does not open
        // a tag.
        out += indent + "<code><![CDATA[if (a < b) { x = " + n + "; }]]></code>\n";
        out += indent + "<empty flag=\"yes\"/>\n";
        for (int d = 7; d >= 0; --d) {
            // Shrinks the indent before writing, so each end tag lines up with its start tag:
            // level 7 was opened at 16 spaces, and the first pass cuts 18 to 16.
            indent.resize(indent.size() - 2);
            out += indent + "</section>\n";
        }
    }
    // The root's end tag is added after the size check, so the finished text is slightly longer
    // than what the loop measured.
    return out + "</library>\n";
}

// A large page: navigation, tables, forms, entities, comments and server blocks.
std::string LargePageText() {
    // The head and the opening body tag are written once, and the rows repeat inside the body. The
    // rows vary the markup on purpose of coverage: quoted and unquoted attribute values, an
    // unclosed br, a self-closed input, a custom element name and a bare & in a link.
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n  <title>Page</title>\n</head>\n<body>\n";
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        out += "  <!-- row " + n + " -->\n";
        out += "  <div class=\"row\" id=r" + n + ">\n";
        out += "    <p>Fish &amp; chips, &copy; 2026 &ndash; item " + n + "<br>\n";
        out += "    <a href=\"page" + n + ".html?x=1&y=2\" title='more'>More &gt;</a></p>\n";
        out += "    <table><tr><td>" + n + "</td><td><input type=\"text\" name=\"f" + n + "\" /></td></tr></table>\n";
        out += "    <my-widget data-n=\"" + n + "\">Custom</my-widget>\n";
        out += "    <% Response.Write(\"" + n + "\") %>\n";
        out += "  </div>\n";
    }
    return out + "</body>\n</html>\n";
}

// A large style sheet: rules with properties, units, colours and comments.
std::string StyleSheetText() {
    // The # sign starts both a selector (#main) and colours (#fff), and the numbers include
    // negative ones and ones without a leading digit, such as -.5em. The opening comment runs over
    // two lines, so its state must survive a line end.
    std::string out;
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        out += "/* block " + n + "\n   of the layout */\n";
        out += ".item-" + n + " > a:hover, #main .nav-" + n + " {\n";
        out += "  margin: 0 -2px -.5em 1.5em;\n";
        out += "  font-family: \"Segoe UI\", Arial, sans-serif;\n";
        out += "  color: #a1b2c3; background-color: #fff;\n";
        out += "  transition: opacity 200ms ease-in, transform .3s; /* timing */\n";
        out += "  width: calc(100% - " + n + "px);\n";
        out += "}\n\n";
    }
    return out;
}

// A page with script and style elements between its markup: what the HTML page highlighter
// hands to three languages.
std::string PageWithScriptText() {
    // Each row changes language twice, from markup to style and from markup to script. The script
    // contains < and > as comparison operators, which a highlighter for markup alone meets as if
    // they belonged to tags.
    std::string out = "<!DOCTYPE html>\n<html>\n<head>\n  <title>Page</title>\n</head>\n<body>\n";
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        out += "  <div class=\"row\" id=\"r" + n + "\">\n";
        out += "    <p>Fish &amp; chips, item " + n + " <a href=\"page" + n + ".html\">More &gt;</a></p>\n";
        out += "    <style>\n";
        out += "      .row-" + n + " > a:hover { margin: 0 -2px; color: #a1b2c3; } /* hover */\n";
        out += "    </style>\n";
        out += "    <script type=\"text/javascript\">\n";
        out += "      function show" + n + "(items) { // the rows\n";
        out += "        for (let k = 0; k < items.length; k++) if (items[k] > " + n + ") total += items[k] * 0.5;\n";
        out += "        return `total ${total}`;\n";
        out += "      }\n";
        out += "    </script>\n";
        out += "  </div>\n";
    }
    return out + "</body>\n</html>\n";
}

// Script blocks between "<%" and "%>" over plain text, as a page with server code.
class TBenchMarkerMultiSyn : public TSynMultiCommonSyn {
    SYN_DECLARE_CLASS(TBenchMarkerMultiSyn)
public:
    // Both constructors go through Build, so the default highlighter and the script scheme are in
    // place whichever one is used. The Languages list uses the one with the flag.
    TBenchMarkerMultiSyn() { Build(); }
    explicit TBenchMarkerMultiSyn(bool ownInstances) : TSynMultiCommonSyn(ownInstances) { Build(); }

private:
    void Build() {
        // Covers the text outside the markers; the scheme added next takes the blocks between
        // them.
        SetDefaultHighlighter(CreateSubHighlighter<TSynTextSyn>());
        AddScheme(CreateSubHighlighter<TSynJScriptSyn>(), "<%", "%>", true, true);
    }
};
SYN_DEFINE_MULTI_CLASS(TBenchMarkerMultiSyn, TSynMultiCommonSyn)

std::string MarkerText() {
    // One block of script spans several lines, then a single line holds two short ones, so the
    // switch between text and script is measured both across lines and within a line.
    // ScriptLineAfterMiddle looks for the words "for (var k" in this text; if they change here,
    // they must change there too.
    return Repeated([](const std::string& n) {
        return "Order " + n + ": the totals of the page\n"
               "<%\n"
               "    var total" + n + " = 0; // running sum\n"
               "    for (var k = 0; k < items.length; k++) {\n"
               "        total" + n + " += items[k].value * 0.25; /* weighted */\n"
               "    }\n"
               "    write(\"total \" + total" + n + ");\n"
               "%>\n"
               "    Paid <%= total" + n + " %> of <% write(due(" + n + ")) %> (see note " + n + ")\n\n";
    });
}

// The middle line of the text, or the first script line after it (an edit inside a block).
// Components with JSX markup: attributes, expressions, nested markup in conditions, comments.
std::string JsxText() {
    return Repeated([](const std::string& n) {
        return "export function Card" + n + "(props) {\n"
               "  const items = props.list.map(i => <li key={i.id}>{i.name} &amp; more</li>);\n"
               "  if (props.count < " + n + ") return null;\n"
               "  return (\n"
               "    <div className=\"card\" style={{margin: " + n + ", color: 'red'}}>\n"
               "      <h2>Title {props.title} /* note */</h2>\n"
               "      {props.open ? <Open when={props.at}/> : <Closed/>}\n"
               "      <ul>{items}</ul>\n"
               "    </div>\n"
               "  );\n"
               "}\n\n";
    });
}

int MiddleLine(const TSynEditStringList& lines) { return lines.Count() / 2; }
// The search starts at the middle line itself. A block of MarkerText has ten lines with the loop
// at offset 3, so a middle at offset 4 leads to the next block's loop, nine lines on. Without a
// match the middle line is used.
int ScriptLineAfterMiddle(const TSynEditStringList& lines) {
    for (int i = lines.Count() / 2; i < lines.Count(); ++i)
        if (lines[i].find("for (var k") != std::string::npos) return i;
    return lines.Count() / 2;
}

// One row of the benchmark table. Name becomes the part after the slash in the benchmark names, so
// it must be unique and match the names spelled out in main. Text is a function so that the
// megabytes are built only when needed.
struct TBenchLanguage {
    const char* Name;
    // Returns a new highlighter owned by the caller, so runs share no highlighter object through
    // this table.
    std::function<std::unique_ptr<TSynCommonFoldHighlighter>()> Make;
    std::function<std::string()> Text;
    // Picks the line that RescanAfterEdit changes. Rows that give no fourth value get MiddleLine.
    std::function<int(const TSynEditStringList&)> EditLine = MiddleLine;
};

// The list is built on the first call and never changes afterwards, so addresses of its elements
// stay valid for the whole run. The registered benchmarks keep such addresses, and TextOf computes
// an index from them. Being local to the function, it is also ready when registration asks for it
// during static initialisation.
const std::vector<TBenchLanguage>& Languages() {
    static const std::vector<TBenchLanguage> list = {
        {"base", [] { return CreateHighlighter<TBenchBaseSyn>(); }, CLikeText},
        {"php", [] { return CreateHighlighter<TSynPHPSyn>(); }, PhpText},
        {"vbscript", [] { return CreateHighlighter<TSynVBScriptSyn>(); }, VBScriptText},
        {"ini", [] { return CreateHighlighter<TSynIniSyn>(); }, IniText},
        {"batch", [] { return CreateHighlighter<TSynBatSyn>(); }, BatchText},
        {"text", [] { return CreateHighlighter<TSynTextSyn>(); }, PlainText},
        {"javascript", [] { return CreateHighlighter<TSynJScriptSyn>(); }, JScriptText},
        {"typescript", [] { return CreateHighlighter<TSynTypeScriptSyn>(); }, TypeScriptText},
        {"java", [] { return CreateHighlighter<TSynJavaSyn>(); }, JavaText},
        {"dart", [] { return CreateHighlighter<TSynDartSyn>(); }, DartText},
        {"xml", [] { return CreateHighlighter<TSynXMLSyn>(); }, DeepXmlText},
        {"html", [] { return CreateHighlighter<TSynHTMLSyn>(); }, LargePageText},
        {"css", [] { return CreateHighlighter<TSynCssSyn>(); }, StyleSheetText},
        {"python", [] { return CreateHighlighter<TSynPythonSyn>(); }, benchtexts::PythonText},
        {"cython", [] { return CreateHighlighter<TSynPythonPxdSyn>(); }, benchtexts::CythonText},
        {"yaml", [] { return CreateHighlighter<TSynYAMLSyn>(); }, benchtexts::YamlText},
        {"lua", [] { return CreateHighlighter<TSynLuaSyn>(); }, benchtexts::LuaText},
        {"tcl", [] { return CreateHighlighter<TSynTclTkSyn>(); }, benchtexts::TclText},
        {"multi-markers", [] { return CreateHighlighter<TBenchMarkerMultiSyn>(true); }, MarkerText,
         ScriptLineAfterMiddle},
        // The same text through the script highlighter alone, for comparison.
        {"multi-markers-as-javascript", [] { return CreateHighlighter<TSynJScriptSyn>(); }, MarkerText,
         ScriptLineAfterMiddle},
        // Every JavaScript file gets the JSX highlighter: plain script through it, and JSX.
        {"javascript-as-jsx", [] { return CreateHighlighter<TqxSynJsxSyn>(true); }, JScriptText},
        {"jsx", [] { return CreateHighlighter<TqxSynJsxSyn>(true); }, JsxText},
        {"html-page", [] { return CreateHighlighter<TqxSynHtmlMultiSyn>(true); }, LargePageText},
        // A page with script and style elements, and the XML highlighter on the same bytes.
        {"html-page-with-script", [] { return CreateHighlighter<TqxSynHtmlMultiSyn>(true); }, PageWithScriptText},
        {"xml-on-the-page-with-script", [] { return CreateHighlighter<TSynXMLSyn>(); }, PageWithScriptText},
    };
    return list;
}

// The argument must be an element of Languages() itself, not a copy, since its index comes from
// pointer subtraction: the third row gives 2. The cache gets its full size at once, so returned
// references stay valid. Rows that share a text function, such as html and html-page, each keep
// their own copy.
const std::string& TextOf(const TBenchLanguage& lang) {
    static std::vector<std::string> cache(Languages().size());
    std::size_t i = std::size_t(&lang - Languages().data());
    // An empty string marks a text not built yet, so generation happens once per row, at the first
    // benchmark that needs it.
    if (cache[i].empty()) cache[i] = lang.Text();
    return cache[i];
}

void ScanWhole(benchmark::State& state, const TBenchLanguage* lang) {
    // Fetched before the timed loop, so building the text does not count towards the scan.
    const std::string& text = TextOf(*lang);
    for (auto _ : state) {
        // The highlighter and the line list are made anew in each iteration, so every pass scans
        // from scratch. Their construction, including splitting the text into lines, is therefore
        // part of the measured time.
        auto hl = lang->Make();
        TSynEditStringList lines(text);
        hl->SetCurrentLines(&lines);
        // The range pass runs over the lines attached just above and comes before the token loop,
        // the order the painting of a text follows.
        hl->ScanRanges();
        long tokens = 0;
        for (int i = 0; i < lines.Count(); ++i) {
            hl->StartAtLineIndex(i);
            while (!hl->GetEol()) {
                ++tokens;
                hl->Next();
            }
        }
        // Keeps the count observable, so the compiler cannot discard the counting as unused work.
        benchmark::DoNotOptimize(tokens);
    }
    // The total over all iterations, from which the library derives the rate: 10 iterations over a
    // 4 MiB text report 40 MiB processed.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// The floor: one class table and one loop that groups runs of a class, over the same bytes.
void BareTokenizer(benchmark::State& state, const TBenchLanguage* lang) {
    const std::string& text = TextOf(*lang);
    // The table is filled before the timed loop. Letters and underscore are class 1, digits 2, the
    // space and all control characters including line breaks 3, and everything else, bytes from
    // 128 up included, 4.
    std::array<unsigned char, 256> cls{};
    for (int c = 0; c < 256; ++c)
        cls[std::size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ? 1
                              : (c >= '0' && c <= '9')                                 ? 2
                              : c <= ' '                                               ? 3
                                                                                       : 4;
    for (auto _ : state) {
        long tokens = 0;
        // Read as unsigned so that each byte is directly an index from 0 to 255 into the table.
        const unsigned char* p = (const unsigned char*)text.data();
        const unsigned char* end = p + text.size();
        while (p < end) {
            // Consumes one byte before looking at the next, so every round makes progress. Runs of
            // classes 1 to 3 are then extended, while class 4 never is, so each punctuation mark
            // counts alone: "sum += 10;" gives sum, space, +, =, space, 10 and ; which makes 7
            // tokens.
            const unsigned char k = cls[*p++];
            while (p < end && cls[*p] == k && k != 4) ++p;
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void RescanAfterEdit(benchmark::State& state, const TBenchLanguage* lang) {
    // Highlighter, lines and the first full range scan stay outside the timed loop, so the loop
    // measures only the edit and the scan that follows it.
    auto hl = lang->Make();
    TSynEditStringList lines(TextOf(*lang));
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    const int mid = lang->EditLine(lines);
    // A copy, because Put below replaces the content of that line.
    const std::string original = lines[mid];
    long rescanned = 0;
    bool flip = false;
    for (auto _ : state) {
        // Alternates between the line with an added x and the line as it was, starting with the
        // added x. Each iteration is thus a real change, and the line never grows by more than one
        // character.
        lines.Put(mid, flip ? original : original + "x");
        flip = !flip;
        // Adds up what each scan returns, for the lines_rescanned counter below.
        rescanned += hl->ScanRanges();
    }
    // The flag divides the sum by the number of iterations: 300 lines over 100 iterations are
    // shown as 3.
    state.counters["lines_rescanned"] = benchmark::Counter(double(rescanned), benchmark::Counter::kAvgIterations);
}

// The initialiser registers the benchmarks before main starts, so they exist by the time main runs
// them. The loop variable has to stay a reference: the address passed on must be that of the list
// element, not of a copy that ends with the loop pass.
const bool registered = [] {
    for (const auto& lang : Languages()) {
        benchmark::RegisterBenchmark((std::string("HighlighterScan/") + lang.Name).c_str(), ScanWhole, &lang)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BareTokenizer/") + lang.Name).c_str(), BareTokenizer, &lang)
            ->Unit(benchmark::kMillisecond);
        // No unit is set here, so the library's default of nanoseconds applies, unlike the two
        // whole-text benchmarks above.
        benchmark::RegisterBenchmark((std::string("RescanAfterEdit/") + lang.Name).c_str(), RescanAfterEdit, &lang);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    // Every scan builds and frees its lines and highlighter. Whether glibc then gives the freed top
    // of the heap back (and the next scan pays its page faults again) depends on where the last
    // live block happens to lie, which differs between highlighters: keep freed memory in the
    // process so that every figure and its reference start alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Has to come before the run, as it reads the library's own options, such as a filter, from
    // the command line.
    benchmark::Initialize(&argc, argv);
    // Declared here because it is used twice: it receives the results during the run and prints
    // the ratios from them afterwards.
    orvik::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nRatios of CPU time to the reference of the same run:\n");
    // The names must match the registered ones exactly, that is the prefix, a slash and the Name
    // from Languages(). Both rows scan JScriptText, so the ratio shows what the JSX highlighter
    // costs on script without markup.
    reporter.PrintRatio("JSX highlighter on plain JavaScript / the JavaScript highlighter", "HighlighterScan/javascript-as-jsx",
                        "HighlighterScan/javascript", 1.5);
    // Both rows scan PageWithScriptText, so the two times refer to equal bytes.
    reporter.PrintRatio("HTML page with script and style / the XML highlighter on its bytes",
                        "HighlighterScan/html-page-with-script", "HighlighterScan/xml-on-the-page-with-script", 2.0);
    reporter.PrintRatio("server blocks / the JavaScript highlighter on their bytes", "HighlighterScan/multi-markers",
                        "HighlighterScan/multi-markers-as-javascript");
    // Compares each language with the bare loop over the very same cached text. A ratio of 10
    // means the highlighter took ten times the CPU time of that loop, and the base row shows how
    // much of this the common routines account for.
    for (const auto& lang : Languages())
        reporter.PrintRatio(std::string(lang.Name) + " / a bare tokenizer loop",
                            std::string("HighlighterScan/") + lang.Name, std::string("BareTokenizer/") + lang.Name);
    return 0;
}

/*
 * Scans JavaScript and TypeScript on top of the C-family base, and its main work is telling a
 * slash that divides from one that begins a regular expression. Before each token, Next records
 * what the token before it was; ScanJsSpace remembers the character in front of a run of spaces.
 * ScanJsSlash decides from these, and at the start of a line from the last visible character above
 * it. Since a line can so depend on earlier text, PerformScan widens the range to be rescanned.
 * The TypeScript class changes only the words, the filter and the sample.
 */
#include "editor/highlighters/javascript.h"

#include "editor/highlighters/highlighter_services.h"
#include "platform/synedit/text_lines.h"

#include <cstring>

namespace orvik {

SYN_DEFINE_CLASS(TSynJScriptSyn, TSynCBaseSyn)
SYN_DEFINE_CLASS(TSynTypeScriptSyn, TSynJScriptSyn)

namespace {
constexpr const char* kJScriptFilter = "Javascript Files (*.js)|*.js";
constexpr const char* kTypeScriptFilter = "TypeScript Files (*.ts)|*.ts";

// strchr also finds the terminating zero of the set, so without the first test a zero, which
// stands for "no character before", would match every set.
bool OneOf(unsigned char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }
}  // namespace

TSynJScriptSyn::TSynJScriptSyn() { DefaultFilter = kJScriptFilter; }

bool TSynJScriptSyn::IsFilterStored() const { return DefaultFilter != kJScriptFilter; }

std::string TSynJScriptSyn::GetSampleSource() const {
    return "// Counts the words of a text\n"
           "function countWords(text) {\n"
           "  var words = text.split(/\\s+/g), count = 0;\n"
           "  for (var i = 0; i < words.length; i++) {\n"
           "    if (words[i] !== '') count += 1.5 * 2;\n"
           "  }\n"
           "  return \"Words: \" + count; #\n"
           "}\n";
}

// Shared by the LoadKeywords of both languages. Kind 6 is the one Next looks for, so a slash after
// one of these words begins a regular expression.
void TSynJScriptSyn::AddJScriptKeywords() {
    AddKeywords({"arguments", "as", "await", "break", "case", "catch", "class", "constructor", "continue",
                 "debugger", "default", "delete", "do", "else", "enum", "extends", "false", "finally", "for",
                 "from", "function", "if", "implements", "in", "instanceof", "interface", "new", "null",
                 "package", "private", "protected", "public", "return", "static", "super", "switch", "this",
                 "throw", "true", "try", "typeof", "void", "while", "with", "yield"},
                true, 6);
    AddKeywords({"Array", "ArrayBuffer", "AsyncFunction", "Atomics", "Boolean", "DataView", "Date", "decodeURI",
                 "decodeURIComponent", "encodeURI", "encodeURIComponent", "Error", "EvalError", "escape", "eval",
                 "Float32Array", "Float64Array", "Function", "Infinity", "InternalError", "Int8Array", "Int16Array",
                 "Int32Array", "Intl", "isFinite", "isNaN", "JSON", "Generator", "GeneratorFunction", "Map", "Math",
                 "NaN", "Number", "Object", "parseFloat", "parseInt", "Promise", "Proxy", "RangeError", "Reflect",
                 "ReferenceError", "RegExp", "Set", "SharedArrayBuffer", "SIMD", "String", "Symbol", "SyntaxError",
                 "TypeError", "unescape", "uneval", "undefined", "Uint8Array", "Uint8ClampedArray", "Uint16Array",
                 "Uint32Array", "URIError", "WebAssembly", "WeakMap", "WeakSet"},
                false, 2);
    // A kind of their own lets ScanDefault recognise these words and open a line run before it
    // turns them into kind 6.
    AddKeywords({"const", "export", "import", "let", "var"}, false, kwDeclaration);
}

void TSynJScriptSyn::LoadKeywords(int arg) { AddJScriptKeywords(); }

void TSynJScriptSyn::ScanChar(unsigned char ch) {
    if (ch == '<') ScanTable[ch] = MakeScanProc<&TSynJScriptSyn::ScanLess>(this);
    else if (ch == '/') ScanTable[ch] = MakeScanProc<&TSynJScriptSyn::ScanJsSlash>(this);
    else if (ch != 0 && ch != '\n' && ch != '\r' && ch <= ' ') ScanTable[ch] = MakeScanProc<&TSynJScriptSyn::ScanJsSpace>(this);
    else TSynCBaseSyn::ScanChar(ch);
}

// The old state is cleared before the base starts on the line. ScanJsSpace does not touch
// SpacePrecededBy for a run at column 0, so the value of the previous line would otherwise remain.
void TSynJScriptSyn::SetLine(const std::string& line, int lineIndex) {
    TokenKind = tkEol;
    SpacePrecededBy = 0;
    TSynCBaseSyn::SetLine(line, lineIndex);
}

// Spaces and line ends leave rfAfterReserved as it is, so in "return /x/" the flag set by "return"
// is still there when the slash is scanned.
[[gnu::hot]] void TSynJScriptSyn::Next() {
    // The base line start marks the first token with -1.
    if (TokenKind >= 0 && TokenKind != tkEol && TokenKind != tkSpace) SetRangeFlags(rfAfterReserved, TokenKind == 6);
    // Must be stored before the base call, which replaces TokenKind. The negative kind of a line
    // start becomes tkEol, the value ScanJsSlash tests for.
    FPrevTokenKind = TokenKind < 0 ? tkEol : TokenKind;
    TSynCBaseSyn::Next();
}

[[gnu::hot]] void TSynJScriptSyn::ScanDefault() {
    TSynCBaseSyn::ScanDefault();
    // The base has just read the word and set its kind. Changing it to 6 here also makes Next
    // treat the declaration word as reserved.
    if (TokenKind == kwDeclaration) {
        TokenKind = 6;
        OpenLineRunBlock();
    }
}

// In "x = /ab/" the run before the slash starts at position 3, so '=' is kept and the slash begins
// a regular expression; in "b / c" it is 'b', and the slash divides.
[[gnu::hot]] void TSynJScriptSyn::ScanJsSpace() {
    if (ScanPos > 0) SpacePrecededBy = (unsigned char)Line[ScanPos - 1];
    ScanSpace();
}

void TSynJScriptSyn::ScanLess() {
    TokenKind = tkSymbol;
    ++ScanPos;
}

// Blank lines are passed over, and the result is 0 when nothing visible stands above. The unsigned
// casts matter: bytes of non-ASCII text would be negative as signed chars and be skipped as if
// they were blanks.
unsigned char TSynJScriptSyn::LastCharOfLineAbove() const {
    const TSynEditStrings* lines = CurrentLines();
    if (!lines) return 0;
    for (int i = std::min(FLineIndex, lines->Count()) - 1; i >= 0; --i) {
        const std::string& text = lines->Get(i);
        for (std::size_t n = text.size(); n > 0; --n)
            if ((unsigned char)text[n - 1] > ' ') return (unsigned char)text[n - 1];
    }
    return 0;
}

[[gnu::hot]] void TSynJScriptSyn::ScanJsSlash() {
    const unsigned char next = CharAt(ScanPos + 1);
    // Comments and "/=" go to the base first, whatever stands before the slash.
    if (next == '*' || next == '/' || next == '=') {
        ScanSlash();
        return;
    }
    bool regex = OneOf(next, "+-.?[\\^{") || (RangeFlags & rfAfterReserved);
    if (!regex) {
        // Stays 0 after a name or a number, which means division. A ')' is not in the set below
        // either, so "(a) / b" divides too.
        unsigned char before = 0;
        // A slash after nothing but indentation counts as one at the line start.
        if (FPrevTokenKind == tkEol || (FPrevTokenKind == tkSpace && AtLineStart)) before = LastCharOfLineAbove();
        else if (FPrevTokenKind == tkSymbol) before = CharAt(ScanPos - 1);
        else if (FPrevTokenKind == tkSpace) before = SpacePrecededBy;
        regex = OneOf(before, "!&(+,:=?[|");
    }
    ++ScanPos;
    if (!regex) {
        TokenKind = tkSymbol;
        return;
    }
    TokenKind = tkString;
    bool inClass = false;
    while (ScanPos < LineLen) {
        const char c = Line[ScanPos];
        if (c == '\\') {
            // The escaped character is taken along, so the middle slash of /\// does not end the
            // literal. At the end of the line only the backslash is taken, which keeps ScanPos
            // within LineLen.
            ScanPos += ScanPos + 1 < LineLen ? 2 : 1;
        } else if (inClass) {
            // Inside brackets a slash is plain text: /[/]/ ends at its last slash.
            if (c == ']') inClass = false;
            ++ScanPos;
        } else if (c == '[') {
            inClass = true;
            ++ScanPos;
        } else if (c == '/') {
            ++ScanPos;
            while (OneOf(CharAt(ScanPos), "gimuy")) ++ScanPos;
            return;
        } else {
            ++ScanPos;
        }
    }
}

int TSynJScriptSyn::PerformScan(int startIndex, int endIndex) {
    if (const TSynEditStrings* lines = CurrentLines()) {
        int n = endIndex + 1;
        while (n < lines->Count() && IsBlankText(lines->Get(n))) ++n;
        if (n < lines->Count()) endIndex = n;
    }
    return TSynCBaseSyn::PerformScan(startIndex, endIndex);
}

// TypeScript ---------------------------------------------------------------------------------

TSynTypeScriptSyn::TSynTypeScriptSyn() { DefaultFilter = kTypeScriptFilter; }

bool TSynTypeScriptSyn::IsFilterStored() const { return DefaultFilter != kTypeScriptFilter; }

std::string TSynTypeScriptSyn::GetSampleSource() const {
    return "interface Point {\n"
           "  x: number;\n"
           "  y: number;\n"
           "}\n"
           "function distance(a: Point, b: Point): number {\n"
           "  return Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2);\n"
           "}\n"
           "const origin = { x: 0, y: 0, name: 'origin' as string };\n";
}

void TSynTypeScriptSyn::LoadKeywords(int arg) {
    AddJScriptKeywords();
    // Words that are also in the shared list, such as "as" and "enum", have kind 6 in both, so it
    // does not matter which entry is found.
    AddKeywords({"any", "as", "boolean", "constructor", "declare", "delete", "enum", "from", "interface", "get",
                 "module", "number", "namespace", "of", "require", "set", "string", "symbol", "type"},
                false, 6);
}

void RegisterJScriptHighlighters() {
    RegisterPlaceableHighlighter(TSynJScriptSyn::StaticClass());
    RegisterPlaceableHighlighter(TSynTypeScriptSyn::StaticClass());
}

}  // namespace orvik

/*
 * Scans Python source and folds it by indentation, brackets and runs of import lines. ScanChar
 * fills a table of scan routines, and ScanToken runs the one for the current character unless the
 * base has taken the token. At the end of a line ScanToken calls IndentFoldStep once, which
 * compares the line's indentation with that of the next code line and opens or closes blocks. The
 * open levels are kept in the range flags and, for deep ones, in TSynPythonRange, so they pass
 * from line to line with the range. PerformScan starts early enough for that look ahead to stay
 * right after an edit.
 */
#include "editor/highlighters/python_highlighter.h"
#include "platform/synedit/fast_cast.h"

#include "editor/highlighters/highlighter_services.h"
#include "foundation/text/unicode_text.h"
#include "platform/synedit/text_lines.h"

#include <algorithm>
#include <cstring>

namespace orvik {

namespace {

constexpr int kSystemName = 3;
constexpr int kHex = 13;
constexpr int kOctal = 14;
constexpr int kFloat = 15;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsQuote(unsigned char c) { return c == '"' || c == '\''; }
// Rounds up to a multiple of four: 0 stays 0, 4 stays 4 and 5 becomes 8. Dividing the result by 4
// gives the indentation level without a remainder.
int RoundUp4(int indent) { return (indent + 3) / 4 * 4; }

// Indentation of a code line (tab width 4); -1 for a blank line or one that starts with '#'.
int CodeLineIndent(const char* text) {
    char first = 0;
    const int indent = GetTextIndent(text, 4, first);
    return indent < 0 || first == '#' ? -1 : indent;
}

}  // namespace

// TSynPythonRange ---------------------------------------------------------------------------

std::unique_ptr<TSynCustomHighlighterRange> TSynPythonRange::Clone() const {
    auto r = std::make_unique<TSynPythonRange>();
    r->Assign(*this);
    return r;
}

int TSynPythonRange::Compare(const TSynCustomHighlighterRange& other) const {
    int c = TSynCommonFoldRange::Compare(other);
    // The deep levels decide when the base finds no difference. Without them, two lines that
    // differ just in blocks beyond the flag bits would count as having the same state.
    if (c != 0 || this == &other) return c;
    const auto& o = static_cast<const TSynPythonRange&>(other);  // same class: checked by the base
    if (DeepIndentLevels == o.DeepIndentLevels) return 0;
    // Vectors compare element by element, so {11} comes before {12} and also before {11, 13}.
    return DeepIndentLevels < o.DeepIndentLevels ? -1 : 1;
}

void TSynPythonRange::Assign(const TSynCustomHighlighterRange& src) {
    TSynCommonFoldRange::Assign(src);
    // A source of another range class has no deep levels, so the old ones are dropped rather than
    // left to describe blocks of a different line.
    if (auto* s = FastCast<const TSynPythonRange>(&src)) DeepIndentLevels = s->DeepIndentLevels;
    else DeepIndentLevels.clear();
}

void TSynPythonRange::Clear() {
    TSynCommonFoldRange::Clear();
    DeepIndentLevels.clear();
}

std::size_t TSynPythonRange::Hash() const {
    std::size_t h = TSynCommonFoldRange::Hash();
    // The hash takes in the same levels that Compare looks at; a field added to one belongs in the
    // other too.
    for (int level : DeepIndentLevels) h = h * 31 + std::size_t(level);
    return h;
}

// TSynPythonSyn -----------------------------------------------------------------------------

SYN_DEFINE_CLASS(TSynPythonSyn, TSynCommonFoldHighlighter)

TSynPythonSyn::TSynPythonSyn() {
    DefaultFilter = "Python Files (*.py)|*.py";
    CommentAttri->SetForeground(clGray);
    CommentAttri->SetStyle(fsItalic);
    SystemAttri = AddAttribute("System functions and variables");
    SystemAttri->SetForeground(clNavy);
    SystemAttri->SetStyle(fsBold);
    HexAttri = AddAttribute("Hexadecimal");
    HexAttri->SetForeground(clBlue);
    OctalAttri = AddAttribute("Octal");
    OctalAttri->SetForeground(clBlue);
    FloatAttri = AddAttribute("Float");
    FloatAttri->SetForeground(clBlue);
    DocStringAttri = AddAttribute("Documentation");
    DocStringAttri->SetForeground(clTeal);
    ErrorAttri = AddAttribute("SyntaxError");
    ErrorAttri->SetForeground(clRed);
    SetSampleSource(
        "#!/usr/bin/env python\n"
        "import sys\n"
        "\n"
        "\"\"\"Echoes the words it is given,\n"
        "one per line.\"\"\"\n"
        "\n"
        "if len(sys.argv) < 2:\n"
        "    print(\"usage: echo.py word...\")\n"
        "    sys.exit(1)\n");
}

std::unique_ptr<TSynCustomHighlighterRange> TSynPythonSyn::CreateRange() const {
    return std::make_unique<TSynPythonRange>();
}

void TSynPythonSyn::LoadKeywords(int) {
    AddKeywords({"and", "as", "assert", "break", "class", "continue", "def", "del", "elif", "else", "except", "exec",
                 "finally", "for", "global", "if", "in", "is", "lambda", "not", "or", "pass", "print", "raise",
                 "return", "try", "while", "with", "yield"},
                true, 6);
    AddKeywords({"__import__", "abs", "all", "any", "apply", "basestring", "bin", "bool", "buffer", "bytearray",
                 "callable", "chr", "classmethod", "cmp", "coerce", "compile", "complex", "delattr", "dict", "dir",
                 "divmod", "enumerate", "eval", "execfile", "file", "filter", "float", "format", "frozenset",
                 "getattr", "globals", "hasattr", "hash", "help", "hex", "id", "input", "int", "intern",
                 "isinstance", "issubclass", "iter", "len", "list", "locals", "long", "map", "max", "memoryview",
                 "min", "next", "object", "oct", "open", "ord", "pow", "property", "range", "raw_input", "reduce",
                 "reload", "repr", "reversed", "round", "set", "setattr", "slice", "sorted", "staticmethod", "str",
                 "sum", "super", "tuple", "type", "unichr", "unicode", "vars", "xrange", "zip"},
                false, 2);
    // These two words get a kind of their own so that ScanDefault can recognise them and start an
    // import run; it then gives them the kind of the other keywords.
    AddKeywords({"import", "from"}, false, kwImport);
}

void TSynPythonSyn::ScanChar(unsigned char ch) {
    switch (ch) {
        case '"':
        case '\'': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanTripleQuotedString>(this); break;
        case '#': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanLineComment>(this); break;
        case '(':
        case '[':
        case '{': ScanTable[ch] = MakeScanProc<&TSynPythonSyn::ScanOpenBracket>(this); break;
        case ')':
        case ']':
        case '}': ScanTable[ch] = MakeScanProc<&TSynPythonSyn::ScanCloseBracket>(this); break;
        case 'B':
        case 'R':
        case 'b':
        case 'r': ScanTable[ch] = MakeScanProc<&TSynPythonSyn::ScanPrefixBR>(this); break;
        case 'F':
        case 'U':
        case 'f':
        case 'u': ScanTable[ch] = MakeScanProc<&TSynPythonSyn::ScanPrefixFU>(this); break;
        default:
            if (ch == '.' || IsDigit(ch)) ScanTable[ch] = MakeScanProc<&TSynPythonSyn::ScanNumberToken>(this);
            else if (ch >= 0xC2 && ch <= 0xF4) ScanTable[ch] = MakeScanProc<&TSynPythonSyn::ScanWideChar>(this);
            else TSynCommonFoldHighlighter::ScanChar(ch);
    }
}

void TSynPythonSyn::SetLine(const std::string& line, int lineIndex) {
    LineEndHandled = false;  // before the base step, which scans the first token
    TSynCommonFoldHighlighter::SetLine(line, lineIndex);
}

bool TSynPythonSyn::ScanToken() {
    if (!TSynCommonFoldHighlighter::ScanToken()) ScanTable[(unsigned char)Line[ScanPos]]();
    if (TokenKind == tkEol && !LineEndHandled) {
        // The flag keeps the step to one run per line even when ScanToken is called again at the
        // line end; a second run could open the same block twice.
        LineEndHandled = true;
        const int top = TopFoldBlockType();
        if (top == ftPythonBracket || (RangeKind >= rkDoubleQuoted && RangeKind <= rkTripleSingle)) {
            // Lines inside brackets and strings are not measured: the line that ends them
            // counts with the indentation of the line that began them.
            if (CurRange()->SavedIndent == 0) CurRange()->SavedIndent = TextIndent(Line, 4) + 1;
        } else if (top != ftCommentRun) {
            IndentFoldStep();
        }
    }
    return true;
}

// Words -------------------------------------------------------------------------------------

int TSynPythonSyn::KeywordKind(const char* text, int& length) {
    // Names may hold letters and digits beyond ASCII (read from UTF-8); such a name is no keyword.
    const bool inLine = text >= Line && text <= Line + LineLen;
    // The text may lie in the current line or be a string of its own. The first ends at LineLen,
    // the second at its terminating zero.
    const char* end = inLine ? Line + LineLen : text + std::strlen(text);
    const char* p = text;
    bool wide = false;
    while (p < end) {
        if (IdentTable[(unsigned char)*p]) {
            ++p;
            continue;
        }
        // The last argument tells whether this is the first character of the name, where a digit,
        // for example, is not allowed.
        const size_t n = UTF8IdentCharLength(p, size_t(end - p), p == text);
        if (n == 0) break;
        wide = true;
        p += n;
    }
    if (wide) {
        // The length counts bytes, not characters: "naïve" has five letters but gives 6. It covers
        // the whole name, so the ASCII letters around the wide one stay in the same token.
        length = int(p - text);
        return tkIdentifier;
    }
    const int kind = TSynCommonFoldHighlighter::KeywordKind(text, length);
    // A word from the lists keeps its listed kind. The length test also keeps the reads of text[2]
    // and e[-3] below inside the word.
    if (kind != tkIdentifier || length <= 4) return kind;
    const char* e = text + length;
    // Exactly two underscores are wanted at both ends, so "__init__" and "__a__" pass, while
    // "___a__" and "__a___" remain plain identifiers.
    if (text[0] == '_' && text[1] == '_' && text[2] != '_' && e[-1] == '_' && e[-2] == '_' && e[-3] != '_')
        return kSystemName;
    return kind;
}

void TSynPythonSyn::ScanWideChar() {
    // Tested as the first character of a name. A symbol or a broken byte sequence fails the test
    // and is scanned as ordinary characters.
    if (UTF8IdentCharLength(Line + ScanPos, size_t(LineLen - ScanPos), true)) ScanDefault();
    else ScanOtherChars();
}

void TSynPythonSyn::ScanDefault() {
    TSynCommonFoldHighlighter::ScanDefault();
    if (TokenKind == kwImport) {
        TokenKind = 6;  // TokenSubKind keeps 1000
        // "from os import path" gets here twice on one line, so opening the run has to allow for a
        // run that is already open.
        OpenLineRunBlock();
    }
}

// Strings with a prefix -----------------------------------------------------------------------

void TSynPythonSyn::ScanQuotedAfterPrefix(int prefixLength) {
    // The prefix joins the token; the string is scanned from its quote.
    ScanPos += prefixLength;
    // The callers have checked that a quote stands right after the prefix, so the string routine
    // starts on it.
    ScanTripleQuotedString();
}

void TSynPythonSyn::ScanPrefixBR() {
    if (IsQuote(CharAt(ScanPos + 1))) ScanQuotedAfterPrefix(1);
    else ScanDefault();
}

void TSynPythonSyn::ScanPrefixFU() {
    const unsigned char next = CharAt(ScanPos + 1);
    // The two-letter case is tested first: ur"x" skips two characters and u"x" one, while a word
    // such as "url" goes to ScanDefault.
    if ((next == 'R' || next == 'r') && IsQuote(CharAt(ScanPos + 2))) ScanQuotedAfterPrefix(2);
    else if (IsQuote(next)) ScanQuotedAfterPrefix(1);
    else ScanDefault();
}

// Brackets ----------------------------------------------------------------------------------

void TSynPythonSyn::ScanOpenBracket() {
    TokenKind = tkSymbol;
    ++ScanPos;
    // The open block also tells ScanToken at the line end that the statement goes on, which puts
    // off the indentation step until the bracket is closed.
    StartCodeFoldBlock(ftPythonBracket);
}

void TSynPythonSyn::ScanCloseBracket() {
    TokenKind = tkSymbol;
    ++ScanPos;
    // Runs that this first token ends are closed first, so that a bracket block below them is
    // the one examined.
    if (AtLineStart) {
        AtLineStart = false;
        CloseCommentRunBlock(false);
        CloseLineRunBlock(false, true);
    }
    // A stray closing bracket must not close an indentation or import block.
    if (TopFoldBlockType() == ftPythonBracket) EndCodeFoldBlock();
}

// Numbers -----------------------------------------------------------------------------------

void TSynPythonSyn::ScanNumberToken() {
    // The state says what may still follow. stNeedsFraction is for digits such as "09", which are
    // no octal number and become valid through a point, an exponent or a "j".
    enum TState { stDecimal, stFraction, stNeedsFraction, stHex, stOctal, stExponent };
    TState state = stDecimal;
    TokenKind = tkNumberFirst;
    const unsigned char first = (unsigned char)Line[ScanPos];
    ++ScanPos;
    if (first == '.') {
        if (!IsDigit(CharAt(ScanPos))) {
            TokenKind = tkSymbol;
            // Three points make one token. Two points make two tokens of one character, because
            // this test looks at both characters after the first.
            if (CharAt(ScanPos) == '.' && CharAt(ScanPos + 1) == '.') ScanPos += 2;
            return;
        }
        ++ScanPos;
        TokenKind = kFloat;
        state = stFraction;
    } else if (first == '0') {
        const unsigned char c = CharAt(ScanPos);
        if (c == 'x' || c == 'X') {
            ++ScanPos;
            TokenKind = kHex;
            state = stHex;
        } else if (c == '.') {
            ++ScanPos;
            TokenKind = kFloat;
            state = stFraction;
        } else if (IsDigit(c)) {
            ++ScanPos;
            // After a leading zero, 8 or 9 rules out octal: "09.5" ends as a float, whereas "09"
            // alone ends in error().
            if (c == '8' || c == '9') {
                TokenKind = kFloat;
                state = stNeedsFraction;
            } else {
                TokenKind = kOctal;
                state = stOctal;
            }
        }
    }

    // Takes the rest of the word and its points into the bad token, so "12abc.d" is marked as one
    // error instead of falling apart into a number and a name.
    auto error = [this] {
        TokenKind = tkOther;
        while (ScanPos < LineLen && (IdentTable[(unsigned char)Line[ScanPos]] || Line[ScanPos] == '.')) ++ScanPos;
    };
    // A point continues a number unless it begins three points in a row ("1..." is 1 and "...").
    auto pointPasses = [this] { return !(CharAt(ScanPos + 1) == '.' && CharAt(ScanPos + 2) == '.'); };

    while (true) {
        // The line end reads as 0, which matches none of the cases below and so reaches the final
        // checks.
        const unsigned char c = ScanPos < LineLen ? (unsigned char)Line[ScanPos] : 0;
        const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // Tested before the exponent, so that the "e" in "0x1e5" is a hexadecimal digit.
        if (IsDigit(c) || (state == stHex && hexLetter)) {
            // An octal number can turn out not to be one late: "0178" changes state at the 8 and
            // is an error unless, say, ".5" follows.
            if (state == stOctal && (c == '8' || c == '9')) {
                TokenKind = kFloat;
                state = stNeedsFraction;
            }
            ++ScanPos;
            continue;
        }
        if (c == 'e' || c == 'E') {
            if (state == stExponent) return error();
            // Exponent: an optional sign, then a digit, else the token is malformed.
            ++ScanPos;
            TokenKind = kFloat;
            state = stExponent;
            if (CharAt(ScanPos) == '+' || CharAt(ScanPos) == '-') ++ScanPos;
            if (IsDigit(CharAt(ScanPos))) continue;
            // The character that should have been a digit joins the bad token, as the "*" in
            // "1e*"; at the line end there is none to take.
            if (!IsLineEndAt(ScanPos)) ++ScanPos;
            return error();
        }
        if (c == 'j' || c == 'J') {
            if (state == stHex) return error();
            ++ScanPos;
            TokenKind = kFloat;
            return;
        }
        if (c == 'l' || c == 'L') {
            if (state == stHex || state == stOctal) {
                ++ScanPos;
                return;
            }
            return error();
        }
        if (c == '.') {
            // In "1..." the points do not pass, so the token is "1" and the next one is "...". In
            // "1.5" the point passes and the number becomes a float.
            const bool passes = pointPasses();
            if (passes) TokenKind = kFloat;
            switch (state) {
                case stDecimal:
                case stOctal:
                case stNeedsFraction:
                    if (passes) {
                        ++ScanPos;
                        state = stFraction;
                        continue;
                    }
                    if (state == stNeedsFraction) return error();
                    return;
                default:  // fraction, exponent, hexadecimal
                    // A second point is an error, so "1.5.2" is one bad token; "1.5..." still ends
                    // properly after the 5.
                    if (passes) return error();
                    return;
            }
        }
        if (c != 0 && IdentTable[c]) return error();
        if (state == stNeedsFraction) return error();
        return;
    }
}

// Indentation -------------------------------------------------------------------------------

int TSynPythonSyn::NextCodeIndent() const {
    const TSynEditStrings* lines = CurrentLines();
    if (!lines) return 0;
    for (int i = LineIndex() + 1; i < lines->Count(); ++i) {
        const int indent = CodeLineIndent(lines->Get(i).c_str());
        if (indent >= 0) return RoundUp4(indent);
    }
    // Nothing follows, so the result counts as the margin and the last line closes the blocks that
    // are still open.
    return 0;
}

void TSynPythonSyn::IndentFoldStep() {
    TSynCommonFoldRange* r = CurRange();
    int indent;
    if (r->SavedIndent != 0) {
        indent = r->SavedIndent - 1;
        // Used once: left in place, the value would be taken for the next statement's indentation
        // as well.
        r->SavedIndent = 0;
    } else {
        indent = CodeLineIndent(Line);
        if (indent < 0) return;
    }
    // Both sides of the comparison are rounded alike; a body indented by 2 under a line at 0
    // counts as 4 and still opens a block.
    indent = RoundUp4(indent);
    const int next = NextCodeIndent();
    // Levels above the range flags' bits live in the Python range (none in a shared foreign range).
    std::vector<int>* deep = nullptr;
    if (TSynPythonRange* pr = PythonRange()) deep = &pr->DeepIndentLevels;
    if (indent < next) {
        // The block belongs to the level of the opening line, not of its body: a line at 4
        // followed by one at 8 opens a block and records level 1.
        StartCodeFoldBlock(ftIndentBlock);
        const int level = indent / 4;
        if (level < IndentLevelBits) {
            RangeFlags |= 1u << level;
        } else if (deep) {
            // The list is kept ascending and free of duplicates, which the search on closing
            // relies on. A line at 48 columns has level 12 and lands here.
            auto pos = std::lower_bound(deep->begin(), deep->end(), level);
            if (pos == deep->end() || *pos != level) deep->insert(pos, level);
        }
    } else if (next < indent) {
        // Levels from the next line's own upward end here. With blocks open at levels 0 and 1, a
        // line at 8 followed by one at 4 closes level 1; followed by one at 0 it closes both.
        const int from = next / 4;
        int count = 0;
        for (int level = from; level < IndentLevelBits; ++level) {
            if (RangeFlags & (1u << level)) {
                RangeFlags &= ~(1u << level);
                ++count;
            }
        }
        if (deep) {
            // If from is below 11 the search gives the start of the list and all deep levels
            // close. With {11, 12} and from equal to 12, just the last one does.
            auto pos = std::lower_bound(deep->begin(), deep->end(), from);
            count += int(deep->end() - pos);
            deep->erase(pos, deep->end());
        }
        if (count > 0) {
            // An import run inside the block lies above it on the fold stack, so it is closed
            // first; otherwise the calls below would meet the run instead of the indentation
            // blocks.
            CloseLineRunBlock(true, false);
            for (int i = 0; i < count; ++i) EndCodeFoldBlock();
        }
    }
}

int TSynPythonSyn::PerformScan(int startIndex, int endIndex) {
    // A line's block depends on the next code line, so the scan starts at the code line above
    // the first changed one (over blank lines and '#' lines).
    const TSynEditStrings* lines = CurrentLines();
    if (lines && startIndex > 0 && startIndex <= lines->Count()) {
        --startIndex;
        while (startIndex > 0 && CodeLineIndent(lines->Get(startIndex).c_str()) < 0) --startIndex;
    }
    return TSynCommonFoldHighlighter::PerformScan(startIndex, endIndex);
}

// Attributes --------------------------------------------------------------------------------

TSynHighlighterAttributes* TSynPythonSyn::GetTokenAttribute() const {
    switch (TokenKind) {
        case kSystemName: return SystemAttri;
        case kHex: return HexAttri;
        case kOctal: return OctalAttri;
        case kFloat: return FloatAttri;
        // Triple-quoted strings get this attribute wherever they stand, not just where a
        // documentation string belongs.
        case tkTripleString: return DocStringAttri;
        case tkOther: return ErrorAttri;
        default: return TSynCommonFoldHighlighter::GetTokenAttribute();
    }
}

// TSynPythonPxdSyn --------------------------------------------------------------------------

SYN_DEFINE_CLASS(TSynPythonPxdSyn, TSynPythonSyn)

void TSynPythonPxdSyn::LoadKeywords(int arg) {
    TSynPythonSyn::LoadKeywords(arg);
    // The Python words are loaded first and these are added to them. They use kind 6, the token
    // kind of the Python keywords.
    AddKeywords({"cdef", "cpdef", "cimport", "inline", "public", "readonly", "enum"}, false, 6);
    // Apart from "void", these words are in the Python list already, with the same kind.
    AddKeywords({"int", "void", "long", "float", "object", "list", "tuple", "dict", "str"}, false, 2);
}

void RegisterPythonHighlighters() { RegisterPlaceableHighlighter(TSynPythonSyn::StaticClass()); }

}  // namespace orvik

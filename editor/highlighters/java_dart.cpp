/*
 * Adapts the C-style scanner to Java and Dart. ScanChar assigns a routine to each byte, and a
 * routine sets TokenKind and advances ScanPos. Words go through ScanDefault, where the base looks
 * them up first and the override then turns special list codes into ordinary keyword kinds,
 * opening fold runs or setting range flags on the way. RangeKind and RangeFlags hold what outlives
 * a single token, such as an open block comment or a Dart import that has not reached its
 * semicolon.
 */
#include "editor/highlighters/java_dart.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynJavaSyn, TSynCBaseSyn)
SYN_DEFINE_CLASS(TSynDartSyn, TSynCBaseSyn)

namespace {
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Shared by the constructor and IsFilterStored, which must agree on the default.
constexpr const char* kDartFilter = "Dart Files (*.dart)|*.dart";
}  // namespace

// Java -----------------------------------------------------------------------------------------

TSynJavaSyn::TSynJavaSyn() {
    AnnotationAttri = AddAttribute("Annotation");
    DocumentAttri = AddAttribute("Documentation");
    DocumentAttri->SetStyle(fsItalic);
    InvalidAttri = AddAttribute("Invalid symbol");
    RangeKind = rkNone;
    DefaultFilter = "Java Files (*.java)|*.java";
}

std::string TSynJavaSyn::GetSampleSource() const {
    return "/* Greets the world */\n"
           "import java.util.*;\n"
           "\n"
           "/**\n"
           " * The program's entry class.\n"
           " */\n"
           "public class Hello {\n"
           "  @Override\n"
           "  public String toString() { return \"Hello\"; }\n"
           "  public static void main(String[] args) {\n"
           "    for (int i = 0; i < 10; i++) {\n"
           "      System.out.println(\"Hello, world \" + i);\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// Kind 6 is the final kind for the first list. The second list uses kwLineRun as a signal to
// ScanDefault, which replaces it with 6 after opening a fold run, so both lists end up looking the
// same.
void TSynJavaSyn::LoadKeywords(int arg) {
    AddKeywords({"abstract", "assert", "boolean", "break", "byte", "case", "catch", "char", "class", "continue",
                 "default", "do", "double", "else", "extends", "false", "final", "finally", "float", "for", "goto",
                 "if", "implements", "instanceof", "int", "interface", "long", "native", "new", "null", "package",
                 "private", "protected", "public", "return", "short", "static", "strictfp", "super", "switch",
                 "synchronized", "this", "throw", "throws", "transient", "true", "try", "void", "volatile", "while"},
                true, 6);
    AddKeywords({"const", "import"}, false, kwLineRun);
}

// Java allows '$' and non-ASCII letters in names. ScanChar has to send the same bytes to
// ScanDefault, or a name beginning with one of them would not be scanned as a word.
TSynIdentChars TSynJavaSyn::GetIdentChars() const {
    TSynIdentChars t = TSynCBaseSyn::GetIdentChars();
    t['$'] = true;
    for (int c = 128; c < 256; ++c) t[std::size_t(c)] = true;
    return t;
}

TSynHighlighterAttributes* TSynJavaSyn::GetTokenAttribute() const {
    switch (TokenKind) {
        // A '#' has its own kind but is drawn like an invalid symbol.
        case tkInvalid: case tkHash: return InvalidAttri;
        case tkDocComment: return DocumentAttri;
        case tkAnnotation: return AnnotationAttri;
        default: return TSynCBaseSyn::GetTokenAttribute();
    }
}

// Lists the bytes whose handling differs from the base; the rest return early through the base,
// which stores its own entry. That return matters, because p is unset on that path.
void TSynJavaSyn::ScanChar(unsigned char ch) {
    TSynScanProc p;
    switch (ch) {
        case '!': case '%': case '*': case '^': p = MakeScanProc<&TSynJavaSyn::ScanOperatorEq>(this); break;
        case '&': p = MakeScanProc<&TSynCBaseSyn::ScanAmpersand>(this); break;
        case '|': p = MakeScanProc<&TSynCBaseSyn::ScanBar>(this); break;
        case '+': case '-': p = MakeScanProc<&TSynJavaSyn::ScanPlusMinus>(this); break;
        case '=': p = MakeScanProc<&TSynJavaSyn::ScanEqual>(this); break;
        case '<': p = MakeScanProc<&TSynJavaSyn::ScanJavaLess>(this); break;
        case '>': p = MakeScanProc<&TSynJavaSyn::ScanGreater>(this); break;
        case '(': case ')': case '[': case ']': case ',': case ':': case ';': case '?': case '~':
            p = MakeScanProc<&TSynJavaSyn::ScanSingleSymbol>(this);
            break;
        case '.': p = MakeScanProc<&TSynJavaSyn::ScanJavaPoint>(this); break;
        case '/': p = MakeScanProc<&TSynJavaSyn::ScanJavaSlash>(this); break;
        case '"': case '\'': p = MakeScanProc<&TSynCommonFoldHighlighter::ScanEscapedString>(this); break;
        case '#': p = MakeScanProc<&TSynJavaSyn::ScanHash>(this); break;
        case '@': p = MakeScanProc<&TSynJavaSyn::ScanAnnotation>(this); break;
        case '$': p = MakeScanProc<&TSynJavaSyn::ScanDefault>(this); break;
        default:
            if (IsDigit(ch)) p = MakeScanProc<&TSynJavaSyn::ScanJavaNumber>(this);
            else if (ch >= 128) p = MakeScanProc<&TSynJavaSyn::ScanDefault>(this);
            else {
                TSynCBaseSyn::ScanChar(ch);
                return;
            }
    }
    ScanTable[ch] = p;
}

// Serves operators whose only longer form ends in '=': "*" and "*=" are each one token.
void TSynJavaSyn::ScanOperatorEq() {
    TokenKind = tkSymbol;
    ++ScanPos;
    if (CharAt(ScanPos) == '=') ++ScanPos;
}

// The second character may repeat the first or be '=', so "++" and "+=" are whole tokens while
// "+-" is two. "a+++b" splits into "a", "++", "+" and "b".
void TSynJavaSyn::ScanPlusMinus() {
    TokenKind = tkSymbol;
    const char c = Line[ScanPos];
    ++ScanPos;
    if (CharAt(ScanPos) == (unsigned char)c || CharAt(ScanPos) == '=') ++ScanPos;
}

void TSynJavaSyn::ScanEqual() {
    TokenKind = tkSymbol;
    ++ScanPos;
    if (CharAt(ScanPos) == '=') ++ScanPos;
}

// The three-character form is tested first; otherwise "<<=" would be split into "<<" and "=".
void TSynJavaSyn::ScanJavaLess() {
    TokenKind = tkSymbol;
    if (CharAt(ScanPos + 1) == '<' && CharAt(ScanPos + 2) == '=') ScanPos += 3;
    else if (CharAt(ScanPos + 1) == '<' || CharAt(ScanPos + 1) == '=') ScanPos += 2;
    else ++ScanPos;
}

// Takes up to three '>' and then an optional '=', which covers ">", ">=", ">>", ">>=", ">>>" and
// ">>>=". For ">>>=" n reaches 3 in the loop and 4 with the '='.
void TSynJavaSyn::ScanGreater() {
    TokenKind = tkSymbol;
    int n = 1;
    while (n < 3 && CharAt(ScanPos + n) == '>') ++n;
    if (CharAt(ScanPos + n) == '=') ++n;
    ScanPos += n;
}

void TSynJavaSyn::ScanSingleSymbol() {
    TokenKind = tkSymbol;
    ++ScanPos;
}

void TSynJavaSyn::ScanJavaPoint() {
    // A point followed by a digit starts a number, so ".5" is one token. ScanJavaNumber copes with
    // this start: its first digit loop finds nothing and the fraction branch takes the point.
    if (IsDigit(CharAt(ScanPos + 1))) {
        ScanJavaNumber();
        return;
    }
    TokenKind = tkSymbol;
    ++ScanPos;
}

// Worked through "1.5e-3": the digit loop takes "1", the fraction branch ".5", and the exponent
// branch sees the sign, sets n to 2, finds the digit "3" and takes "e-3". A hexadecimal literal
// skips all this, so the 'e' in "0x1e" is simply a digit.
void TSynJavaSyn::ScanJavaNumber() {
    TokenKind = tkNumberFirst;
    if (Line[ScanPos] == '0' && (CharAt(ScanPos + 1) == 'x' || CharAt(ScanPos + 1) == 'X')) {
        ScanPos += 2;
        while (IsHexDigit(CharAt(ScanPos))) ++ScanPos;
    } else {
        while (IsDigit(CharAt(ScanPos))) ++ScanPos;
        // Two points in a row are not a fraction, so in "1..2" the number ends after "1".
        if (CharAt(ScanPos) == '.' && CharAt(ScanPos + 1) != '.') {
            ++ScanPos;
            while (IsDigit(CharAt(ScanPos))) ++ScanPos;
        }
        const unsigned char e = CharAt(ScanPos);
        if (e == 'e' || e == 'E') {
            int n = 1;
            if (CharAt(ScanPos + n) == '+' || CharAt(ScanPos + n) == '-') ++n;
            // The exponent is consumed only once a digit is certain. In "2em" ScanPos stays on the
            // 'e', and "em" becomes a separate word.
            if (IsDigit(CharAt(ScanPos + n))) {
                ScanPos += n;
                while (IsDigit(CharAt(ScanPos))) ++ScanPos;
            }
        }
    }
    // The long suffix may follow either form, as in "10L" and "0xFFL".
    if (CharAt(ScanPos) == 'l' || CharAt(ScanPos) == 'L') ++ScanPos;
}

void TSynJavaSyn::ScanHash() {
    TokenKind = tkHash;
    ++ScanPos;
}

// Takes the '@' and the identifier characters directly after it; a lone '@' is still a token of
// this kind.
void TSynJavaSyn::ScanAnnotation() {
    TokenKind = tkAnnotation;
    ++ScanPos;
    while (ScanPos < LineLen && IdentTable[(unsigned char)Line[ScanPos]]) ++ScanPos;
}

void TSynJavaSyn::ScanJavaSlash() {
    const unsigned char next = CharAt(ScanPos + 1);
    if (next == '*') {
        // "/**/" is an empty block comment, not the opener of a documentation comment.
        const bool doc = CharAt(ScanPos + 2) == '*' && CharAt(ScanPos + 3) != '/';
        RangeKind = doc ? unsigned(rkDocComment) : unsigned(rkBlockComment);
        TokenKind = doc ? int(tkDocComment) : int(tkComment);
        // RangeKind doubles as the fold type, so it must be set before this call. It also tells
        // ScanToken on the following lines that the comment is still open.
        StartCodeFoldBlock(int(RangeKind));
        ScanPos += doc ? 3 : 2;
        ScanBlockCommentRest(true);
    } else if (next == '/') {
        TokenKind = tkComment;
        // Neighbouring line comments fold as a run, unlike block comments, which get a block of
        // their own above.
        OpenCommentRunBlock();
        while (!IsLineEndAt(ScanPos)) ++ScanPos;
    } else {
        TokenKind = tkSymbol;
        ScanPos += next == '=' ? 2 : 1;
    }
}

// Inside an open block comment the dispatch table must not see the text, or its words, quotes and
// slashes would become tokens. Only line breaks still go through the table; the rest is consumed
// as comment.
bool TSynJavaSyn::ScanToken() {
    if (RangeKind == rkBlockComment || RangeKind == rkDocComment) {
        // A block comment folds with the type of comment runs: a line inside it is no line start,
        // so neither an empty line nor the closing "*/" ends it as a run on behalf of the line before.
        AtLineStart = false;
        if (ScanPos >= LineLen) {
            TokenKind = tkEol;
            return true;
        }
        const unsigned char c = (unsigned char)Line[ScanPos];
        if (c == '\n' || c == '\r') {
            ScanTable[c]();
            return true;
        }
        // The kind is restored from RangeKind because each token starts anew, so every line of a
        // documentation comment keeps its own style.
        TokenKind = RangeKind == rkDocComment ? int(tkDocComment) : int(tkComment);
        ScanBlockCommentRest(true);
        return true;
    }
    return TSynCBaseSyn::ScanToken();
}

void TSynJavaSyn::ScanDefault() {
    TSynCBaseSyn::ScanDefault();
    // The list code has done its work once the word is recognised; kind 6 makes "import" and
    // "const" look like the other keywords.
    if (TokenKind == kwLineRun) {
        TokenKind = 6;
        OpenLineRunBlock();
    }
}

// Dart -----------------------------------------------------------------------------------------

TSynDartSyn::TSynDartSyn() {
    DefaultFilter = kDartFilter;
    AnnotationAttri = AddAttribute("Annotation");
    AnnotationAttri->SetForeground(clPurple);
}

// A new highlighter answers false, and the answer turns true once DefaultFilter is changed from
// the default.
bool TSynDartSyn::IsFilterStored() const { return DefaultFilter != kDartFilter; }

std::string TSynDartSyn::GetSampleSource() const {
    return "// Prints Fibonacci numbers\n"
           "/// Returns the n-th number.\n"
           "/* A plain\n"
           "   block comment */\n"
           "import 'dart:math' show max;\n"
           "\n"
           "@deprecated\n"
           "int fib(int n) => n < 2 ? n : fib(n - 1) + fib(n - 2);\n"
           "\n"
           "void main() {\n"
           "  String title = r'Fibonacci\\numbers';\n"
           "  print('$title: ${fib(20)}');\n"
           "}\n";
}

// Words given a code of their own here are those ScanDefault or GetTokenAttribute may treat
// specially. Adding a word to such a list gives it the same side effects: anything under kwImport,
// for instance, starts an import that lasts until a semicolon.
void TSynDartSyn::LoadKeywords(int arg) {
    AddKeywords({"as", "assert", "async", "await", "break", "case", "catch", "continue", "covariant", "default",
                 "deferred", "do", "else", "enum", "external", "finally", "Function", "if", "in", "is", "get",
                 "library", "mixin", "new", "operator", "rethrow", "return", "set", "switch", "sync", "this",
                 "throw", "try", "while", "with", "yield"},
                true, 6);
    AddKeywords({"false", "true"}, false, kwBoolean);
    AddKeywords({"print", "stderr", "stdin", "stdout", "typedef"}, false, 2);
    AddKeywords({"bool", "double", "File", "Future", "int", "List", "Map", "String", "Stream", "Symbol"}, false, 3);
    AddKeywords({"const", "dynamic", "export", "final", "var"}, false, kwDeclaration);
    AddKeywords({"hide", "show"}, false, kwShowHide);
    AddKeywords({"import"}, false, kwImport);
    AddKeywords({"part"}, false, kwPart);
    AddKeywords({"of"}, false, kwOf);
    AddKeywords({"factory"}, false, kwFactory);
    AddKeywords({"void"}, false, tkVoid);
    AddKeywords({"class"}, false, kwClass);
    AddKeywords({"extends"}, false, kwExtends);
    AddKeywords({"implements"}, false, kwImplements);
    AddKeywords({"interface"}, false, kwInterface);
    AddKeywords({"abstract"}, false, kwAbstract);
    AddKeywords({"static"}, false, kwStatic);
    AddKeywords({"super"}, false, kwSuper);
    AddKeywords({"null"}, false, kwNull);
    AddKeywords({"for"}, false, kwFor);
}

TSynHighlighterAttributes* TSynDartSyn::GetTokenAttribute() const {
    // The tkVoid kind stays distinct from ordinary keywords but is drawn in the same style.
    if (TokenKind == tkVoid) return KeyAttri;
    if (TokenKind == tkAnnotation) return AnnotationAttri;
    return TSynCBaseSyn::GetTokenAttribute();
}

// These entries replace the base's for strings, raw prefixes, annotations and semicolons. The
// semicolon needs its own because it ends import and part statements.
void TSynDartSyn::ScanChar(unsigned char ch) {
    switch (ch) {
        case '"': case '\'':
            ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanTripleQuotedString>(this);
            break;
        case 'r': ScanTable[ch] = MakeScanProc<&TSynDartSyn::ScanRawPrefix>(this); break;
        case '@': ScanTable[ch] = MakeScanProc<&TSynDartSyn::ScanDartAnnotation>(this); break;
        case ';': ScanTable[ch] = MakeScanProc<&TSynDartSyn::ScanDartSemicolon>(this); break;
        case '`': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanSymbol>(this); break;
        default: TSynCBaseSyn::ScanChar(ch);
    }
}

// An 'r' is a raw-string prefix only when a quote follows directly, as in r'a\b'. Words such as
// "return" begin with the same letter and take the normal word scan.
void TSynDartSyn::ScanRawPrefix() {
    const unsigned char next = CharAt(ScanPos + 1);
    if (next == '"' || next == '\'') {
        // The flag has to be set before the string scan starts, and ScanPos must already stand on
        // the quote.
        RangeFlags |= rfRawString;
        ++ScanPos;
        ScanTripleQuotedString();
    } else {
        ScanDefault();
    }
}

void TSynDartSyn::ScanDartAnnotation() {
    TokenKind = tkAnnotation;
    ++ScanPos;
    while (ScanPos < LineLen && IdentTable[(unsigned char)Line[ScanPos]]) ++ScanPos;
}

void TSynDartSyn::ScanDartSemicolon() {
    // Ends the statement, so "show", "hide" and "of" are plain identifiers again and
    // CloseLineRunBlock works normally.
    RangeFlags &= ~(rfDartImport | rfDartPart);
    ScanSymbol();
}

// Compares codes by range as well as by value, so the numeric order of the kw constants matters:
// those up to kwInterface announce a type name, and those between it and kwDeclaration become
// plain keywords. A new constant has to be placed with these limits in mind.
void TSynDartSyn::ScanDefault() {
    TSynCBaseSyn::ScanDefault();  // TokenSubKind keeps the list's code
    const int code = TokenKind;
    // Lower codes are final token kinds already and need no translation.
    if (code < kwClass) return;
    if (code <= kwInterface) {
        RangeFlags |= rfTypeNameNext;
        TokenKind = 6;
    } else if (code < kwDeclaration) {
        TokenKind = 6;
    } else if (code == kwDeclaration) {
        RangeFlags |= rfNoTypeGuess;
        TokenKind = 6;
        OpenLineRunBlock();
    } else if (code == kwImport) {
        RangeFlags |= rfDartImport;
        TokenKind = 6;
        OpenLineRunBlock();
    } else if (code == kwShowHide) {
        // In "import 'dart:math' show max;" the flag set by "import" makes "show" a keyword. After
        // the semicolon a variable called show is an identifier.
        TokenKind = (RangeFlags & rfDartImport) ? 6 : tkIdentifier;
    } else if (code == kwPart) {
        RangeFlags |= rfDartPart;
        TokenKind = 6;
        OpenLineRunBlock();
    } else if (code == kwOf) {
        // The same scheme for "part of": "of" is a keyword only after "part" in the same
        // statement.
        TokenKind = (RangeFlags & rfDartPart) ? 6 : tkIdentifier;
    } else {
        TokenKind = 6;  // factory and codes beyond
    }
}

// While rfDartImport is set even a forced close is ignored. ScanDartSemicolon clears the flag, and
// from then on the base decides when the run ends.
void TSynDartSyn::CloseLineRunBlock(bool force, bool forPreviousLine) {
    // An import statement that goes on to the next lines keeps them in the run.
    if (RangeFlags & rfDartImport) return;
    TSynCBaseSyn::CloseLineRunBlock(force, forPreviousLine);
}

void RegisterJavaHighlighters() { RegisterPlaceableHighlighter(TSynJavaSyn::StaticClass()); }

}  // namespace orvik

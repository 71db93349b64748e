/*
 * Builds a tree of nodes from source text by running an editor highlighter over it. Parse splits
 * the text into lines, opens the root scope and lets Walk hand tokens to ProcessToken; the readers
 * for names, paths, values, parameters and assignments pull further tokens from the same
 * highlighter and attach nodes to the tree. All of them share one cursor that nothing here
 * rewinds, so the token on which a reader stops matters to its caller. Node ranges come from the
 * last marked token, and the scope and bracket stacks together decide which node is current.
 */
#include "parsers/tokenparser/hl_parser.h"

#include "codemodel/items/member_access_paths.h"
#include "editor/highlighters/common_fold_highlighter.h"
#include "platform/synedit/text_lines.h"

#include <algorithm>

namespace orvik {

namespace {

// Zero is left out on purpose of the test: PeekNextChar treats a NUL byte as the end of the line's
// content, not as a blank to step over.
bool IsBlankByte(unsigned char c) { return c >= 1 && c <= 32; }

// The text with every run of characters up to 32 replaced by one space.
std::string CollapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    // The unsigned type matters: as signed chars, bytes from 128 up, such as those of UTF-8 text,
    // would compare below 32 and be collapsed as blanks.
    for (unsigned char c : text) {
        if (c <= 32) {
            if (!blank) out += ' ';
            blank = true;
        } else {
            out += char(c);
            blank = false;
        }
    }
    return out;
}

// The '\0' for any other character is what SkipBrackets takes as "no such bracket" and answers
// with false.
char ClosingOf(char open) {
    switch (open) {
        case '(': return ')';
        case '[': return ']';
        case '{': return '}';
        default: return '\0';
    }
}

}  // namespace

THLParser::THLParser(const std::string& fileName) : FileName(fileName) {}

// The highlighter must let go of the line list before the members are destroyed. After a finished
// Parse the list is already gone and nothing is left to do.
THLParser::~THLParser() {
    if (FLexer && FLines) FLexer->DetachFromLines(FLines.get());
}

// Without a highlighter Parse returns a bare root node, so a language parser has to supply one.
std::unique_ptr<TSynCommonFoldHighlighter> THLParser::CreateHighlighter() { return nullptr; }

// Scan routine placed in the highlighter's table by EnsureLexer, with the parser as its data.
// Moving on by exactly one character is what lets the readers test symbols with a single char.
void THLParser::SymbolTokenProc(void* data) {
    auto* self = static_cast<THLParser*>(data);
    TSynCommonFoldHighlighter* l = self->FLexer.get();
    l->TokenKind = tkSymbol;
    ++l->ScanPos;
}

void THLParser::EnsureLexer() {
    if (FLexerMade) return;
    // Set before the creation, so that a null result is remembered too and later parses do not ask
    // again.
    FLexerMade = true;
    FLexer = CreateHighlighter();
    T = THLTokenAccess(FLexer.get());
    if (!FLexer) return;
    FLexer->AfterConstruction();
    // Every punctuation character becomes a token of its own: the highlighter's run of symbols
    // would read "+=" or ")." as one token.
    const auto symbolRun = ScanRoutine<&TSynCommonFoldHighlighter::ScanSymbol>();
    // Only entries that pointed to the general symbol routine are replaced; characters with a scan
    // routine of their own keep it. The entries hold this parser's address, so the parser must
    // stay in place while its highlighter is in use.
    for (auto& entry : FLexer->ScanTable)
        if (entry.Code == symbolRun) entry = TSynScanProc{&THLParser::SymbolTokenProc, this};
}

// Can be called repeatedly: the highlighter is kept, while lines, scopes, brackets and nesting
// start afresh. The caller owns the returned tree; the scope entries only hold raw pointers into
// it.
std::unique_ptr<THLAstScopeNode> THLParser::Parse(const std::string& text) {
    EnsureLexer();
    auto root = NodeClasses.ScopeNode("", "");
    root->Kind = nkRoot;
    Text = text;
    // Lines split at every line break as it stands in the text; a final break adds no line.
    FLines = std::make_unique<TSynEditStringList>();
    FLineStarts.clear();
    {
        size_t start = 0, i = 0;
        const size_t n = text.size();
        while (i < n) {
            const char c = text[i];
            if (c == '\n' || c == '\r') {
                FLines->Add(text.substr(start, i - start));
                FLineStarts.push_back(int32_t(start));
                // A CR LF pair counts as one break. For "a\r\nb" the lines are "a" and "b" and
                // their starts 0 and 3, so offsets still refer to the unchanged text.
                i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
                start = i;
            } else {
                ++i;
            }
        }
        if (start < n) {
            FLines->Add(text.substr(start));
            FLineStarts.push_back(int32_t(start));
        }
    }
    if (!FLexer || FLines->Count() == 0) {
        FLines.reset();
        return root;
    }
    FScopes.clear();
    FBrackets.clear();
    NestLevel = 0;
    FLexer->AttachToLines(FLines.get());
    FLexer->SetCurrentLines(FLines.get());
    // Runs on every way out, exceptions included. The order counts: the highlighter is detached
    // while the line list still exists, and only then is the list freed.
    struct TDetach {
        THLParser* P;
        ~TDetach() {
            P->FLexer->DetachFromLines(P->FLines.get());
            P->FLexer->SetCurrentLines(nullptr);
            P->FLines.reset();
        }
    } detach{this};
    LineStart = 0;
    LineIndex = 0;
    LastLineIndex = FLines->Count() - 1;
    auto rootScope = CreateScopeInfo();
    rootScope->Node = root.get();
    FScopes.push_back(std::move(rootScope));
    CurrentNode = root.get();
    // The bottom entry belongs to the root and PopBracket never removes it, so surplus closing
    // brackets in the text cannot close the root scope.
    PushBracket('\0', root.get());
    Walk();
    return root;
}

// ProcessToken is also called for the line end token. It may read on by itself, even into later
// lines; the token it stops on is not offered again, because the loop steps past it first.
void THLParser::Walk() {
    FLexer->StartAtLineIndex(LineIndex);
    LineText = FLines->Get(LineIndex);
    BeginLine(LineText);
    do {
        T.SetInNextToEol(true);
        ProcessToken();
        while (!T.AtEol()) {
            FLexer->Next();
            ProcessToken();
        }
        T.SetInNextToEol(false);
    } while (NextLine());
}

// The one place where the cursor changes lines, which keeps LineIndex, LineStart and LineText in
// step. On false the cursor stays at the line end, and that is how loops that skip line ends come
// to a stop.
bool THLParser::NextLine() {
    // The finished line's range state has to be stored before the highlighter continues, since the
    // next line may start inside a comment or string opened on this one.
    const bool changed = FLexer->UpdateRangeInfoAtLine(LineIndex);
    if (!changed || LineIndex >= LastLineIndex) return false;
    ++LineIndex;
    LineStart = FLineStarts[size_t(LineIndex)];
    FLexer->ContinueNextLine();
    LineText = FLines->Get(LineIndex);
    BeginLine(LineText);
    return true;
}

// ---- scopes ----

std::unique_ptr<THLAstScopeInfo> THLParser::CreateScopeInfo() { return std::make_unique<THLAstScopeInfo>(); }

// Makes the node current, so that nodes added without an explicit parent land in it. A ScopeStart
// set beforehand is kept; otherwise the scope begins at the current token.
int32_t THLParser::PushScope(THLAstScopeNode* node) {
    auto entry = CreateScopeInfo();
    entry->Node = node;
    FScopes.push_back(std::move(entry));
    CurrentNode = node;
    if (node->ScopeStart == NoScopePos) node->ScopeStart = TokenStartPos();
    return node->ScopeStart;
}

void THLParser::PopScope() {
    if (FScopes.size() <= 1) return;  // the root entry stays
    // The end is the start of the token that closes the scope, so that token lies outside the
    // range.
    CurrentNode->ScopeEnd = TokenStartPos();
    FScopes.pop_back();
    CurrentNode = FScopes.back()->Node;
}

// ---- brackets ----

void THLParser::PushBracket(char bracket, THLAstScopeNode* node) { FBrackets.push_back(TBracketInfo{node, bracket}); }

void THLParser::PopBracket() {
    if (FBrackets.size() < 2) return;  // the bottom entry is never popped
    // A scope closes only with the bracket that was pushed with its node. Brackets pushed with a
    // null node never match, because CurrentNode is always set during a parse. The check must come
    // before the pop, which removes the entry it reads.
    if (FBrackets.back().Node == CurrentNode) PopScope();
    FBrackets.pop_back();
}

// ---- token primitives ----

bool THLParser::SkipIgnorable() {
    const int kind = Kind();
    if (kind == tkSpace) {
        FLexer->Next();
        return true;
    }
    // In LineMode a line end finishes the statement and must stay visible, except inside brackets,
    // where NestLevel is above zero. Otherwise it is skipped like a blank.
    if (kind == tkEol && (!LineMode || NestLevel > 0)) return NextLine();
    return false;
}

void THLParser::NextToken() {
    FLexer->Next();
    SkipIgnorables();
}

void THLParser::SkipIgnorables() {
    while (SkipIgnorable()) {
    }
}

int THLParser::NextTokenKind() {
    NextToken();
    return Kind();
}

int THLParser::NextRawKind() {
    FLexer->Next();
    return Kind();
}

// Succeeds only if a blank, or outside LineMode a line end with a line after it, directly follows
// the current token. On -1 the cursor has already moved onto the following token.
int THLParser::NextTokenAfterBlank() {
    FLexer->Next();
    if (Kind() == tkSpace) {
    } else if (!LineMode && Kind() == tkEol && NextLine()) {
    } else {
        return -1;
    }
    SkipIgnorables();
    return Kind();
}

bool THLParser::IsSymbol(char ch) const { return Kind() == tkSymbol && T.FirstChar() == ch; }

// When the token is a symbol, ch receives it even if it is not among chars, so the caller can go
// on to test it; for other tokens ch is '\0'.
bool THLParser::IsSymbolIn(std::string_view chars, char& ch) const {
    if (Kind() != tkSymbol) {
        ch = '\0';
        return false;
    }
    ch = T.FirstChar();
    return chars.find(ch) != std::string_view::npos;
}

// Returns the kind of the token after ch, or -1 with nothing consumed when the cursor is not on
// ch. Loops over comma lists rely on this to stop at the closing bracket.
int THLParser::ExpectSymbol(char ch) {
    if (!IsSymbol(ch)) return -1;
    NextToken();
    return Kind();
}

// Leaves the current token first, so the cursor has moved even when the answer is -1. NextIsSymbol
// and SkipSymbol behave alike.
int THLParser::NextTokenExpect(char ch) {
    NextToken();
    return ExpectSymbol(ch);
}

bool THLParser::NextIsSymbol(char ch) {
    NextToken();
    return IsSymbol(ch);
}

bool THLParser::SkipSymbol(char ch) {
    NextToken();
    if (!IsSymbol(ch)) return false;
    NextToken();
    return true;
}

bool THLParser::IsKeyword(std::string_view word) const {
    if (Kind() != tkReservedFirst) return false;
    const int col = T.TokenCol();
    // Keeps the view built below from reaching past the end of the line.
    if (col + int(word.size()) > T.LineLength()) return false;
    return std::string_view(T.LineChars() + col, word.size()) == word;
}

void THLParser::SkipToLineEnd() {
    while (!T.AtEol()) FLexer->Next();
}

void THLParser::SkipLine() {
    SkipToLineEnd();
    NextLine();
}

void THLParser::SkipRange(unsigned range) {
    MarkToken();
    const int32_t start = TokenStart;
    while (T.RangeState() == range) {
        // Line ends inside the range are crossed whatever LineMode says, since a block comment or
        // long string may span several lines.
        if (!T.AtEol()) FLexer->Next();
        else if (!NextLine()) return;
    }
    // Marks the token on which the range state changed, then puts the old start back, so that one
    // mark covers everything from the first token to this one.
    MarkToken();
    TokenStart = start;
}

bool THLParser::AtLastLineEnd() const { return Kind() == tkEol && LineIndex == LastLineIndex; }

// ---- text access ----

char THLParser::PeekNextChar() const {
    // Looks ahead in the raw line text and leaves the highlighter untouched. Later lines are
    // searched even in LineMode, and '\0' means that nothing but blanks follows.
    const char* line = T.LineChars();
    int len = T.LineLength();
    int pos = T.RunPos();
    while (pos < len && IsBlankByte((unsigned char)line[pos])) ++pos;
    if (pos < len && line[pos] != '\0') return line[pos];
    for (int i = LineIndex + 1; i <= LastLineIndex; ++i) {
        const std::string& s = FLines->Get(i);
        size_t p = 0;
        while (p < s.size() && IsBlankByte((unsigned char)s[p])) ++p;
        if (p < s.size() && s[p] != '\0') return s[p];
    }
    return '\0';
}

bool THLParser::IsNextCharIdent() const { return T.IsIdentChar((unsigned char)PeekNextChar()); }

bool THLParser::IsBlankAfterToken() const {
    const unsigned char c = (unsigned char)RunChar();
    // In LineMode 0, 10 and 13 do not count as blanks, because a line end there finishes the
    // statement; in the other mode they do.
    if (LineMode) return (c >= 1 && c <= 9) || c == 11 || c == 12 || (c >= 14 && c <= 32);
    return c <= 32;
}

// ---- positions and tree ----

void THLParser::MarkToken() {
    // AddNodeImpl copies these offsets into the new node, so a reader must mark the name before
    // stepping past it, and mark or restore it again if other readers ran in between.
    TokenStart = TokenStartPos();
    TokenEnd = TokenStart + T.TokenLength();
}

void THLParser::AddNodeImpl(std::unique_ptr<THLAstNode> node, THLAstNode* parent) {
    // A null parent means the current scope. The tree takes ownership, and LastNode is only a
    // pointer into it.
    if (!parent) parent = CurrentNode;
    node->StartPos = TokenStart;
    node->EndPos = TokenEnd;
    LastNode = parent->Attach(std::move(node));
}

// ---- readers ----

bool THLParser::SkipBrackets(char open, char close, bool skipAfter, bool openConsumed) {
    if (close == '\0') {
        close = ClosingOf(open);
        if (close == '\0') return false;
    }
    // With openConsumed the cursor is already behind the opening bracket, so counting starts at 1;
    // otherwise the opening bracket under the cursor raises it to 1. For "(a(b))" the depth goes
    // 1, 2, 1, and the second ")" ends the skip.
    int depth = openConsumed ? 1 : 0;
    // Goes across line ends regardless of LineMode and gives up with false only when no further
    // line can be read.
    while (!T.AtEol() || NextLine()) {
        if (IsSymbol(close)) {
            if (depth == 1) {
                if (skipAfter) NextToken();
                return true;
            }
            --depth;
        } else if (IsSymbol(open)) {
            ++depth;
        }
        FLexer->Next();
    }
    return false;
}

// Gives null, with nothing consumed, when the cursor is not on a name. Otherwise the cursor ends
// on the first token that does not belong to the path.
std::unique_ptr<TLangsPathInfo> THLParser::ReadPath() {
    auto path = std::make_unique<TLangsPathInfo>();
    std::string text;
    if (!ReadPathSegments(*path, text, false)) return nullptr;
    path->SetText(text);
    return path;
}

bool THLParser::ReadName(std::string& name) {
    auto path = ReadPath();
    if (!path) return false;
    name = path->Text;
    return true;
}

// Reads names joined by dots, with optional arguments, into segments and a normalised text without
// blanks: "a.b(1, c).d" gives the segments a, b and d and the text "a.b(1,c).d". One name is
// enough for true, even if the arguments after it cannot be read.
bool THLParser::ReadPathSegments(TLangsPathInfo& path, std::string& text, bool skipArgs) {
    bool result = false;
    while (true) {
        if (!IsPathNameKind(Kind())) break;
        result = true;
        MarkToken();
        const std::string name = TokenString();
        const int seg = path.InsertSegment(name, "", -1, '\0');
        path.SetSegmentItem(seg, name, TokenStart, TokenEnd, nullptr);
        if (!text.empty()) text += '.';
        text += name;
        if (NextTokenKind() != tkSymbol) break;
        char sym = T.FirstChar();
        if (sym == '(' || sym == '[') {
            if (skipArgs) {
                // Nothing of the brackets is recorded in this mode, and the path ends here even if
                // a dot follows.
                SkipBrackets(sym, '\0', true, false);
                break;
            }
            path.SetSegmentBracket(seg, sym);
            // The arguments may start on the next line.
            EnterNesting();
            NextToken();
            LeaveNesting();
            std::string args;
            if (!ReadArguments(seg, path, args)) break;
            // Subscripts are written with round brackets too, so "x[0]" becomes "x(0)"; the real
            // bracket is kept only in the segment.
            text += "(" + args + ")";
            path.SetSegmentArgs(seg, args);
            if (Kind() != tkSymbol) break;
            sym = T.FirstChar();
        }
        if (sym != '.') break;
        NextToken();
    }
    return result;
}

bool THLParser::ReadArguments(int segIndex, TLangsPathInfo& path, std::string& argsText) {
    EnterNesting();
    int index = 0;
    bool result = false;
    int kind = Kind();
    while (true) {
        const int32_t argStart = TokenStartPos();
        std::string argText = "x";
        if (kind == tkString || IsNumberKind(kind)) {
            argText = TokenString();
            NextToken();
        } else if (kind == tkSymbol) {
            const char c = T.FirstChar();
            if (c == '(' || c == '[' || c == '{') {
                // The contents of a bracketed argument are dropped and only the pair stays, as in
                // "[]" for "[1, 2]".
                argText = std::string(1, c) + ClosingOf(c);
                SkipBrackets(c, '\0', true, false);
            } else if (c == ')') {
                result = true;
                break;
            }
        } else if (IsPathNameKind(kind)) {
            if (!ReadName(argText)) break;
        } else {
            break;
        }
        result = true;
        const int32_t argEnd = TokenEndPos();
        std::string value;
        uint8_t valueKind = 0;
        std::unique_ptr<TLangsPathInfo> valuePath;
        // A named argument keeps its value in the text, so "n = 1" becomes "n=1".
        if (ReadInitializer(value, valueKind, valuePath)) argText += "=" + value;
        if (!argsText.empty()) argsText += ',';
        argsText += argText;
        path.SetSegmentArg(segIndex, index, argText, argStart, argEnd, 0, nullptr, 0);
        ++index;
        kind = ExpectSymbol(',');
        if (kind == -1) break;
    }
    // Nesting ends before the closing bracket is passed. In LineMode a line end right behind the
    // bracket then stays visible and finishes the statement.
    LeaveNesting();
    if (result) NextToken();
    return result;
}

// Classifies the value from its first token and normally stops behind it. The function word is the
// exception: the cursor stays on it, because ReadFunction begins by stepping off it.
bool THLParser::ReadValue(std::string& text, uint8_t& valueKind, std::unique_ptr<TLangsPathInfo>& path) {
    text.clear();
    valueKind = hvNone;
    path.reset();
    ValueIsNew = false;
    int kind = Kind();
    const int keywordId = T.KeywordId();
    if (kind == tkReservedFirst && TokenView() == "new") {
        ValueIsNew = true;
        kind = NextTokenKind();
    }
    if (kind == tkSymbol) {
        const char c = T.FirstChar();
        if (c == '(' || c == '[' || c == '{') {
            text = std::string(1, c) + ClosingOf(c);
            // The kind follows from the opening bracket alone and the contents are skipped: "[1,
            // 2]" gives the text "[]" and hvArray.
            valueKind = c == '(' ? hvBoolean : c == '[' ? hvArray : hvObject;
            SkipBrackets(c, ClosingOf(c), true, false);
        } else if (c == '-') {
            // Moves by one raw token, so the sign must touch the number: "-5" is read, "- 5" is
            // not.
            FLexer->Next();
            if (IsNumberKind(Kind())) {
                text = "-" + TokenString();
                valueKind = hvNumber;
                NextToken();
            }
        }
    } else if (IsValueNameKind(kind)) {
        auto p = ReadPath();
        if (p) {
            text = p->Text;
            // A single plain name stays hvName without a path. Dots or brackets, as in "a.b" or
            // "f(1)", need resolving step by step, so the path is handed over as well.
            if (p->HasBrackets || p->SegmentCount() >= 2) {
                valueKind = hvPath;
                path = std::move(p);
            } else {
                valueKind = hvName;
            }
        }
    } else if (keywordId == 2012 || keywordId == 2014 || kind == tkString || IsNumberKind(kind)) {
        valueKind = keywordId == 2012 ? hvBoolean : keywordId == 2014 ? hvObject : kind == tkString ? hvString : hvNumber;
        text = TokenString();
        NextToken();
    } else if (IsReservedWordKind(kind) && TokenView() == FunctionWord) {
        valueKind = hvFunction;
        return true;
    }
    return valueKind != hvNone;
}

// Without "=" nothing is consumed and text is left as it was. False can also mean that "=" was
// passed but no value could be read after it.
bool THLParser::ReadInitializer(std::string& text, uint8_t& valueKind, std::unique_ptr<TLangsPathInfo>& path) {
    if (!IsSymbol('=')) {
        valueKind = hvNone;
        path.reset();
        return false;
    }
    NextToken();
    return ReadValue(text, valueKind, path);
}

// Without a colon nothing is consumed. After a colon one more token is passed even if it is no
// type name, and the result is then false.
bool THLParser::ReadTypeAnnotation(std::string& typeName) {
    typeName.clear();
    if (!IsSymbol(':')) return false;
    const int kind = ExpectSymbol(':');
    if (IsTypeNameKind(kind)) typeName = TokenString();
    NextToken();
    return !typeName.empty();
}

bool THLParser::MatchGenericList() {
    // Standing on "<": names, each with an optional nested list, separated by "," up to ">".
    NextToken();
    while (true) {
        if (!IsPathNameKind(Kind())) return false;
        NextToken();
        if (IsSymbol('<')) {
            // The nested call stops on its own ">", which is passed here before this level looks
            // for its own. In "<K, List<V>>" this works because the two closing signs are separate
            // tokens.
            if (!MatchGenericList()) return false;
            NextToken();
        }
        if (IsSymbol('>')) return true;
        if (!IsSymbol(',')) return false;
        NextToken();
    }
}

// Returns the text between the outer angle brackets without blanks: "<K, List<V>>" gives
// "K,List<V>".
bool THLParser::ReadGenericArgs(std::string& text) {
    if (!IsSymbol('<')) return false;
    const int32_t start = TokenStartPos();
    EnterNesting();
    const bool ok = MatchGenericList();
    LeaveNesting();
    if (!ok) return false;
    const int32_t end = TokenStartPos();
    text.clear();
    for (int32_t i = start + 1; i < end && i < int32_t(Text.size()); ++i)
        if ((unsigned char)Text[size_t(i)] > 32) text += Text[size_t(i)];
    // A raw step, so blanks behind ">" are not skipped; the caller does that itself.
    FLexer->Next();
    return true;
}

// For "foo as bar" the name is "foo" and the alias "bar". The mark moves to the alias, so a node
// added afterwards gets the range of the name that the file really uses.
bool THLParser::ReadImportName(std::string& name, std::string& alias) {
    SkipIgnorables();
    if (Kind() != tkIdentifier) return false;
    MarkToken();
    name = TokenString();
    alias.clear();
    NextToken();
    if (Kind() == tkReservedFirst && TokenView() == "as") {
        NextToken();
        if (Kind() == tkIdentifier) {
            alias = TokenString();
            MarkToken();
            NextToken();
        }
    }
    return true;
}

// Appends to names and reports whether anything was added, so an empty pair of brackets gives
// false. For "(A, b.C)" it adds "A" and "b.C" and stops on the closing bracket without passing it.
bool THLParser::ReadBaseList(std::vector<std::string>& names) {
    SkipIgnorables();
    if (!IsSymbol('(') && !IsSymbol('[')) return false;
    EnterNesting();
    const size_t before = names.size();
    do {
        NextToken();
        std::string name;
        if (!ReadName(name)) break;
        names.push_back(name);
    } while (IsSymbol(','));
    LeaveNesting();
    return names.size() > before;
}

// Must be called while the cursor is still on the closing bracket, which the +1 includes. A list
// written as "(a," with "b)" indented on the next line is stored as "(a, b)".
void THLParser::SetParamsText(THLAstFunction* node, int32_t paramsStart) {
    const int32_t end = TokenStartPos() + 1;
    if (paramsStart < 0 || end > int32_t(Text.size()) || end <= paramsStart) return;
    node->SetParams(CollapseBlanks(std::string_view(Text).substr(size_t(paramsStart), size_t(end - paramsStart))));
}

bool THLParser::ReadParams(THLAstFunction* node, bool withNames) {
    const int32_t paramsStart = TokenStartPos();
    if (!IsSymbol('(')) return false;
    // The first parameter may stand on the next line.
    EnterNesting();
    int kind = NextTokenKind();
    LeaveNesting();
    // An empty list counts as success, but no parameter text is set on the node.
    if (IsSymbol(')')) {
        NextToken();
        return true;
    }
    bool result = false;
    if (IsParamStartKind(kind)) {
        EnterNesting();
        if (!withNames) {
            // The opening bracket has already been passed, hence the true for openConsumed, which
            // starts the depth at 1.
            result = SkipBrackets('(', ')', false, true);
        } else {
            do {
                std::string prefix, name;
                int32_t nameStart = 0, nameEnd = 0;
                // Symbols before the name are its prefix; square brackets are stepped over.
                while (Kind() == tkSymbol) {
                    const char c = T.FirstChar();
                    if (c == ')' || c == ',' || c == ';') break;
                    if (c == '[') {
                        if (!SkipBrackets('[', ']', true, false)) break;
                        continue;
                    }
                    // Collects markers such as the stars of "**kw", which gives the prefix "**"
                    // and the name "kw".
                    prefix += c;
                    NextToken();
                }
                if (IsPathNameKind(Kind())) {
                    MarkToken();
                    nameStart = TokenStart;
                    nameEnd = TokenEnd;
                    name = TokenString();
                    NextToken();
                    if (IsSymbol('[')) SkipBrackets('[', ']', true, false);
                }
                std::string typeName, value;
                uint8_t valueKind = 0;
                std::unique_ptr<TLangsPathInfo> valuePath;
                ReadTypeAnnotation(typeName);
                // An annotation may go on with subscripts or dots (List[int], typing.Any).
                while (IsSymbol('[') || IsSymbol('.')) {
                    if (IsSymbol('[')) {
                        if (!SkipBrackets('[', ']', true, false)) break;
                    } else {
                        NextToken();
                        if (IsPathNameKind(Kind())) NextToken();
                    }
                }
                ReadInitializer(value, valueKind, valuePath);
                // The receiver is not a parameter of its own, and a lone marker such as "*" has no
                // name, so neither makes a node. For "b: List[int] = 3" the node gets the name b,
                // the type "List" and the value "3".
                if (!name.empty() && name != SelfWord) {
                    auto var = NodeClasses.Var(name, value);
                    var->VarKind = vkParameter;
                    var->TypeName = typeName;
                    var->ValueKind = valueKind;
                    var->ValuePath = std::move(valuePath);
                    var->Prefix = prefix;
                    // Reading a default value may have moved the mark to a name inside it, so the
                    // parameter's own range is put back before the node is added.
                    TokenStart = nameStart;
                    TokenEnd = nameEnd;
                    AddNode(std::move(var), node);
                }
            } while (IsParamStartKind(ExpectSymbol(',')));
            // A default or an annotation the readers did not take: on to the closing bracket.
            result = IsSymbol(')') || SkipBrackets('(', ')', false, true);
        }
        LeaveNesting();
    }
    if (result) {
        SetParamsText(node, paramsStart);
        if (IsSymbol(')')) NextToken();
    }
    return result;
}

// For languages that write the type before the name. Each parameter is scanned up to its comma or
// closing bracket, and the last name seen wins.
bool THLParser::ReadTypedParams(THLAstFunction* node, bool withNames) {
    const int32_t paramsStart = TokenStartPos();
    const int kind = ExpectSymbol('(');
    if (kind == -1) return false;
    if (IsSymbol(')')) {
        NextToken();
        return true;
    }
    bool result;
    EnterNesting();
    if (!withNames) {
        result = SkipBrackets('(', ')', false, true);
    } else {
        while (true) {
            std::string name, type, suffix;
            int32_t nameStart = 0, nameEnd = 0;
            while (IsReservedWordKind(Kind())) NextToken();
            while (true) {
                const int k = Kind();
                if (k == tkSymbol) {
                    const char c = T.FirstChar();
                    if (c == ')' || c == ',') break;
                    if (c == '{') {
                        // A group of named parameters; an unclosed one leaves the name before it.
                        MarkToken();
                        const int32_t groupStart = TokenStart;
                        if (!SkipBrackets('{', '}', false, false)) break;
                        MarkToken();
                        nameStart = groupStart;
                        nameEnd = TokenEnd;
                        NextToken();
                        // The whole group becomes one parameter called "{}", with a range from the
                        // opening to the closing brace; its members get no nodes.
                        name = "{}";
                        type.clear();
                        continue;
                    }
                    if (c == '<') {
                        std::string args;
                        // The type arguments are read only to get past them, so "List<int> a"
                        // gives the type "List".
                        if (ReadGenericArgs(args)) {
                            SkipIgnorables();
                            continue;
                        }
                    }
                    suffix += c;
                    NextToken();
                } else if (IsPathNameKind(k)) {
                    // A second name turns the first into the type: in "String title", "String" is
                    // first taken as the name and moves to type when "title" arrives.
                    if (!name.empty()) type = name;
                    MarkToken();
                    nameStart = TokenStart;
                    nameEnd = TokenEnd;
                    name = TokenString();
                    NextToken();
                } else if (k == tkEol || k < 0) {
                    // Inside nesting line ends are skipped, so one that still shows up means that
                    // no further line can be read.
                    break;
                } else {
                    NextToken();  // a default value, a reserved word after the type
                }
            }
            if (!name.empty() && name != SelfWord) {
                auto var = NodeClasses.Var(name, "");
                var->VarKind = vkParameter;
                var->TypeName = type;
                var->Prefix = suffix;
                TokenStart = nameStart;
                TokenEnd = std::max(nameEnd, nameStart);
                AddNode(std::move(var), node);
            }
            if (!IsSymbol(',')) break;
            NextToken();
        }
        result = IsSymbol(')') || SkipBrackets('(', ')', false, true);
    }
    LeaveNesting();
    if (result) {
        SetParamsText(node, paramsStart);
        if (IsSymbol(')')) NextToken();
    }
    return result;
}

// Expects the cursor on the function word. The node is added before its parameters, because they
// are attached to it and move the mark. A failed parameter list is ignored: the result is true
// once a name was found, and node is null otherwise.
bool THLParser::ReadFunction(THLAstFunction*& node) {
    node = nullptr;
    if (!IsPathNameKind(NextTokenKind())) return false;
    MarkToken();
    const std::string name = TokenString();
    NextToken();
    node = AddNode(NodeClasses.Function(name, ""));
    ReadParams(node, true);
    return true;
}

void THLParser::ReadAssignmentOrCall() {
    // The statement belongs where it starts: reading it may reach the line end that closes a scope.
    THLAstScopeNode* parent = CurrentNode;
    std::unique_ptr<TLangsPathInfo> path = ReadPath();
    if (!path) return;
    // The node's range is that of the path's last name.
    std::string segText;
    int32_t segStart = 0, segEnd = 0;
    if (path->GetSegmentItem(path->LastIndex(), segText, segStart, segEnd)) {
        TokenStart = segStart;
        TokenEnd = segEnd;
    }
    if (!IsSymbol('=')) {
        // A path ending in brackets with no "=" behind it is a call, such as "a.run(1)"; a plain
        // path is no statement worth a node.
        if (path->LastSegmentHasBracket()) {
            auto call = NodeClasses.CallExpr(path->Text, "");
            call->CalledPath = std::move(path);
            AddNode(std::move(call), parent);
        }
        return;
    }
    if (path->LastSegmentHasBracket()) return;
    auto node = NodeClasses.Assignment(path->Text, "");
    // Where "=" is a token of its own, "a == b" gets here too; the second "=" is no readable
    // value, so no node is made.
    if (!ReadInitializer(node->Value, node->ValueKind, node->ValuePath)) return;
    node->TargetPath = std::move(path);
    TokenStart = segStart;
    TokenEnd = segEnd;
    THLAstAssignment* asg = AddNode(std::move(node), parent);
    // The cursor still stands on the function word. ReadFunction adds the function as a node of
    // its own and the assignment only points to it; if no function can be read, the value counts
    // as unknown.
    if (asg->ValueKind == hvFunction) {
        THLAstFunction* fn = nullptr;
        if (ReadFunction(fn)) asg->Linked = fn;
        else asg->ValueKind = hvNone;
    }
}

// ---- TCBaseParser ----

bool TCBaseParser::TrackBrace() {
    if (IsSymbol('{')) {
        // The null node marks a plain block, whose closing brace removes this entry without
        // closing a scope.
        PushBracket('{', nullptr);
        return true;
    }
    if (IsSymbol('}')) {
        PopBracket();
        return true;
    }
    return false;
}

// Stops on ";", at the line end, or on the closing brace of a block that belongs to the statement,
// without passing it.
void TCBaseParser::SkipStatement() {
    while (!T.AtEol()) {
        if (IsSymbol(';')) return;
        if (IsSymbol('(') || IsSymbol('[')) {
            SkipBrackets(T.FirstChar(), '\0', false, false);
        } else if (IsSymbol('}')) {
            // A closing brace met here ends the enclosing block, so it must be taken off the stack
            // or later nodes would land in the wrong scope. Braces inside skipped brackets never
            // reach the stack, so they need no entry.
            PopBracket();
        } else if (IsSymbol('{')) {
            SkipBrackets('{', '}', false, false);
            return;
        }
        Highlighter()->Next();
    }
}

}  // namespace orvik

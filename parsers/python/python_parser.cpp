/*
 * Turns Python, stub and Cython text into a tree of nodes, one line at a time. For each line,
 * BeginLine checks for brackets still open from earlier lines, and ProcessToken picks a reader by
 * the first token. A reader whose declaration can have a body leaves its node in PendingScopeNode.
 * When the lexer then opens an indentation block, that node becomes the current scope, and closing
 * the block pops it again. DocTarget works in a similar way: it holds the last declaration until a
 * documentation string or "#:" comment claims it or a reserved word clears it.
 */
#include "parsers/python/python_parser.h"

#include "codemodel/items/member_access_paths.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

// ---- the lexer ----

void TPythonHL::StartCodeFoldBlock(int blockType, bool increaseLevel) {
    // The base call comes first so that NestFoldStackSize already counts the new block. FoldBlock
    // then holds the same depth that EndCodeFoldBlock sees before its own base call removes the
    // block.
    TSynPythonPxdSyn::StartCodeFoldBlock(blockType, increaseLevel);
    if (blockType != ftIndentBlock || !Parser || !Parser->PendingScopeNode) return;
    THLAstScopeNode* node = Parser->PendingScopeNode;
    // Cleared before the push, so one declaration opens one scope and a nested block without a
    // declaration, such as the body of an "if", opens none.
    Parser->PendingScopeNode = nullptr;
    Parser->PushScope(node);
    if (auto* scope = dynamic_cast<TPythonScope*>(Parser->CurrentScope())) scope->FoldBlock = NestFoldStackSize();
}

void TPythonHL::EndCodeFoldBlock(bool decreaseLevel) {
    if (NestFoldStackSize() == 0) return;
    // Runs that a line start closes go first (each through here), as the base would close them.
    if (AtLineStart) {
        // Reset before the two calls below, because they come back into this method and would
        // otherwise start the same closing again.
        AtLineStart = false;
        CloseCommentRunBlock(false);
        CloseLineRunBlock(false, true);
        // Closing the runs may have emptied the stack, so its size is tested again before the top
        // is looked at.
        if (NestFoldStackSize() == 0) return;
    }
    if (Parser && TopFoldBlockType() == ftIndentBlock) {
        auto* scope = dynamic_cast<TPythonScope*>(Parser->CurrentScope());
        // The depth must match, since indentation blocks without a declaration push no scope. If
        // "def" opened at depth 2 and an "if" inside it at depth 3, closing depth 3 leaves the
        // function's scope in place. The root scope is never popped here.
        if (scope && scope != Parser->RootScope() && scope->FoldBlock == NestFoldStackSize()) Parser->PopScope();
    }
    TSynPythonPxdSyn::EndCodeFoldBlock(decreaseLevel);
}

int TPythonHL::OpenBrackets() const {
    int count = 0;
    for (int depth = 0; depth < NestFoldStackSize(); ++depth)
        if (TopCodeFoldBlockType(depth) == ftPythonBracket) ++count;
    return count;
}

void TPythonHL::LoadKeywords(int arg) {
    // Without a parser the plain list is used. The other branch names the plain Python class
    // explicitly, which passes over the Cython words of the direct base.
    if (Parser && Parser->FileKind == pfCython) TSynPythonPxdSyn::LoadKeywords(arg);
    else TSynPythonSyn::LoadKeywords(arg);
}

// ---- the parser ----

uint8_t TPythonParser::FileKindOf(const std::string& fileName) {
    // The suffix test ignores case, so "A.PXD" is Cython. The strict size comparisons need at
    // least one character before the suffix: a bare ".pxd" is an ordinary file.
    const std::string lower = LowerCaseUTF8(fileName);
    if (lower.size() > 5 && lower.compare(lower.size() - 5, 5, ".d.py") == 0) return pfStub;
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".pxd") == 0) return pfCython;
    return pfOrdinary;
}

TPythonParser::TPythonParser(const std::string& fileName) : THLParser(fileName) {
    FileKind = FileKindOf(fileName);
    SelfWord = "self";
    FunctionWord = "def";
    LineMode = true;
}

std::unique_ptr<TSynCommonFoldHighlighter> TPythonParser::CreateHighlighter() {
    auto lexer = orvik::CreateHighlighter<TPythonHL>(this);
    // Lexer is only a borrowed pointer: the caller owns the highlighter. It stays null until this
    // has run, which is why BeginLine tests it.
    Lexer = lexer.get();
    return lexer;
}

std::unique_ptr<THLAstScopeInfo> TPythonParser::CreateScopeInfo() { return std::make_unique<TPythonScope>(); }

namespace {
// The width of the leading blanks, with a tab counting 4 and other blanks 1: a tab and two spaces
// give 6. A line of blanks alone gives 0, whatever its length.
int32_t IndentWidth(std::string_view line) {
    int32_t width = 0;
    for (char c : line) {
        if (c == '\t') width += 4;
        else if ((unsigned char)c <= 32 && c != '\0') width += 1;
        else return width;
    }
    return 0;  // a blank line
}
}  // namespace

// The indent of the scope being left is stored in that scope before the base call changes
// CurrentScope; PopScope reads it back after its own base call, when the outer scope is current
// again.
int32_t TPythonParser::PushScope(THLAstScopeNode* node) {
    if (auto* current = dynamic_cast<TPythonScope*>(CurrentScope())) current->SavedIndent = ScopeIndent;
    ScopeIndent = IndentWidth(LineText);
    return THLParser::PushScope(node);
}

void TPythonParser::PopScope() {
    THLParser::PopScope();
    if (auto* current = dynamic_cast<TPythonScope*>(CurrentScope())) ScopeIndent = current->SavedIndent;
}

bool TPythonParser::SkipIgnorable() {
    if (IsSymbol('\\')) {
        // A backslash with only blanks after it continues the line.
        const char* line = T.LineChars();
        int pos = T.RunPos();
        while (pos < T.LineLength() && (unsigned char)line[pos] <= 32 && line[pos] != '\0') ++pos;
        if (pos >= T.LineLength() || line[pos] == '\0') {
            // The nesting covers the step past the backslash and the skipping that follows it, and
            // is left again before returning so that the pair stays balanced.
            EnterNesting();
            Highlighter()->Next();
            while (Kind() == tkSpace) Highlighter()->Next();
            const bool result = THLParser::SkipIgnorable();
            LeaveNesting();
            return result;
        }
    }
    return THLParser::SkipIgnorable();
}

std::string TPythonParser::WithoutReceiver(const std::string& params, const std::string& receiver) {
    std::string inner = params;
    if (inner.size() >= 2 && inner.front() == '(' && inner.back() == ')') inner = inner.substr(1, inner.size() - 2);
    size_t p = 0;
    while (p < inner.size() && (unsigned char)inner[p] <= 32) ++p;
    // The text is returned untouched, with its original blanks and brackets, when it doesn't begin
    // with the receiver.
    if (inner.compare(p, receiver.size(), receiver) != 0) return params;
    size_t q = p + receiver.size();
    if (q < inner.size()) {
        // The receiver must end here. For "(selfish, a)" the character after "self" is "i", so
        // nothing is removed. Bytes from 128 up belong to UTF-8 letters and count as part of a
        // name.
        const unsigned char c = (unsigned char)inner[q];
        if (c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128)
            return params;  // a longer name
    }
    while (q < inner.size() && (unsigned char)inner[q] <= 32) ++q;
    if (q < inner.size() && inner[q] == ',') ++q;
    while (q < inner.size() && (unsigned char)inner[q] <= 32) ++q;
    return "(" + inner.substr(q) + ")";
}

// Reads the name and parameters after "def". The node becomes a scope only when its indentation
// block opens, so CurrentNode is still the enclosing class while the parameters are read. On
// failure node is null, which ProcessToken tests for.
bool TPythonParser::ReadFunction(THLAstFunction*& node) {
    node = nullptr;
    const int kind = NextTokenAfterBlank();
    if (!IsPathNameKind(kind)) return false;
    MarkToken();
    node = AddNode(NodeClasses.Function(TokenString(), ""));
    PendingScopeNode = node;
    DocTarget = node;
    node->ScopeStart = node->ScopeEnd = TokenEnd;
    NextToken();
    ReadParams(node, true);
    // A class is called with its constructor's parameters, so they are copied to the class without
    // the receiver.
    if (node->Name == "__init__" && CurrentNode && CurrentNode->Kind == nkClass)
        static_cast<THLAstClass*>(CurrentNode)->Params = WithoutReceiver(node->Params, SelfWord);
    return true;
}

void TPythonParser::BeginLine(std::string_view) {
    // The lexer has scanned the line's first token: a bracket that opens the line is its own.
    int open = Lexer ? Lexer->OpenBrackets() : 0;
    char c;
    // With "f(a," on one line and "[1," on the next, the lexer counts 2 open brackets at the
    // second line; taking off its own leaves 1, so the line is inside. A line that merely begins
    // with "(" drops to 0 and is read as a statement.
    if (open > 0 && IsSymbolIn("([{", c)) --open;
    LineInBrackets = open > 0;
}

bool TPythonParser::ProcessToken() {
    // Taken before the line is read, because atEnd overwrites StringContinues on every way out,
    // including the early returns.
    const bool continued = StringContinues;
    struct TAtEnd {
        TPythonParser* P;
        ~TAtEnd() {
            const unsigned range = P->T.RangeState();
            P->StringContinues = range == rkTripleDouble || range == rkTripleSingle;
        }
    } atEnd{this};
    if (LineInBrackets) {
        SkipToLineEnd();
        return true;
    }
    SkipIgnorables();
    const int kind = Kind();
    // Blank lines and comments return before AtFileStart is cleared, so a module's documentation
    // string may follow them.
    if (kind == tkEol) return true;
    if (kind == tkComment) {
        ReadComment();
        SkipToLineEnd();
        return true;
    }
    if (kind >= 1 && kind <= 5) {
        NameStatement();
    } else if (kind == tkReservedFirst) {
        // A line with a reserved word ends the wait of the previous declaration for its
        // documentation; the readers below may set a new target.
        DocTarget = nullptr;
        if (!(FileKind == pfCython && ReadCython())) {
            const std::string_view word = TokenView();
            if (word == "def") {
                THLAstFunction* fn;
                ReadFunction(fn);
                // A body on the def's line may open with its documentation string.
                while (fn && !T.AtEol() && Kind() != tkTripleString && Kind() != tkComment) Highlighter()->Next();
                if (fn && Kind() == tkTripleString) ReadDocString();
            } else if (word == "import") {
                ReadImport();
            } else if (word == "from") {
                ReadFromImport();
            } else if (word == "class") {
                ReadClass();
            } else if (word == "for") {
                if (IsPathNameKind(NextTokenKind())) ReadVariables();
            } else if (word == "return") {
                ReadReturn();
            }
        }
    } else if (kind == tkTripleString && !continued) {
        ReadDocString();
    }
    AtFileStart = false;
    SkipToLineEnd();
    return true;
}

void TPythonParser::NameStatement() {
    const char next = PeekNextChar();
    if (next == ',' || next == '=') ReadVariables();
    else if (next == '.') ReadAssignmentOrCall();
}

// Makes a variable for each name in a comma list. In "a, b = f()" both a and b get nodes, the
// value is read into b, and neither becomes the documentation target, since that needs a single
// name.
void TPythonParser::ReadVariables() {
    THLAstVar* last = nullptr;
    int made = 0;
    do {
        MarkToken();
        last = AddNode(NodeClasses.Var(TokenString(), ""));
        ++made;
    } while (IsPathNameKind(NextTokenExpect(',')));
    if (made == 1) DocTarget = last;
    if (last) ReadInitializer(last->Value, last->ValueKind, last->ValuePath);
}

void TPythonParser::ReadClass() {
    if (!IsPathNameKind(NextTokenAfterBlank())) return;
    MarkToken();
    THLAstClass* cls = AddNode(NodeClasses.Class(TokenString(), ""));
    PendingScopeNode = cls;
    DocTarget = cls;
    Highlighter()->Next();
    std::vector<std::string> names;
    if (ReadBaseList(names)) {
        // The first base is kept apart from the others: "class C(A, B, D)" gives BaseName A and
        // BaseNames B and D. This relies on ReadBaseList returning true only with at least one
        // name.
        cls->BaseName = names[0];
        cls->BaseNames.assign(names.begin() + 1, names.end());
    }
}

bool TPythonParser::ReadImportPrefix(std::string& prefix) {
    prefix.clear();
    if (NextTokenAfterBlank() == -1) return false;
    while (IsSymbol('.') || IsSymbol('/')) {
        prefix += TokenString();
        Highlighter()->Next();
    }
    SkipIgnorables();
    return true;
}

void TPythonParser::ReadImport() {
    std::string prefix;
    if (!ReadImportPrefix(prefix)) return;
    while (true) {
        std::string module;
        if (!ReadName(module)) return;
        // Without "as" the module is its own alias: "import os as o, sys" adds os under o, and sys
        // under sys.
        std::string alias = module;
        if (IsKeyword("as")) {
            if (IsPathNameKind(NextTokenAfterBlank())) {
                alias = TokenString();
                MarkToken();
            }
            NextToken();
        }
        AddNode(NodeClasses.Import(prefix + module, alias));
        if (!IsSymbol(',')) return;
        NextToken();
    }
}

void TPythonParser::ReadFromImport() {
    std::string prefix;
    if (!ReadImportPrefix(prefix)) return;
    std::string module;
    if (!ReadName(module)) return;
    // The word after the module depends on the file kind: "cimport" in a Cython file, "import"
    // elsewhere. Without it no node is made.
    if (!IsKeyword(FileKind == pfCython ? "cimport" : "import")) return;
    THLAstImport* imp = AddNode(NodeClasses.Import(prefix + module, ""));
    // The position must be taken while the lexer is still on the possible "(", since SkipSymbol
    // moves past it. Only a parenthesised list keeps a scope range; otherwise the start is reset
    // to NoScopePos.
    imp->ScopeStart = TokenStartPos();
    const bool parenthesised = SkipSymbol('(');
    if (parenthesised) EnterNesting();
    else imp->ScopeStart = NoScopePos;
    std::string name, alias;
    while (ReadImportName(name, alias)) {
        imp->AddName(name, alias, TokenStart, TokenEnd);
        if (!IsSymbol(',')) break;
        NextToken();
    }
    if (parenthesised) {
        LeaveNesting();
        imp->ScopeEnd = TokenEndPos();
    }
}

void TPythonParser::ReadReturn() {
    auto* fn = dynamic_cast<THLAstFunction*>(CurrentNode);
    // Once a return has given the function a value kind, later returns are ignored. A return
    // outside a function is ignored too.
    if (!fn || fn->ValueKind != hvNone) return;
    NextToken();
    std::unique_ptr<TLangsPathInfo> path;
    if (ReadValue(fn->Value, fn->ValueKind, path) && path) fn->SetResultPath(std::move(path));
}

void TPythonParser::ReadComment() {
    MarkToken();
    const std::string_view text = TokenView();
    if (text.size() < 2) return;
    const char first = text[1];
    if (first == ':' && LastNode) {
        // Moves the start past "#:" so that the node covers only the text. The node is added even
        // when no declaration is waiting for it.
        TokenStart += 2;
        THLAstDocs* docs = AddNode(NodeClasses.Docs("", ""));
        if (DocTarget) {
            DocTarget->Docs = docs;
            DocTarget = nullptr;
        }
    } else if (first == '@' && CurrentScope() == RootScope()) {
        // Only the "#" is dropped: "#@tag" at the root gives "@tag".
        TokenStart += 1;
        AddNode(NodeClasses.CommentPerLine(std::string(text.substr(1)), ""));
    }
}

void TPythonParser::ReadDocString() {
    const unsigned range = T.RangeState();
    // A string that goes on past this line is skipped to its end first, even if it turns out to
    // document nothing, so its inner lines aren't read as statements.
    if (range == rkTripleDouble || range == rkTripleSingle) SkipRange(range);
    else MarkToken();
    THLAstNode* target = DocTarget;
    if (!target) {
        if (!AtFileStart) return;
        target = CurrentNode;  // the root: the module's documentation
    }
    TokenStart += 3;
    TokenEnd -= 3;
    // Six quotes in a row give an empty range exactly; an unfinished string can be too short for
    // both cuts, and the clamp keeps its range from running backwards.
    if (TokenEnd < TokenStart) TokenEnd = TokenStart;
    THLAstDocs* docs = AddNode(NodeClasses.Docs("", ""));
    target->Docs = docs;
    DocTarget = nullptr;
}

// ---- Cython ----

bool TPythonParser::ReadCython() {
    const std::string_view word = TokenView();
    if (word == "cimport") {
        ReadImport();
        return true;
    }
    // Returning false leaves the lexer on the same word, so ProcessToken can go on to try the
    // plain Python statements.
    if (word != "cdef" && word != "cpdef") return false;
    const int kind = NextTokenKind();
    if (kind != tkReservedFirst) {
        ReadCythonDeclaration();
    } else if (TokenView() == "class") {
        ReadClass();
    } else if (TokenView() == "enum") {
        ReadCythonEnum();
    } else {
        ReadCythonDeclaration();
    }
    return true;
}

// Reads a run of words and takes the last as the name and the one before it as the type. "cdef int
// add(int a)" gives a function add of type int, because the run stops at "("; "cdef int n" gives a
// variable. A single word leaves the type empty.
void TPythonParser::ReadCythonDeclaration() {
    if (Kind() == tkEol) return;
    std::string last, before;
    bool function = false;
    while (true) {
        const int kind = Kind();
        if (kind >= 1 && kind <= 6) {
            before = last;
            last = TokenString();
            MarkToken();
            NextToken();
            continue;
        }
        function = IsSymbol('(');
        break;
    }
    if (last.empty()) return;
    if (function) {
        auto fn = NodeClasses.Function(last, "");
        fn->TypeName = before;
        THLAstFunction* node = AddNode(std::move(fn));
        ReadTypedParams(node, false);
    } else {
        auto var = NodeClasses.Var(last, "");
        var->TypeName = before;
        AddNode(std::move(var));
    }
}

void TPythonParser::ReadCythonEnum() {
    if (!IsPathNameKind(NextTokenKind())) return;
    MarkToken();
    THLAstEnumObject* en = AddNode(NodeClasses.EnumObject(TokenString(), ""));
    PendingScopeNode = en;
    // Members, one per line, while the enumeration's block is open (its line end opens it).
    SkipToLineEnd();
    while (CurrentNode == en && NextLine()) {
        SkipIgnorables();
        if (IsPathNameKind(Kind())) {
            MarkToken();
            AddNode(NodeClasses.Var(TokenString(), ""));
        }
        SkipToLineEnd();
    }
}

}  // namespace orvik

/*
 * Builds the syntax tree of a Dart file from the tokens of the Dart highlighter. ProcessToken
 * looks at the current token and hands it to the reader for that sort of declaration, which adds
 * nodes and moves the tokens on. The readers share a skip flag: left true, the rest of the
 * statement is passed over; set to false, parsing goes on from the current token, for instance
 * inside a body. A doc comment waits in PendingDocs until the next class, function or variable
 * takes it.
 */
#include "parsers/dart/dart_parser.h"

#include "codemodel/items/member_access_paths.h"

namespace orvik {

namespace {
constexpr int kwClass = TSynDartSyn::kwClass, kwAbstract = TSynDartSyn::kwAbstract,
              kwStatic = TSynDartSyn::kwStatic, kwFor = TSynDartSyn::kwFor,
              kwDeclaration = TSynDartSyn::kwDeclaration, kwImport = TSynDartSyn::kwImport,
              kwPart = TSynDartSyn::kwPart, kwFactory = TSynDartSyn::kwFactory;

// Strips a matching pair of quotes, or just the opening one when the string is unclosed: 'a.dart'
// and 'a.dart without its end both give a.dart.
std::string Unquoted(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return std::string(s.substr(1, s.size() - 2));
    if (!s.empty() && (s.front() == '"' || s.front() == '\'')) return std::string(s.substr(1));
    return std::string(s);
}
}  // namespace

std::unique_ptr<TSynCommonFoldHighlighter> TDartParser::CreateHighlighter() {
    // The qualified name is needed, since the member of the same name hides the namespace's
    // function. Lexer merely borrows the object; ownership goes to the caller.
    auto lexer = orvik::CreateHighlighter<TDartParserHL>();
    Lexer = lexer.get();
    return lexer;
}

// Hands the waiting comment out once, so that a second declaration does not get it too.
THLAstDocs* TDartParser::TakeDocs() {
    THLAstDocs* docs = PendingDocs;
    PendingDocs = nullptr;
    return docs;
}

bool TDartParser::ProcessToken() {
    bool skip = true;
    int32_t modifiers = 0;
    if (Kind() == tkSpace) NextToken();
    const int kind = Kind();
    if (kind == tkComment) {
        DocComment();
        // Comments and line ends return before SeenCode is set, so a doc comment that follows
        // nothing else still counts as the file's own.
        return true;
    }
    if (kind == tkEol) return true;
    if (kind >= 1 && kind <= 5) {
        Declaration(skip);
    } else if (kind == tkReservedFirst) {
        skip = false;
        // Modifiers are collected as bits, 2 for abstract and 8 for static, so the two together
        // give 10; ClassDeclaration stores them as the node's flags.
        while (T.KeywordId() == kwAbstract || T.KeywordId() == kwStatic) {
            modifiers |= T.KeywordId() == kwAbstract ? 2 : 8;
            NextToken();
        }
        const std::string_view word = TokenView();
        switch (T.KeywordId()) {
            case kwClass: ClassDeclaration(modifiers, skip); break;
            // Nothing is read here, but skip is already false, so the loop's header is not passed
            // over as one statement.
            case kwFor: break;
            case kwDeclaration:
                if (word == "var" || word == "dynamic") VariableWord(false, skip);
                else if (word == "const" || word == "final") VariableWord(true, skip);
                break;
            case kwImport: Import(); break;
            case kwPart: Part(); break;
            case kwFactory: Factory(skip); break;
            default: break;
        }
    } else if (kind == tkSymbol) {
        // A symbol that TrackBrace accepts must not start a skip, or the code after the brace
        // would be lost.
        skip = !TrackBrace();
    }
    SeenCode = true;
    if (skip) SkipStatement();
    return true;
}

void TDartParser::DocComment() {
    const std::string_view text = TokenView();
    if (text.compare(0, 3, "/**") == 0 && T.RangeState() == rkBlockComment) {
        SkipRange(rkBlockComment);
        TokenStart += 3;
        TokenEnd -= 2;
        if (TokenEnd < TokenStart) TokenEnd = TokenStart;
    } else if (text.compare(0, 3, "///") == 0) {
        MarkToken();
        TokenStart += 3;
    } else {
        return;
    }
    THLAstDocs* docs = AddNode(NodeClasses.Docs("", ""));
    PendingDocs = docs;
    // Before any code the comment documents the whole file, so it goes to the root node and does
    // not wait for a declaration.
    if (!SeenCode) {
        RootScope()->Node->Docs = docs;
        PendingDocs = nullptr;
    }
}

void TDartParser::Declaration(bool& skip) {
    const std::string type = TokenString();
    if (IsBlankAfterToken()) {
        Highlighter()->Next();
    } else {
        Highlighter()->Next();
        std::string args;
        // With no blank after the type, only generic arguments may follow, as in "List<int> x".
        // They are read to get past them; the stored type stays "List". The early returns leave
        // skip true.
        if (!IsSymbol('<') || !ReadGenericArgs(args)) return;
    }
    if (!IsPathNameKind(NextTokenKind())) return;
    const std::string name = TokenString();
    skip = false;
    if (PeekNextChar() == '(') FunctionDeclaration(name, type, skip);
    else Variables(name, type, vkVariable);
}

void TDartParser::Variables(const std::string& firstName, const std::string& type, uint8_t varKind) {
    std::string name = firstName;
    while (true) {
        MarkToken();
        auto var = CreateVar(varKind, "", name, type);
        // In "int a = 1, b = 2;" both variables get the type int, but the doc comment goes to a,
        // because taking it clears it.
        var->Docs = TakeDocs();
        THLAstVar* node = AddNode(std::move(var));
        NextToken();
        ReadInitializer(node->Value, node->ValueKind, node->ValuePath);
        if (!IsSymbol(',') || !IsPathNameKind(NextTokenKind())) return;
        name = TokenString();
    }
}

void TDartParser::VariableWord(bool constant, bool& skip) {
    if (NextRawKind() != tkSpace) return;
    NextToken();
    if (!IsPathNameKind(Kind()) || PeekNextChar() == '(') return;
    std::string name = TokenString();
    std::string type;
    MarkToken();
    if (IsBlankAfterToken()) {
        Highlighter()->Next();
        // Two names in a row mean that the first was the type: "final int x" gives type int and
        // name x, while "final x" keeps an empty type.
        if (IsNextCharIdent() && IsPathNameKind(NextTokenKind())) {
            type = name;
            name = TokenString();
            MarkToken();
        }
    }
    if (PeekNextChar() != '.') {
        Variables(name, type, constant ? vkConstant : vkVariable);
        return;
    }
    // A named constant constructor: const C.named(...).
    if (CurrentNode && CurrentNode->Kind == nkClass && CurrentNode->Name == name) {
        NextToken();
        if (IsPathNameKind(NextTokenKind())) FunctionDeclaration(TokenString(), type, skip);
    }
}

void TDartParser::FunctionDeclaration(const std::string& name, const std::string& resultType, bool& skip) {
    MarkToken();
    auto fn = NodeClasses.Function(name, "");
    fn->TypeName = resultType;
    fn->Docs = TakeDocs();
    THLAstFunction* node = AddNode(std::move(fn));
    NextToken();
    ReadTypedParams(node, true);
    while (IsReservedWordKind(Kind())) NextToken();  // async, sync*...
    if (IsSymbol('{')) {
        Highlighter()->Next();
        // The scope starts behind the brace. The bracket and the scope are pushed with the same
        // node, so later declarations land inside this function.
        node->ScopeStart = TokenStartPos();
        PushBracket('{', node);
        PushScope(node);
    } else {
        // Without a block, as in "=> x;" or a plain ";", there is no scope to enter and the rest
        // of the statement is skipped.
        skip = true;
    }
}

void TDartParser::ClassDeclaration(int32_t modifiers, bool& skip) {
    skip = true;
    if (!IsPathNameKind(NextTokenAfterBlank())) return;
    MarkToken();
    auto cls = NodeClasses.Class(TokenString(), "");
    cls->Flags = modifiers;
    cls->Docs = TakeDocs();
    THLAstClass* node = AddNode(std::move(cls));
    // The clauses up to the body are passed over (a ";" ends a class without one).
    while (!IsSymbol('{') && !IsSymbol(';') && !AtLastLineEnd()) NextToken();
    if (IsSymbol('{')) {
        // Only a class with a body opens a scope; one ended by ";" keeps its node and is skipped
        // to its end.
        skip = false;
        PushBracket('{', node);
        PushScope(node);
    }
}

void TDartParser::Factory(bool& skip) {
    skip = true;
    if (!CurrentNode || CurrentNode->Kind != nkClass) return;
    if (!IsPathNameKind(NextTokenKind())) return;
    const std::string n = TokenString();
    std::string n2 = n;
    if (PeekNextChar() == '.') {
        NextToken();
        if (!IsPathNameKind(NextTokenKind())) return;
        n2 = TokenString();
    }
    // "factory C.named(" adds a function "named" and "factory C(" one called "C", both with result
    // type C. A name other than the class's adds nothing.
    if (n == CurrentNode->Name && PeekNextChar() == '(') {
        skip = false;
        FunctionDeclaration(n2, n, skip);
    }
}

void TDartParser::Import() {
    if (NextTokenAfterBlank() != tkString) return;
    const std::string uri = Unquoted(TokenView());
    MarkToken();
    NextToken();
    // Stops at the words that may follow the URI: "import 'dart:math' as m;" gives prefix m, while
    // a show or hide list leaves the prefix empty.
    while (Kind() == tkReservedFirst && TokenView() != "as" && TokenView() != "hide" && TokenView() != "show")
        NextToken();
    std::string prefix;
    if (TokenView() == "as") {
        if (IsPathNameKind(NextTokenAfterBlank())) {
            prefix = TokenString();
            MarkToken();
        }
    }
    AddNode(NodeClasses.Import(uri, prefix));
}

void TDartParser::Part() {
    // "part of lib;" has a word instead of a string here, so it adds no node.
    if (NextTokenAfterBlank() != tkString) return;
    MarkToken();
    AddNode(NodeClasses.Part(Unquoted(TokenView()), ""));
}

}  // namespace orvik

// The highlighter-token parser: a source text becomes the small syntax tree of syntax_tree.h by
// driving one of the editor's highlighters over its lines and reading the token after each step.
// The base supplies the walk, the token primitives, the scope and bracket stacks and the readers
// that the grammars share; a language grammar supplies its lexer (CreateHighlighter) and its
// ProcessToken. TCBaseParser adds brace tracking for the C-family languages.
//
// Positions are 0-based byte offsets into the text as given: a token starts at its line's start
// offset plus its byte column; line starts follow the line breaks in the text (CR, LF or CR LF).
#pragma once

#include "parsers/tokenparser/syntax_tree.h"
#include "parsers/tokenparser/token_access.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class TLangsPathInfo;
class TSynCommonFoldHighlighter;
class TSynEditStringList;

// One scope entry: the node whose scope it is. Grammars may keep more per scope.
class THLAstScopeInfo {
public:
    virtual ~THLAstScopeInfo() = default;
    THLAstScopeNode* Node = nullptr;
};

// One bracket entry: the opening bracket (0 for the bottom entry) and the node whose scope it opened.
struct TBracketInfo {
    THLAstScopeNode* Node = nullptr;
    char Bracket = '\0';
};

class THLParser {
public:
    explicit THLParser(const std::string& fileName);
    virtual ~THLParser();
    THLParser(const THLParser&) = delete;
    THLParser& operator=(const THLParser&) = delete;

    // The tree of Text: a root scope node (kind 1, no name) that the caller owns. Bad input never
    // stops it: the tree holds what was read.
    virtual std::unique_ptr<THLAstScopeNode> Parse(const std::string& text);

    // ---- virtual operations ----
    virtual bool SkipIgnorable();
    virtual std::unique_ptr<THLAstScopeInfo> CreateScopeInfo();
    virtual int32_t PushScope(THLAstScopeNode* node);
    virtual void PopScope();
    virtual bool IsReservedWordKind(int kind) const { return kind >= 6 && kind <= 10; }
    virtual bool IsNumberKind(int kind) const { return kind >= 12 && kind <= 15; }
    virtual bool IsPathNameKind(int kind) const { return kind >= 1 && kind <= 5; }
    virtual bool IsTypeNameKind(int kind) const { return kind >= 1 && kind <= 5; }
    virtual bool IsParamStartKind(int kind) const { return (kind >= 1 && kind <= 5) || kind == 20; }
    virtual bool IsValueNameKind(int kind) const { return kind >= 1 && kind <= 5; }
    virtual bool ReadFunction(THLAstFunction*& node);
    // The lexer, made once per parser; nil in the base (which then parses nothing).
    virtual std::unique_ptr<TSynCommonFoldHighlighter> CreateHighlighter();
    virtual void BeginLine(std::string_view lineText) {}
    // The grammar: called for every token the walk offers; it may move the lexer on.
    virtual bool ProcessToken() { return false; }

    // ---- state ----
    std::string FileName;
    std::string Text;
    std::string SelfWord = "this";
    std::string FunctionWord = "function";
    bool LineMode = false;
    int32_t NestLevel = 0;
    int32_t TokenStart = 0, TokenEnd = 0;  // the positions of the last MarkToken
    int32_t LineIndex = 0, LastLineIndex = -1;
    int32_t LineStart = 0;
    std::string_view LineText;
    THLAstScopeNode* CurrentNode = nullptr;
    THLAstNode* LastNode = nullptr;
    // Set by ReadValue: the value was a new-expression.
    bool ValueIsNew = false;
    // The node classes the parser makes its nodes through.
    THLNodeClasses NodeClasses;

    THLAstScopeInfo* CurrentScope() const { return FScopes.empty() ? nullptr : FScopes.back().get(); }
    THLAstScopeInfo* RootScope() const { return FScopes.empty() ? nullptr : FScopes.front().get(); }
    const TBracketInfo* CurrentBracket() const { return FBrackets.empty() ? nullptr : &FBrackets.back(); }
    size_t BracketDepth() const { return FBrackets.size(); }
    size_t ScopeDepth() const { return FScopes.size(); }
    TSynCommonFoldHighlighter* Highlighter() const { return FLexer.get(); }

    // ---- token primitives ----
    void NextToken();
    void SkipIgnorables();
    int NextTokenKind();
    int NextRawKind();
    int NextTokenAfterBlank();
    int ExpectSymbol(char ch);
    int NextTokenExpect(char ch);
    bool IsSymbol(char ch) const;
    bool IsSymbolIn(std::string_view chars, char& ch) const;
    bool NextIsSymbol(char ch);
    bool SkipSymbol(char ch);
    bool IsKeyword(std::string_view word) const;
    void SkipToLineEnd();
    void SkipLine();
    void SkipRange(unsigned range);
    bool AtLastLineEnd() const;
    bool NextLine();

    // ---- text access ----
    int Kind() const { return T.Kind(); }
    std::string TokenString() const { return std::string(T.Token()); }
    std::string_view TokenView() const { return T.Token(); }
    int TokenLength() const { return T.TokenLength(); }
    char RunChar() const { return T.RunChar(); }
    char PeekNextChar() const;
    bool IsNextCharIdent() const;
    bool IsBlankAfterToken() const;

    // ---- positions ----
    void MarkToken();
    int32_t TokenStartPos() const { return LineStart + T.TokenCol(); }
    int32_t TokenEndPos() const { return TokenStartPos() + T.TokenLength(); }

    // ---- tree ----
    // Attaches Node under Parent (the current node by default) with the marked range; returns it.
    template <class N>
    N* AddNode(std::unique_ptr<N> node, THLAstNode* parent = nullptr) {
        N* p = node.get();
        AddNodeImpl(std::unique_ptr<THLAstNode>(node.release()), parent);
        return p;
    }

    // ---- brackets and nesting ----
    void PushBracket(char bracket, THLAstScopeNode* node);
    void PopBracket();
    void EnterNesting() { ++NestLevel; }
    void LeaveNesting() { --NestLevel; }

    // ---- readers ----
    bool SkipBrackets(char open, char close, bool skipAfter, bool openConsumed);
    std::unique_ptr<TLangsPathInfo> ReadPath();
    bool ReadName(std::string& name);
    bool ReadArguments(int segIndex, TLangsPathInfo& path, std::string& argsText);
    bool ReadValue(std::string& text, uint8_t& valueKind, std::unique_ptr<TLangsPathInfo>& path);
    bool ReadInitializer(std::string& text, uint8_t& valueKind, std::unique_ptr<TLangsPathInfo>& path);
    bool ReadTypeAnnotation(std::string& typeName);
    bool ReadGenericArgs(std::string& text);
    bool ReadImportName(std::string& name, std::string& alias);
    bool ReadBaseList(std::vector<std::string>& names);
    bool ReadParams(THLAstFunction* node, bool withNames);
    bool ReadTypedParams(THLAstFunction* node, bool withNames);
    void ReadAssignmentOrCall();

protected:
    THLTokenAccess T;
    // The walk over the lines; ProcessToken for every token.
    void Walk();

private:
    void EnsureLexer();
    void AddNodeImpl(std::unique_ptr<THLAstNode> node, THLAstNode* parent);
    bool ReadPathSegments(TLangsPathInfo& path, std::string& text, bool skipArgs);
    bool MatchGenericList();
    // The parameter text from the "(" at ParamsStart to the current token (the ")") inclusive.
    void SetParamsText(THLAstFunction* node, int32_t paramsStart);
    static void SymbolTokenProc(void* data);

    std::unique_ptr<TSynCommonFoldHighlighter> FLexer;
    bool FLexerMade = false;
    std::unique_ptr<TSynEditStringList> FLines;
    std::vector<int32_t> FLineStarts;
    std::vector<std::unique_ptr<THLAstScopeInfo>> FScopes;  // the last is the current entry
    std::vector<TBracketInfo> FBrackets;
};

// The C-family base: braces open and close scopes.
class TCBaseParser : public THLParser {
public:
    using THLParser::THLParser;
    // "{" pushes a bracket without a node, "}" pops one; false for any other token.
    bool TrackBrace();
    // Steps over raw tokens to the statement's end: the line end, ";", or the "}" that closes a
    // "{" group (brackets skipped, a "}" of an outer bracket popped on the way).
    void SkipStatement();
};

}  // namespace orvik

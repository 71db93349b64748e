// The Python grammar on the highlighter-token parser: imports and from-imports, classes, functions,
// variables, assignments to member paths, returns, documentation strings and "#:" comments, tag
// comments, and the declarations of Cython ".pxd" files. Its lexer is the editor's Cython-capable
// Python highlighter, whose indentation blocks open and close the parser's scopes.
#pragma once

#include "editor/highlighters/python_highlighter.h"
#include "parsers/tokenparser/hl_parser.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

class TPythonParser;

// File kinds of the Python parser.
enum : uint8_t { pfOrdinary = 0, pfStub = 1, pfCython = 2 };

class TPythonScope : public THLAstScopeInfo {
public:
    int32_t SavedIndent = 0;
    int FoldBlock = -1;  // the depth of the lexer's fold stack when this scope's block opened
};

// The parser's lexer: indentation blocks push and pop the parser's scopes.
class TPythonHL : public TSynPythonPxdSyn {
public:
    explicit TPythonHL(TPythonParser* parser) : Parser(parser) {}
    TPythonParser* Parser;

    void StartCodeFoldBlock(int blockType, bool increaseLevel = true) override;
    void EndCodeFoldBlock(bool decreaseLevel = true) override;
    // Cython's words for ".pxd" files, else the plain Python list.
    void LoadKeywords(int arg) override;
    // Open round, square or curly brackets on the fold stack.
    int OpenBrackets() const;
};

class TPythonParser : public THLParser {
public:
    explicit TPythonParser(const std::string& fileName);

    TPythonHL* Lexer = nullptr;
    THLAstScopeNode* PendingScopeNode = nullptr;
    uint8_t FileKind = pfOrdinary;
    int32_t ScopeIndent = -1;
    THLAstNode* DocTarget = nullptr;
    bool AtFileStart = true;
    // The current line starts inside the brackets of an earlier line: keyword arguments, keys and
    // items there are never statements of the scope.
    bool LineInBrackets = false;
    // The last line read ended inside a triple-quoted string: the next line's first token goes on
    // with it and never opens a documentation string.
    bool StringContinues = false;

    bool SkipIgnorable() override;
    std::unique_ptr<THLAstScopeInfo> CreateScopeInfo() override;
    int32_t PushScope(THLAstScopeNode* node) override;
    void PopScope() override;
    bool ReadFunction(THLAstFunction*& node) override;
    std::unique_ptr<TSynCommonFoldHighlighter> CreateHighlighter() override;
    void BeginLine(std::string_view lineText) override;
    bool ProcessToken() override;

    // The file kind of a file name: ".d.py" a stub, ".pxd" Cython declarations.
    static uint8_t FileKindOf(const std::string& fileName);
    // The parameter text of a constructor without its leading receiver parameter: "(self, a)"
    // gives "(a)", "(self)" gives "()", whatever the blanks.
    static std::string WithoutReceiver(const std::string& params, const std::string& receiver);

private:
    void NameStatement();
    void ReadVariables();
    void ReadClass();
    void ReadImport();
    void ReadFromImport();
    void ReadReturn();
    void ReadComment();
    void ReadDocString();
    bool ReadCython();
    void ReadCythonDeclaration();
    void ReadCythonEnum();
    // Symbols "." and "/" right after the word; the lexer stays on the next token.
    bool ReadImportPrefix(std::string& prefix);
};

}  // namespace orvik

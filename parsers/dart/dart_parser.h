// The Dart grammar on the brace base of the highlighter-token parser: imports with their prefix,
// part files, classes (abstract ones without a constructor item), constructors, factories,
// functions with their result type and typed parameters, typed variables and constants, and doc
// comments ("///" lines and "/**" blocks over several lines). Its lexer is the editor's Dart
// highlighter, whose keyword ids mark the words the grammar acts on.
#pragma once

#include "editor/highlighters/java_dart.h"
#include "parsers/tokenparser/hl_parser.h"

#include <string>

namespace orvik {

class TDartParserHL : public TSynDartSyn {};

class TDartParser : public TCBaseParser {
public:
    explicit TDartParser(const std::string& fileName) : TCBaseParser(fileName) {}

    TDartParserHL* Lexer = nullptr;
    bool SeenCode = false;
    THLAstDocs* PendingDocs = nullptr;

    std::unique_ptr<TSynCommonFoldHighlighter> CreateHighlighter() override;
    bool ProcessToken() override;

private:
    void DocComment();
    void Declaration(bool& skip);
    void Variables(const std::string& firstName, const std::string& type, uint8_t varKind);
    void VariableWord(bool constant, bool& skip);
    void FunctionDeclaration(const std::string& name, const std::string& resultType, bool& skip);
    void ClassDeclaration(int32_t modifiers, bool& skip);
    void Factory(bool& skip);
    void Import();
    void Part();
    THLAstDocs* TakeDocs();
};

}  // namespace orvik

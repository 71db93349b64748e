// Small test grammars on the token parser: a line-mode one on the Python highlighter and a brace
// one on the Dart highlighter. A probe runs a test's routine on the first token the walk offers
// (or on every token) and records the tokens it sees.
#pragma once

#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/python_highlighter.h"
#include "parsers/tokenparser/hl_parser.h"

#include <functional>
#include <string>
#include <vector>

namespace orvik::test {

struct TSeenToken {
    int Kind;
    std::string Text;
    int32_t Start;
};

class TProbeParser : public TCBaseParser {
public:
    enum TLexer { Python, Dart };
    explicit TProbeParser(TLexer lexer, const std::string& fileName = "probe.txt")
        : TCBaseParser(fileName), FLexer(lexer) {
        LineMode = lexer == Python;
        if (lexer == Python) {
            SelfWord = "self";
            FunctionWord = "def";
        }
    }
    // Runs on the first token only; afterwards the walk goes on by itself.
    std::function<void(TProbeParser&)> OnFirst;
    // Runs on every token the walk offers (after OnFirst, when both are set).
    std::function<void(TProbeParser&)> OnToken;
    std::vector<TSeenToken> Seen;
    bool RecordTokens = false;

    std::unique_ptr<TSynCommonFoldHighlighter> CreateHighlighter() override {
        if (FLexer == Python) return orvik::CreateHighlighter<TSynPythonSyn>();
        return orvik::CreateHighlighter<TSynDartSyn>();
    }
    bool ProcessToken() override {
        if (RecordTokens && Kind() != 11 && Kind() != 16) Seen.push_back({Kind(), TokenString(), TokenStartPos()});
        if (OnFirst) {
            auto f = std::move(OnFirst);
            OnFirst = nullptr;
            f(*this);
            return true;
        }
        if (OnToken) OnToken(*this);
        return true;
    }

private:
    TLexer FLexer;
};

}  // namespace orvik::test

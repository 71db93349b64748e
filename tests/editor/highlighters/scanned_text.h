// A highlighter over a text, with its tokens and folds as short texts for the language tests.
#pragma once

#include "support/highlighter_checks.h"

#include <memory>
#include <string>

namespace orvik::hltest {

template <class T>
struct TScannedText {
    TSynEditStringList Lines;
    std::unique_ptr<T> Hl;

    explicit TScannedText(const std::string& text) : Lines(text, TSynLineBreakStyle::LF), Hl(CreateHighlighter<T>()) {
        Hl->SetCurrentLines(&Lines);
        Hl->ScanRanges();
    }

    // "kind:text" of each token but spaces, joined by blanks.
    std::string Tokens(int line) {
        std::string out;
        for (const auto& t : LineTokens(*Hl, line)) {
            if (t.Kind == 16) continue;
            if (!out.empty()) out += ' ';
            out += std::to_string(t.Kind) + ":" + t.Text;
        }
        return out;
    }

    // Each foldable block: "type:first-last", by first line.
    std::string Folds() {
        std::string out;
        for (int i = 0; i < Lines.Count(); ++i) {
            auto nodes = Hl->FoldNodeInfo(i);
            for (int k = 0; k < nodes->CountEx(sfaOpen | sfaFold); ++k) {
                if (!out.empty()) out += ' ';
                out += std::to_string(nodes->NodeInfoEx(k, sfaOpen | sfaFold).FoldType) + ":" + std::to_string(i) +
                       "-" + std::to_string(Hl->FoldEndLine(i, k));
            }
        }
        return out;
    }

    // The fold nodes of one line: "type:actions".
    std::string Nodes(int line) {
        std::string out;
        auto nodes = Hl->FoldNodeInfo(line);
        for (const auto& n : nodes->Nodes()) {
            if (!out.empty()) out += ' ';
            out += std::to_string(n.FoldType) + ":" + NodeActions(n.FoldAction);
        }
        return out;
    }

    unsigned RangeKindAt(int line) {
        auto* r = dynamic_cast<const TSynCommonFoldRange*>(Hl->CurrentRanges()->Range(line));
        return r ? unsigned(r->RangeType) : ~0u;
    }
};

}  // namespace orvik::hltest

// Compact token text for highlighter tests: "kind:text" per token, joined by '|', spaces left out.
#pragma once

#include "support/highlighter_checks.h"

#include <memory>
#include <string>

namespace orvik::hltest {

// The tokens of line Index (scan the ranges first), spaces (kind 16) left out.
inline std::string TokenText(TSynCommonFoldHighlighter& hl, int index) {
    std::string out;
    for (const auto& t : LineTokens(hl, index)) {
        if (t.Kind == tkSpace) continue;
        if (!out.empty()) out += "|";
        out += std::to_string(t.Kind) + ":" + t.Text;
    }
    return out;
}

// Fold type and end line of every fold that opens on Line, as "type:end" joined by ' '.
inline std::string FoldsAt(TSynCommonFoldHighlighter& hl, int line) {
    std::string out;
    auto nodes = hl.FoldNodeInfo(line);
    int index = 0;
    for (const auto& n : nodes->Nodes()) {
        if ((n.FoldAction & (sfaOpen | sfaFold)) != (sfaOpen | sfaFold)) continue;
        if (!out.empty()) out += " ";
        out += std::to_string(n.FoldType) + ":" + std::to_string(hl.FoldEndLine(line, index++));
    }
    return out;
}

// Every fold of the current lines as "line-type:end;".
inline std::string AllFolds(TSynCommonFoldHighlighter& hl) {
    std::string out;
    for (int i = 0; i < hl.CurrentLines()->Count(); ++i) {
        std::string f = FoldsAt(hl, i);
        if (!f.empty()) out += std::to_string(i) + "-" + f + ";";
    }
    return out;
}

// A highlighter of class T over Text, its ranges scanned. Keep Lines alive as long as the
// highlighter is used.
template <class T>
std::unique_ptr<T> ScannedHighlighter(TSynEditStringList& lines, const std::string& text) {
    auto hl = CreateHighlighter<T>();
    lines.SetText(text);
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    return hl;
}

// The tokens of the first line of Text for a fresh highlighter of class T.
template <class T>
std::string FirstLineTokens(const std::string& text) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<T>(lines, text);
    return TokenText(*hl, 0);
}

// After Edit changed Lines and the ranges were rescanned, the dump must equal a fresh scan of
// the same text. Returns the fault, empty when equal.
template <class T>
std::string CompareWithFreshScan(TSynCommonFoldHighlighter& edited) {
    TSynEditStringList copy;
    const TSynEditStrings& src = *edited.CurrentLines();
    for (int i = 0; i < src.Count(); ++i) copy.Add(src.Get(i));
    auto fresh = CreateHighlighter<T>();
    fresh->SetCurrentLines(&copy);
    fresh->ScanRanges();
    const std::string a = DumpHighlighter(*fresh);
    const std::string b = DumpHighlighter(edited);
    return a == b ? std::string() : "fresh scan:\n" + a + "---\nafter edits:\n" + b;
}

}  // namespace orvik::hltest

// Helpers for highlighter tests: the tokens of a line, a readable dump of every line (tokens,
// range, levels, fold nodes) for golden files, and the consistency check (whole scan = line-by-line
// build with incremental rescans = a middle line deleted and re-inserted; tokens tile each line).
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orvik::hltest {

struct TTokenInfo {
    int Pos = 0;
    int Len = 0;
    int Kind = 0;
    std::string Text;
};

// The tokens of line Index of the highlighter's current lines, from the stored range of the line
// before (scan the ranges first). Tiling faults go to Errors when given.
inline std::vector<TTokenInfo> LineTokens(TSynCustomHighlighter& hl, int index, std::string* errors = nullptr) {
    std::vector<TTokenInfo> out;
    hl.StartAtLineIndex(index);
    const int len = int(hl.CurrentLines()->Get(index).size());
    int expected = 0;
    for (int steps = 0; !hl.GetEol(); ++steps) {
        if (steps > len + 2) {
            if (errors) *errors += "line " + std::to_string(index) + ": no end of line\n";
            break;
        }
        TTokenInfo t;
        t.Pos = hl.GetTokenPos();
        t.Kind = hl.GetTokenKind();
        t.Text = hl.GetToken();
        t.Len = int(t.Text.size());
        if (errors && (t.Pos != expected || t.Len <= 0))
            *errors += "line " + std::to_string(index) + ": token at " + std::to_string(t.Pos) + " len " +
                       std::to_string(t.Len) + " expected at " + std::to_string(expected) + "\n";
        expected = t.Pos + t.Len;
        out.push_back(std::move(t));
        hl.Next();
    }
    if (errors && expected != len)
        *errors += "line " + std::to_string(index) + ": tokens end at " + std::to_string(expected) + " of " +
                   std::to_string(len) + "\n";
    return out;
}

inline std::string Escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out += char(c);
    }
    return out;
}

inline std::string NodeActions(TSynFoldActions a) {
    static const std::pair<TSynFoldActions, const char*> names[] = {
        {sfaOpen, "open"}, {sfaClose, "close"}, {sfaFold, "fold"}, {sfaFoldFold, "byfold"},
        {sfaFoldHide, "byhide"}, {sfaOneLineOpen, "1open"}, {sfaOneLineClose, "1close"},
        {sfaLastLineClose, "last"}};
    std::string out;
    for (auto& [bit, name] : names)
        if (a & bit) out += std::string(out.empty() ? "" : ",") + name;
    return out;
}

// One line per text line: "<n>| kind:"text" ... | range <kind> flags <hex> stack <types> pend <n>
// | lvl <end>/<min> | nodes <type>:<actions>@<start>-><end> ...". The dump drives the highlighter
// over its current lines (ranges must be scanned).
inline std::string DumpHighlighter(TSynCommonFoldHighlighter& hl, std::string* errors = nullptr) {
    std::ostringstream out;
    const int count = hl.CurrentLines()->Count();
    for (int i = 0; i < count; ++i) {
        out << i << "|";
        for (const auto& t : LineTokens(hl, i, errors)) out << " " << t.Kind << ":\"" << Escaped(t.Text) << "\"";
        auto* r = dynamic_cast<const TSynCommonFoldRange*>(hl.CurrentRanges()->Range(i));
        out << " | range ";
        if (r) {
            char flags[16];
            std::snprintf(flags, sizeof flags, "%08X", r->RangeFlags);
            out << r->RangeType << " flags " << flags << " stack";
            for (const auto& b : r->FoldStack) out << " " << b.BlockType << (b.IncreaseLevel ? "" : "n");
            out << " pend " << r->PendingCloses;
        } else {
            out << "none";
        }
        out << " | lvl " << hl.FoldBlockEndLevel(i) << "/" << hl.FoldBlockMinLevel(i) << " | nodes";
        auto nodes = hl.FoldNodeInfo(i);
        for (const auto& n : nodes->Nodes())
            out << " " << n.FoldType << ":" << NodeActions(n.FoldAction) << "@" << n.FoldLvlStart << "->" << n.FoldLvlEnd;
        out << "\n";
    }
    return out.str();
}

using THighlighterFactory = std::function<std::unique_ptr<TSynCommonFoldHighlighter>()>;

// The consistency check; returns the faults found (empty when none).
inline std::string CheckConsistency(const THighlighterFactory& make, const std::string& text,
                                    TSynLineBreakStyle style = TSynLineBreakStyle::LF) {
    std::string errors;
    // Whole text at once.
    auto a = make();
    TSynEditStringList whole(text, style);
    a->SetCurrentLines(&whole);
    a->ScanRanges();
    const std::string dumpWhole = DumpHighlighter(*a, &errors);
    // Line by line, each addition rescanned as an editor would.
    auto b = make();
    TSynEditStringList built;
    built.SetTextLineBreakStyle(style);
    b->SetCurrentLines(&built);
    for (int i = 0; i < whole.Count(); ++i) {
        built.Add(whole[i]);
        b->ScanRanges();
    }
    const std::string dumpBuilt = DumpHighlighter(*b);
    if (dumpBuilt != dumpWhole) errors += "line-by-line build differs:\n" + dumpWhole + "---\n" + dumpBuilt;
    // A middle line deleted and inserted again.
    if (whole.Count() > 0) {
        const int mid = whole.Count() / 2;
        const std::string line = built[mid];
        built.Delete(mid);
        b->ScanRanges();
        built.Insert(mid, line);
        b->ScanRanges();
        const std::string dumpEdited = DumpHighlighter(*b);
        if (dumpEdited != dumpWhole) errors += "delete and re-insert differs:\n" + dumpWhole + "---\n" + dumpEdited;
    }
    return errors;
}

// Compares Actual with a golden file; with ORVIK_UPDATE_GOLDEN=1 in the environment the file is
// written instead (check each change by hand). Returns the fault, empty when equal.
inline std::string CompareGolden(const std::string& path, const std::string& actual) {
    if (const char* upd = std::getenv("ORVIK_UPDATE_GOLDEN"); upd && std::string(upd) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return "golden file missing: " + path + " (run with ORVIK_UPDATE_GOLDEN=1)";
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str() == actual) return "";
    return "differs from " + path + ":\n" + actual;
}

}  // namespace orvik::hltest

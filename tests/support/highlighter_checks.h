// Helpers for highlighter tests: the tokens of a line and compact texts of tokens and folds, a
// highlighter over its own scanned lines, a readable dump of every line (tokens, range, levels, fold
// nodes) for golden files, the consistency check (whole scan = line-by-line build with incremental
// rescans = a middle line deleted and re-inserted; tokens tile each line), fixtures and bad inputs.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"
#include "platform/synedit/fold_nodes.h"
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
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

// "kind:text" of every token of line Index (scan the ranges first), joined by Separator; spaces
// (kind 16) are left out unless WithSpaces. Tiling faults go to Errors when given.
inline std::string JoinedTokens(TSynCustomHighlighter& hl, int index, const char* separator, bool withSpaces = false,
                                std::string* errors = nullptr) {
    std::string out;
    for (const auto& t : LineTokens(hl, index, errors)) {
        if (!withSpaces && t.Kind == tkSpace) continue;
        if (!out.empty()) out += separator;
        out += std::to_string(t.Kind) + ":" + t.Text;
    }
    return out;
}

// The tokens of line Index (scan the ranges first), spaces left out, joined by '|'.
inline std::string TokenText(TSynCommonFoldHighlighter& hl, int index) { return JoinedTokens(hl, index, "|"); }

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

// Every fold over more than one line as "line:type-end" joined by blanks, in line order.
inline std::string MultiLineFolds(TSynCommonFoldHighlighter& hl) {
    std::string out;
    for (int line = 0; line < hl.CurrentLines()->Count(); ++line) {
        auto nodes = hl.FoldNodeInfo(line);
        int index = 0;
        for (const auto& n : nodes->Nodes()) {
            if (!(n.FoldAction & sfaOpen) || !(n.FoldAction & sfaFold)) continue;
            if (n.FoldAction & sfaOneLineOpen) {
                ++index;
                continue;
            }
            out += (out.empty() ? "" : " ") + std::to_string(line) + ":" + std::to_string(n.FoldType) + "-" +
                   std::to_string(hl.FoldEndLine(line, index++));
        }
    }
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

// Random edits (inserts, deletes, two-line inserts, replaced lines made of Pieces) to a text of
// StartLines random pieces, rescanning after each; every CheckEvery steps the dump must equal a
// fresh scan of the same text. Returns the first fault, empty when none.
inline std::string RandomEditsMatchFreshScan(const THighlighterFactory& make, const std::vector<std::string>& pieces,
                                             unsigned seed, int startLines, int steps, int checkEvery = 1) {
    std::mt19937 rng(seed);
    auto pick = [&] { return pieces[rng() % pieces.size()]; };
    TSynEditStringList lines;
    for (int i = 0; i < startLines; ++i) lines.Add(pick());
    auto hl = make();
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    for (int step = 0; step < steps; ++step) {
        const int at = lines.Count() ? int(rng() % unsigned(lines.Count())) : 0;
        switch (rng() % 4) {
            case 0: lines.Insert(at, pick()); break;
            case 1: lines.Delete(at); break;
            case 2: lines.InsertLines(at, {pick(), pick()}); break;
            default: lines.Put(at, pick() + pick()); break;
        }
        hl->ScanRanges();
        if (step % checkEvery != 0) continue;
        auto fresh = make();
        TSynEditStringList copy(lines.GetText());
        fresh->SetCurrentLines(&copy);
        fresh->ScanRanges();
        const std::string edited = DumpHighlighter(*hl);
        const std::string scanned = DumpHighlighter(*fresh);
        if (edited != scanned)
            return hl->ClassName() + " step " + std::to_string(step) + ":\n" + edited + "---\nfresh scan:\n" + scanned;
    }
    return "";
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

// A highlighter over its own lines with the ranges scanned.
template <class T>
struct Scanned {
    std::unique_ptr<T> Hl = CreateHighlighter<T>();
    TSynEditStringList Lines;
    explicit Scanned(const std::string& text, TSynLineBreakStyle style = TSynLineBreakStyle::LF) {
        Lines.SetTextLineBreakStyle(style);
        Lines.SetText(text);
        Hl->SetCurrentLines(&Lines);
        Hl->ScanRanges();
    }
    // "kind:text" of every token of a line, joined by " "; the tokens must tile the line.
    std::string Tokens(int line) {
        std::string errors;
        std::string out = JoinedTokens(*Hl, line, " ", true, &errors);
        EXPECT_EQ(errors, "");
        return out;
    }
    const TSynCommonFoldRange* Range(int line) {
        return static_cast<const TSynCommonFoldRange*>(Hl->CurrentRanges()->Range(line));
    }
    unsigned RangeKind(int line) { return unsigned(Range(line)->RangeType); }
    int EndLevel(int line) { return Hl->FoldBlockEndLevel(line); }
    // Last line of the line's first fold; -1 when the line opens none.
    int FoldEnd(int line, int index = 0) { return Hl->FoldEndLine(line, index); }
    int FoldCount(int line) { return Hl->FoldOpenCount(line); }
    std::unique_ptr<TLazSynFoldNodeInfoList> Nodes(int line) { return Hl->FoldNodeInfo(line); }
    // Types of the line's fold nodes that open a fold ("open:type" / "close:type"), in order.
    std::string NodeTypes(int line) {
        std::string out;
        // Named: a member of a temporary would be gone before the loop runs.
        auto nodes = Hl->FoldNodeInfo(line);
        for (const auto& n : nodes->Nodes()) {
            out += out.empty() ? "" : " ";
            out += (n.FoldAction & sfaOpen) ? "open:" : "close:";
            out += std::to_string(n.FoldType);
            if (n.FoldAction & sfaOneLineOpen) out += "(1)";
        }
        return out;
    }
    // Replaces line Index and rescans; the number of lines scanned.
    int Edit(int index, const std::string& line) {
        Lines.Put(index, line);
        return Hl->ScanRanges();
    }
};

// A highlighter over a text, with its tokens and folds as short texts.
template <class T>
struct TScannedText {
    TSynEditStringList Lines;
    std::unique_ptr<T> Hl;

    explicit TScannedText(const std::string& text) : Lines(text, TSynLineBreakStyle::LF), Hl(CreateHighlighter<T>()) {
        Hl->SetCurrentLines(&Lines);
        Hl->ScanRanges();
    }

    // "kind:text" of each token but spaces, joined by blanks.
    std::string Tokens(int line) { return JoinedTokens(*Hl, line, " "); }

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

// Binary bytes, NULs inside lines, invalid UTF-8, random markup noise, empty texts.
inline std::vector<std::string> BadInputs(std::string alphabet) {
    using namespace std::string_literals;  // the literal with NULs keeps its length
    alphabet += '\0';
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    std::mt19937 rng(11);
    std::string noise;
    for (int i = 0; i < 6000; ++i) noise += alphabet[rng() % alphabet.size()];
    // One line of a megabyte: elements opened and never closed, and end tags that match none.
    std::string big;
    while (big.size() < (1u << 20)) big += "<a x='1'></b>{/* -1 &amp; */}";
    return {binary,
            big + "\n</a>\n",
            "<a\0b>\0&\0;{\n}\0</a>"s,
            "\xC3\x28 <\xA0\xA1> \xE2\x82 &\xF0\x28\x8C\xBC; \xFF\xFE\n\xC3",
            noise,
            "",
            "\n\n\n",
            "<",
            "<!--",
            "/*"};
}

// The bytes of a fixture file; a missing file fails the test.
inline std::string ReadFixture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The lines of a fixture file.
inline std::vector<std::string> ReadFixtureLines(const std::string& path) {
    std::istringstream in(ReadFixture(path));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace orvik::hltest

// A highlighter over its own lines with the ranges scanned, and the bad inputs every highlighter
// must get through (for the markup and style-sheet highlighter tests).
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvik::hltest {

template <class T>
struct Scanned {
    std::unique_ptr<T> Hl = CreateHighlighter<T>();
    TSynEditStringList Lines;
    explicit Scanned(const std::string& text) {
        Lines.SetText(text);
        Hl->SetCurrentLines(&Lines);
        Hl->ScanRanges();
    }
    // "kind:text" of every token of a line, joined by " ".
    std::string Tokens(int line) {
        std::string out, errors;
        for (auto& t : LineTokens(*Hl, line, &errors))
            out += (out.empty() ? "" : " ") + std::to_string(t.Kind) + ":" + t.Text;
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
    // Types of the line's fold nodes that open a fold ("open:type" / "close:type"), in order.
    std::string NodeTypes(int line) {
        std::string out;
        for (const auto& n : Hl->FoldNodeInfo(line)->Nodes()) {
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

// Binary bytes, NULs inside lines, invalid UTF-8, random markup noise, empty texts.
inline std::vector<std::string> BadInputs(std::string alphabet) {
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
            std::string("<a\0b>\0&\0;{\n}\0</a>", 19),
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

}  // namespace orvik::hltest

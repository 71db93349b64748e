// Fold nodes (one per block opened or closed on a line), their lists with filters, and the fold
// configuration entries of a highlighter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orvik {

// Fold actions of a node (bit set).
using TSynFoldActions = std::uint32_t;
inline constexpr TSynFoldActions sfaOpen = 1u << 0;          // a block opens here
inline constexpr TSynFoldActions sfaClose = 1u << 1;         // a block closes here
inline constexpr TSynFoldActions sfaOpenFold = 1u << 2;      // opens a fold (may be one-line)
inline constexpr TSynFoldActions sfaCloseFold = 1u << 3;     // closes a fold
inline constexpr TSynFoldActions sfaFold = 1u << 4;          // foldable
inline constexpr TSynFoldActions sfaFoldFold = 1u << 5;      // can be collapsed by folding
inline constexpr TSynFoldActions sfaFoldHide = 1u << 6;      // can be collapsed by hiding
inline constexpr TSynFoldActions sfaMultiLine = 1u << 7;
inline constexpr TSynFoldActions sfaSingleLine = 1u << 8;
inline constexpr TSynFoldActions sfaOneLineOpen = 1u << 9;
inline constexpr TSynFoldActions sfaOneLineClose = 1u << 10;
inline constexpr TSynFoldActions sfaLastLineClose = 1u << 11;
inline constexpr TSynFoldActions sfaInvalid = 1u << 12;      // no such node

struct TSynFoldNodeInfo {
    int LineIndex = -1;
    int NodeIndex = -1;        // index in the line's list
    int FoldLvlStart = 0;      // fold level before the node
    int FoldLvlEnd = 0;
    int NestLvlStart = 0;
    int NestLvlEnd = 0;
    TSynFoldActions FoldAction = 0;
    int FoldType = 0;
    int FoldGroup = 0;
    bool Has(TSynFoldActions a) const { return (FoldAction & a) == a; }
};

// The nodes of one line, in the order they were recorded.
class TLazSynFoldNodeInfoList {
public:
    TLazSynFoldNodeInfoList() = default;
    virtual ~TLazSynFoldNodeInfoList() = default;

    int LineIndex = -1;
    void Clear() { FNodes.clear(); }
    // Appends and returns the node (its NodeIndex set).
    TSynFoldNodeInfo& Add(const TSynFoldNodeInfo& node);
    int Count() const { return int(FNodes.size()); }
    TSynFoldNodeInfo& Item(int index) { return FNodes.at(std::size_t(index)); }
    const TSynFoldNodeInfo& Item(int index) const { return FNodes.at(std::size_t(index)); }
    std::vector<TSynFoldNodeInfo>& Nodes() { return FNodes; }
    const std::vector<TSynFoldNodeInfo>& Nodes() const { return FNodes; }

    // A node matches when it has every action of ActionFilter and, for a group above 0, that group.
    virtual bool Match(const TSynFoldNodeInfo& node, TSynFoldActions actionFilter, int group = 0) const;
    int CountEx(TSynFoldActions actionFilter, int group = 0) const;
    // The Index-th matching node; a node with sfaInvalid when there is none.
    TSynFoldNodeInfo NodeInfoEx(int index, TSynFoldActions actionFilter, int group = 0) const;

private:
    std::vector<TSynFoldNodeInfo> FNodes;
};

enum TSynCustomFoldConfigMode { fmFold = 1, fmHide = 2 };
using TSynCustomFoldConfigModes = std::uint32_t;

// One fold configuration entry (per fold type).
class TSynCustomFoldConfig {
public:
    TSynCustomFoldConfig(TSynCustomFoldConfigModes supported = fmFold, bool enabled = false);
    virtual ~TSynCustomFoldConfig() = default;

    bool Enabled = false;
    TSynCustomFoldConfigModes SupportedModes = fmFold;
    TSynCustomFoldConfigModes Modes = fmFold;
    // sfaFold plus sfaFoldFold and/or sfaFoldHide by Modes; 0 when disabled.
    TSynFoldActions FoldActions() const;
    void SetModes(TSynCustomFoldConfigModes modes) { Modes = modes & SupportedModes; }
};

}  // namespace orvik

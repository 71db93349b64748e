// The state a highlighter keeps at a line's end: its range type and its fold stack. Ranges are
// interned per highlighter (TSynRangePool): equal ranges are one object with a small id, so a
// range list compares identities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace orvik {

// One open fold block. A block that does not raise the level still nests (and can be closed).
struct TSynFoldBlock {
    int BlockType = 0;
    bool IncreaseLevel = true;
    bool operator==(const TSynFoldBlock&) const = default;
};

class TSynCustomHighlighterRange {
public:
    TSynCustomHighlighterRange() = default;
    virtual ~TSynCustomHighlighterRange() = default;

    virtual std::unique_ptr<TSynCustomHighlighterRange> Clone() const;
    // 0 when equal; ranges of different classes are never equal.
    virtual int Compare(const TSynCustomHighlighterRange& other) const;
    virtual void Assign(const TSynCustomHighlighterRange& src);
    virtual void Clear();
    virtual std::size_t Hash() const;

    // The highlighter's own range type (the common fold base keeps RangeKind here).
    std::uintptr_t RangeType = 0;
    // Open blocks, innermost last.
    std::vector<TSynFoldBlock> FoldStack;
    // Blocks of the stack that raised the fold level.
    int CodeFoldStackSize = 0;
    // The lowest levels reached within the line.
    int MinimumCodeFoldBlockLevel = 0;
    int MinimumNestFoldBlockLevel = 0;

    int NestFoldStackSize() const { return int(FoldStack.size()); }
    // Innermost block type; Root when nothing is open.
    int TopBlockType(int root = -1) const { return FoldStack.empty() ? root : FoldStack.back().BlockType; }
    void PushBlock(int blockType, bool increaseLevel);
    // Removes the innermost block (nothing when none is open); true when one was removed.
    bool PopBlock(bool decreaseLevel);

    // The id this range has in its pool; -1 for a range that is not interned.
    int Id() const { return FId; }

private:
    friend class TSynRangePool;
    int FId = -1;
};

// Interned ranges of one highlighter instance.
class TSynRangePool {
public:
    TSynRangePool();
    ~TSynRangePool();
    TSynRangePool(const TSynRangePool&) = delete;
    TSynRangePool& operator=(const TSynRangePool&) = delete;

    // The pooled range equal to Range (a copy is added when there is none).
    const TSynCustomHighlighterRange* Intern(const TSynCustomHighlighterRange& range);
    const TSynCustomHighlighterRange* ById(int id) const;
    int Count() const { return int(FById.size()); }

private:
    struct THash {
        std::size_t operator()(const TSynCustomHighlighterRange* r) const { return r->Hash(); }
    };
    struct TEqual {
        bool operator()(const TSynCustomHighlighterRange* a, const TSynCustomHighlighterRange* b) const {
            return a->Compare(*b) == 0;
        }
    };
    std::unordered_set<const TSynCustomHighlighterRange*, THash, TEqual> FSet;
    std::vector<std::unique_ptr<TSynCustomHighlighterRange>> FById;
    const TSynCustomHighlighterRange* FLast = nullptr;  // the last answer of Intern
};

}  // namespace orvik

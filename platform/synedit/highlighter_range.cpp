/*
 * Tracks the fold and range state reached at a line's end and turns equal states into one shared
 * object. PushBlock and PopBlock change the state; Intern then looks it up and returns the pooled
 * equal or stores a Clone. Compare and Hash must cover the same fields, because the pool's set
 * relies on both. A pooled range must not change afterwards, since its place in the set depends on
 * its content.
 */
#include "platform/synedit/highlighter_range.h"

#include <typeinfo>

namespace orvik {

// A derived class needs its own override: this one builds the base class, which Compare and Hash
// tell apart by typeid. The copy's FId stays -1, as Assign does not copy it.
std::unique_ptr<TSynCustomHighlighterRange> TSynCustomHighlighterRange::Clone() const {
    auto r = std::make_unique<TSynCustomHighlighterRange>();
    r->Assign(*this);
    return r;
}

[[gnu::hot]] int TSynCustomHighlighterRange::Compare(const TSynCustomHighlighterRange& other) const {
    if (this == &other) return 0;
    // An override can call this method first: a result of 0 means both objects have the same
    // dynamic type, so other can be downcast.
    if (typeid(*this) != typeid(other)) return typeid(*this).before(typeid(other)) ? -1 : 1;
    if (RangeType != other.RangeType) return RangeType < other.RangeType ? -1 : 1;
    if (CodeFoldStackSize != other.CodeFoldStackSize) return CodeFoldStackSize < other.CodeFoldStackSize ? -1 : 1;
    if (MinimumCodeFoldBlockLevel != other.MinimumCodeFoldBlockLevel)
        return MinimumCodeFoldBlockLevel < other.MinimumCodeFoldBlockLevel ? -1 : 1;
    if (MinimumNestFoldBlockLevel != other.MinimumNestFoldBlockLevel)
        return MinimumNestFoldBlockLevel < other.MinimumNestFoldBlockLevel ? -1 : 1;
    if (FoldStack.size() != other.FoldStack.size()) return FoldStack.size() < other.FoldStack.size() ? -1 : 1;
    for (std::size_t i = 0; i < FoldStack.size(); ++i) {
        const auto& a = FoldStack[i];
        const auto& b = other.FoldStack[i];
        if (a.BlockType != b.BlockType) return a.BlockType < b.BlockType ? -1 : 1;
        if (a.IncreaseLevel != b.IncreaseLevel) return a.IncreaseLevel ? 1 : -1;
    }
    return 0;
}

[[gnu::hot]] void TSynCustomHighlighterRange::Assign(const TSynCustomHighlighterRange& src) {
    if (this == &src) return;
    RangeType = src.RangeType;
    FoldStack = src.FoldStack;
    CodeFoldStackSize = src.CodeFoldStackSize;
    MinimumCodeFoldBlockLevel = src.MinimumCodeFoldBlockLevel;
    MinimumNestFoldBlockLevel = src.MinimumNestFoldBlockLevel;
}

void TSynCustomHighlighterRange::Clear() {
    RangeType = 0;
    FoldStack.clear();
    CodeFoldStackSize = 0;
    MinimumCodeFoldBlockLevel = 0;
    MinimumNestFoldBlockLevel = 0;
}

static inline std::size_t Mix(std::size_t h, std::size_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

[[gnu::hot]] std::size_t TSynCustomHighlighterRange::Hash() const {
    // The type's identity, not a hash of its name: this runs for every line a scan stores.
    std::size_t h = reinterpret_cast<std::size_t>(&typeid(*this));
    h = Mix(h, RangeType);
    h = Mix(h, std::size_t(CodeFoldStackSize));
    h = Mix(h, std::size_t(MinimumCodeFoldBlockLevel));
    h = Mix(h, std::size_t(MinimumNestFoldBlockLevel));
    // Doubling leaves the lowest bit for the flag: type 3 gives 7 when it raises the level and 6
    // when it does not. Mix depends on the order, so the nesting order counts too.
    for (const auto& b : FoldStack) h = Mix(h, std::size_t(b.BlockType) * 2 + (b.IncreaseLevel ? 1 : 0));
    return h;
}

[[gnu::hot]] void TSynCustomHighlighterRange::PushBlock(int blockType, bool increaseLevel) {
    FoldStack.push_back({blockType, increaseLevel});
    if (increaseLevel) ++CodeFoldStackSize;
}

[[gnu::hot]] bool TSynCustomHighlighterRange::PopBlock(bool decreaseLevel) {
    if (FoldStack.empty()) return false;
    bool raised = FoldStack.back().IncreaseLevel;
    FoldStack.pop_back();
    // The level follows the block: only a block that raised it lowers it again.
    if (raised && CodeFoldStackSize > 0) --CodeFoldStackSize;
    // The minimums only move down here, so they must hold the current sizes when a line starts.
    // With level 2 and minimum 2, a pop gives 1 and 1; a raising push after it restores level 2,
    // but the minimum stays 1.
    if (CodeFoldStackSize < MinimumCodeFoldBlockLevel) MinimumCodeFoldBlockLevel = CodeFoldStackSize;
    if (NestFoldStackSize() < MinimumNestFoldBlockLevel) MinimumNestFoldBlockLevel = NestFoldStackSize();
    return true;
}

// TSynRangePool -----------------------------------------------------------------------------

TSynRangePool::TSynRangePool() = default;
TSynRangePool::~TSynRangePool() = default;

[[gnu::hot]] const TSynCustomHighlighterRange* TSynRangePool::Intern(const TSynCustomHighlighterRange& range) {
    // Lines in a row mostly end in the same range: one comparison before hashing it.
    if (FLast && FLast->Compare(range) == 0) return FLast;
    auto it = FSet.find(&range);
    if (it != FSet.end()) return FLast = *it;
    auto copy = range.Clone();
    // The id is the index the copy is about to get in FById. Nothing is removed from there, so
    // ById can index directly.
    copy->FId = int(FById.size());
    // Stays valid as FById grows, because only the unique_ptrs move, not the ranges.
    const TSynCustomHighlighterRange* p = copy.get();
    FById.push_back(std::move(copy));
    FSet.insert(p);
    return FLast = p;
}

const TSynCustomHighlighterRange* TSynRangePool::ById(int id) const {
    if (id < 0 || id >= Count()) return nullptr;
    return FById[std::size_t(id)].get();
}

}  // namespace orvik

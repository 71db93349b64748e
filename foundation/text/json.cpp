/*
 * Holds a JSON document as a tree of reference-counted nodes, parses and writes it, and offers it
 * through interface wrappers. TJsonFastReader tries a text first and the library's parser takes
 * over if it gives up; both send the same events to TJsonTreeBuilder, which takes nodes from
 * shared aligned blocks. A wrapper refers to a node instead of copying it, so edits through it
 * show in the tree and in other wrappers of that node. Values handed in as wrappers go through
 * Clone first, which keeps a node from ending up inside itself. Reference counts are atomic; node
 * contents are not locked.
 */
#include "foundation/text/json.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <limits>

#include <nlohmann/json.hpp>

#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"

namespace orvik {

// ---------------------------------------------------------------------------------------------
// The tree

TJsonValue::TJsonValue(TJsonKind kind) noexcept : FKind(uint8_t(kind)), FInt(0) {
    // The payload members share storage, so just the one that the kind names may be alive.
    // Strings, arrays and objects need their constructor run in place; for the other kinds the
    // zeroed FInt is enough.
    switch (kind) {
        case jkString: new (&FStr) std::string(); break;
        case jkArray: new (&FItems) TItems(); break;
        case jkObject: new (&FMembers) TMembers(); break;
        default: break;
    }
}

TJsonValue::~TJsonValue() { DestroyPayload(); }

// Runs the destructor of the member that FKind names, since the language does not do that for
// shared storage. Leaving FKind at jkNull means that a second call, such as the one from the
// node's destructor, finds nothing to destroy.
void TJsonValue::DestroyPayload() noexcept {
    switch (FKind) {
        case jkString: FStr.~basic_string(); break;
        case jkArray: FItems.~TItems(); break;
        case jkObject: FMembers.~TMembers(); break;
        default: break;
    }
    FKind = jkNull;
}

const std::string& TJsonValue::StringValue() const noexcept {
    static const std::string empty;
    // Other kinds give one shared empty string, so a reference can be returned without the caller
    // testing the kind. For a string node the reference is good until the node is changed or
    // freed.
    return FKind == jkString ? FStr : empty;
}

IPtr<TJsonValue> TJsonValue::NewNull() { return IPtr<TJsonValue>(new TJsonValue(jkNull)); }

IPtr<TJsonValue> TJsonValue::NewBoolean(bool value) {
    auto* v = new TJsonValue(jkBoolean);
    v->FBool = value;
    return IPtr<TJsonValue>(v);
}

IPtr<TJsonValue> TJsonValue::NewInteger(int64_t value) {
    auto* v = new TJsonValue(jkNumber);
    v->FInt = value;
    return IPtr<TJsonValue>(v);
}

IPtr<TJsonValue> TJsonValue::NewFloat(double value) {
    auto* v = new TJsonValue(jkNumber);
    // FIsFloat tells whether FFloat or FInt holds the number, so it has to be set together with
    // the value; otherwise the bits of one would be read as the other.
    v->FIsFloat = true;
    v->FFloat = value;
    return IPtr<TJsonValue>(v);
}

IPtr<TJsonValue> TJsonValue::NewString(std::string value) {
    auto* v = new TJsonValue(jkString);
    // Assigning works because the constructor has already built an empty string for jkString; a
    // node of another kind would have no string to assign to.
    v->FStr = std::move(value);
    return IPtr<TJsonValue>(v);
}

IPtr<TJsonValue> TJsonValue::NewArray() { return IPtr<TJsonValue>(new TJsonValue(jkArray)); }
IPtr<TJsonValue> TJsonValue::NewObject() { return IPtr<TJsonValue>(new TJsonValue(jkObject)); }

// ---- node blocks ----------------------------------------------------------------------------
// A block is aligned to its size, so a node finds its block's head from its own address. The head
// counts the nodes alive in the block plus one while a parse still takes nodes from it.

namespace {

// Must be a power of two, because Free finds the head by clearing the low bits of a node's
// address. With 16384 the mask drops 14 bits, so a node at 0x14A30 leads to the head at 0x14000.
constexpr size_t kNodeBlockBytes = 16384;

struct TNodeBlockHead {
    // Starts at 1 for the parse that fills the block, so freeing nodes midway cannot bring the
    // count to zero while more are still to be placed.
    std::atomic<int32_t> Refs{1};
};
// Offset of the first node: the head's size rounded up to the largest standard alignment. With a
// head of 4 bytes and an alignment of 16, (4 + 15) & ~15 gives 16.
constexpr size_t kNodeBlockFirst = (sizeof(TNodeBlockHead) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

// Blocks and pooled nodes alive in the whole process, reported by JsonNodeBlockCounts. No decision
// here depends on them, so relaxed ordering is enough.
std::atomic<int64_t> gNodeBlocks{0};
std::atomic<int64_t> gPooledNodes{0};

// Gives back one share of the block and frees it with the last one. The acquire-release order
// makes sure that what other threads did to their nodes is finished before the memory is returned;
// std::free matches the std::aligned_alloc in NextBlock.
void ReleaseNodeBlock(TNodeBlockHead* head) noexcept {
    if (head->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        head->~TNodeBlockHead();
        std::free(head);
        gNodeBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
}

}  // namespace

// The blocks one parse takes its nodes from, in order.
class TJsonNodeBlocks {
public:
    TJsonNodeBlocks() = default;
    // A copy would give back the same share of FHead a second time.
    TJsonNodeBlocks(const TJsonNodeBlocks&) = delete;
    TJsonNodeBlocks& operator=(const TJsonNodeBlocks&) = delete;
    // Gives back the parse's own share. A block that still has living nodes is freed later by the
    // last of them; one without any goes at once.
    ~TJsonNodeBlocks() {
        if (FHead) ReleaseNodeBlock(FHead);
    }

    // Places a node behind the previous one in the current block and takes a share of the block
    // for it, which Free returns. A single surviving node therefore keeps its whole block of 16384
    // bytes in memory.
    IPtr<TJsonValue> New(TJsonKind kind) {
        // Covers the first call, when there is no block yet, and a rest too small for a whole
        // node, which stays unused.
        if (!FHead || FUsed + sizeof(TJsonValue) > kNodeBlockBytes) NextBlock();
        void* at = reinterpret_cast<char*>(FHead) + FUsed;
        FUsed += sizeof(TJsonValue);
        // Relaxed is enough for taking a share: the parse's own share already keeps the count
        // above zero.
        FHead->Refs.fetch_add(1, std::memory_order_relaxed);
        gPooledNodes.fetch_add(1, std::memory_order_relaxed);
        auto* node = new (at) TJsonValue(kind);
        // Without this mark Free would pass the address to delete, although it lies inside a
        // block.
        node->FPooled = true;
        return IPtr<TJsonValue>(node);
    }

private:
    TNodeBlockHead* FHead = nullptr;
    size_t FUsed = 0;

    void NextBlock() {
        // std::aligned_alloc wants a size that is a multiple of the alignment, and here the two
        // are equal. The new block is obtained before the old one is released, so a failure leaves
        // FHead and FUsed as they were.
        void* memory = std::aligned_alloc(kNodeBlockBytes, kNodeBlockBytes);
        if (!memory) throw std::bad_alloc();
        if (FHead) ReleaseNodeBlock(FHead);
        FHead = new (memory) TNodeBlockHead();
        FUsed = kNodeBlockFirst;
        gNodeBlocks.fetch_add(1, std::memory_order_relaxed);
    }
};

// New advances FUsed by this size, so once the first node is aligned the following ones are too.
static_assert(sizeof(TJsonValue) % alignof(TJsonValue) == 0);

void TJsonValue::Free(TJsonValue* node) noexcept {
    if (!node->FPooled) {
        delete node;
        return;
    }
    auto* head = reinterpret_cast<TNodeBlockHead*>(reinterpret_cast<uintptr_t>(node) & ~uintptr_t(kNodeBlockBytes - 1));
    // The destructor has to run before the share is given back, because ReleaseNodeBlock may free
    // the memory the node lies in.
    node->~TJsonValue();
    gPooledNodes.fetch_sub(1, std::memory_order_relaxed);
    ReleaseNodeBlock(head);
}

TJsonNodeBlockCounts JsonNodeBlockCounts() {
    // These are two separate loads, so while other threads parse or free, the numbers need not
    // belong to the same moment.
    return {gNodeBlocks.load(std::memory_order_relaxed), gPooledNodes.load(std::memory_order_relaxed)};
}

int TJsonValue::Release() noexcept {
    int n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // The caller that takes the count to 0 frees the subtree. The node is gone after that, and the
    // return is still valid because n is a local.
    if (n == 0) FreeTree(this);
    return n;
}

// Frees a subtree without recursion, so that a deep document cannot overflow the stack.
void TJsonValue::FreeTree(TJsonValue* root) noexcept {
    // A node enters this list once its count has reached 0, so nothing else refers to it and its
    // children can be taken apart.
    std::vector<TJsonValue*> pending{root};
    while (!pending.empty()) {
        TJsonValue* node = pending.back();
        pending.pop_back();
        auto drop = [&](IPtr<TJsonValue>& child) {
            // Detaching empties the parent's slot, so the parent's destructor does not release the
            // child again. A child with other owners just loses one reference and keeps its own
            // subtree. The pointer is used without a test, so a container must not hold a null
            // child.
            TJsonValue* c = child.detach();
            if (c->FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.push_back(c);
        };
        if (node->FKind == jkArray)
            for (auto& child : node->FItems) drop(child);
        else if (node->FKind == jkObject)
            for (auto& member : node->FMembers) drop(member.Value);
        Free(node);
    }
}

int64_t TJsonValue::NumberAsInteger() const noexcept {
    if (!FIsFloat) return FInt;
    double r = std::nearbyint(FFloat);  // round half to even in the default rounding mode
    if (std::isnan(r)) return 0;
    // Converting a double outside the int64_t range is undefined, hence the limits. The constant
    // becomes 2^63 as a double, one more than the largest int64_t, so equality must be caught too.
    // Within the range 2.5 gives 2 and 3.5 gives 4.
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

// Gives text for people and callers, not JSON: a boolean reads "True" or "False". Null, arrays and
// objects answer false and leave text as it was, so the wrapper methods pass in an empty string.
bool TJsonValue::TryGetText(std::string& text) const {
    switch (FKind) {
        case jkString: text = FStr; return true;
        case jkBoolean: text = FBool ? "True" : "False"; return true;
        case jkNumber: text = FIsFloat ? JsonFloatText(FFloat) : std::to_string(FInt); return true;
        default: return false;
    }
}

// Changes the node in place, so parents and wrappers that refer to it see the new value. The old
// payload has to be destroyed before its storage is written over, or a string or a list of
// children would leak.
void TJsonValue::AssignBoolean(bool value) {
    DestroyPayload();
    FKind = jkBoolean;
    FIsFloat = false;
    FBool = value;
}

void TJsonValue::AssignInteger(int64_t value) {
    DestroyPayload();
    FKind = jkNumber;
    FIsFloat = false;
    FInt = value;
}

void TJsonValue::AssignFloat(double value) {
    DestroyPayload();
    FKind = jkNumber;
    FIsFloat = true;
    FFloat = value;
}

void TJsonValue::AssignString(std::string value) {
    // The flag belongs to numbers and is cleared in case the node held a float.
    FIsFloat = false;
    if (FKind == jkString) {
        FStr = std::move(value);
        return;
    }
    DestroyPayload();
    new (&FStr) std::string(std::move(value));
    // The kind changes after the string has been built, so FKind does not name a member that is
    // not there yet.
    FKind = jkString;
}

// Uses FItems without looking at the kind, so the node must be an array. The value must not be
// null, since FreeTree and FormatTo use children without a test.
void TJsonValue::Append(IPtr<TJsonValue> value) { FItems.push_back(std::move(value)); }

// The index may run from 0 to the current size, where the size itself means appending; nothing is
// checked here.
void TJsonValue::Insert(int index, IPtr<TJsonValue> value) {
    FItems.insert(FItems.begin() + index, std::move(value));
}

// For an object the member keeps its name and place. The index is not checked; the wrappers test
// it or extend the array before they call.
void TJsonValue::Replace(int index, IPtr<TJsonValue> value) {
    if (FKind == jkObject)
        FMembers[size_t(index)].Value = std::move(value);
    else
        FItems[size_t(index)] = std::move(value);
}

// Later children move down by one, so a caller that removes several has to work from the back, as
// DeleteRange does.
void TJsonValue::Remove(int index) {
    if (FKind == jkObject)
        FMembers.erase(FMembers.begin() + index);
    else
        FItems.erase(FItems.begin() + index);
}

void TJsonValue::Clear() {
    if (FKind == jkArray) FItems.clear();
    if (FKind == jkObject) FMembers.clear();
}

// Searches from the end, so of several members with the same name the last one wins: in
// {"a":1,"a":2} the result for "a" is 1, the second member. Names are compared byte by byte, case
// included, and the time grows with the number of members.
int TJsonValue::IndexOf(std::string_view name) const noexcept {
    if (FKind != jkObject) return -1;
    for (size_t i = FMembers.size(); i-- > 0;)
        if (FMembers[i].Name == name) return int(i);
    return -1;
}

// The pointer is borrowed and holds no reference, so it may go stale when the member is replaced
// or removed. Code that keeps the node takes a reference through ItemRef instead.
TJsonValue* TJsonValue::Find(std::string_view name) const noexcept {
    int i = IndexOf(name);
    return i < 0 ? nullptr : FMembers[size_t(i)].Value.get();
}

// Appends without searching, so a name can occur twice afterwards; Set is the method that
// replaces.
void TJsonValue::Add(std::string name, IPtr<TJsonValue> value) {
    FMembers.push_back({std::move(name), std::move(value)});
}

void TJsonValue::Set(std::string_view name, IPtr<TJsonValue> value) {
    // A known name keeps its position and just gets the new value, which preserves the order in
    // the written text; a new name goes to the end.
    int i = IndexOf(name);
    if (i >= 0)
        FMembers[size_t(i)].Value = std::move(value);
    else
        Add(std::string(name), std::move(value));
}

// Takes out a single member. If the name occurred twice, Find sees the earlier one afterwards.
bool TJsonValue::Delete(std::string_view name) {
    int i = IndexOf(name);
    if (i < 0) return false;
    Remove(i);
    return true;
}

IPtr<TJsonValue> TJsonValue::Clone() const {
    auto copyScalar = [](const TJsonValue* src) {
        auto* v = new TJsonValue(src->Kind());
        v->FIsFloat = src->FIsFloat;
        std::memcpy(static_cast<void*>(&v->FInt), static_cast<const void*>(&src->FInt), sizeof v->FInt);
        if (src->FKind == jkString) v->FStr = src->FStr;
        return IPtr<TJsonValue>(v);
    };
    // Copy level by level with an explicit stack: deep documents must not overflow the stack.
    IPtr<TJsonValue> root = copyScalar(this);
    // Pairs of a source container and the node made for it. Plain pointers are enough, because the
    // source is not changed here and root owns the new nodes directly or through its descendants.
    std::vector<std::pair<const TJsonValue*, TJsonValue*>> pending{{this, root.get()}};
    while (!pending.empty()) {
        auto [src, dst] = pending.back();
        pending.pop_back();
        auto copyChild = [&](const TJsonValue* child) {
            IPtr<TJsonValue> c = copyScalar(child);
            if (child->Count() > 0) pending.emplace_back(child, c.get());
            return c;
        };
        if (src->FKind == jkArray) {
            dst->FItems.reserve(src->FItems.size());
            for (const auto& child : src->FItems) dst->FItems.push_back(copyChild(child.get()));
        } else if (src->FKind == jkObject) {
            dst->FMembers.reserve(src->FMembers.size());
            for (const auto& m : src->FMembers) dst->FMembers.push_back({m.Name, copyChild(m.Value.get())});
        }
    }
    return root;
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string JsonEscapeString(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            // JSON allows this character unescaped as well; because it is escaped here,
            // AppendEscaped has to stop at it too.
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    // Raw control characters would make the text unreadable for any strict parser.
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

namespace {

void AppendEscaped(std::string& out, std::string_view s) {
    // Fast path: copy runs that need no escape in one go.
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // This test has to name the same characters that JsonEscapeString escapes; one left out
        // would reach the output raw. Bytes from 0x80 up belong to UTF-8 sequences and are copied
        // unchanged.
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        out.append(s.data() + start, i - start);
        out += JsonEscapeString(s.substr(i, 1));
        // The next run starts behind the escaped byte. For a"b the run "a" is copied, then the
        // escaped quote, and the rest "b" follows after the loop.
        start = i + 1;
    }
    out.append(s.data() + start, s.size() - start);
}

}  // namespace

std::string JsonFloatText(double value) {
    // These words reach callers through TryGetText; AppendScalar writes null for such values and
    // does not come here with them.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // Without a precision std::to_chars gives the shortest text that reads back as the same
    // double, whatever the locale, and 64 bytes are ample for that. 1e30 gives "1e+30" and stays
    // so, while 3 gives "3" and becomes "3.0" below.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, res.ptr);
    // A float must read back as a float, not as an integer.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

namespace {

void AppendScalar(std::string& out, const TJsonValue& v) {
    switch (v.Kind()) {
        case jkString:
            out += '"';
            AppendEscaped(out, v.StringValue());
            out += '"';
            break;
        case jkNumber:
            if (v.IsFloat()) {
                // JSON has no text for these; null keeps the output readable.
                if (!std::isfinite(v.FloatValue()))
                    out += "null";
                else
                    out += JsonFloatText(v.FloatValue());
            } else {
                // The longest int64_t, -9223372036854775808, has 20 characters.
                char buf[24];
                auto res = std::to_chars(buf, buf + sizeof buf, v.IntegerValue());
                out.append(buf, res.ptr);
            }
            break;
        case jkBoolean: out += v.BooleanValue() ? "true" : "false"; break;
        default: out += "null"; break;
    }
}

// The width counts characters, not levels: with tabs, an indentSize of 2 puts two tabs per level.
void AppendIndent(std::string& out, int width, bool tabs) {
    if (width > 0) out.append(size_t(width), tabs ? '\t' : ' ');
}

}  // namespace

// Appends to out without clearing it. The walk uses its own stack, so a deep tree costs heap
// memory instead of call stack. Levels are indent widths: a container at width 4 with indentSize 2
// puts its children at 6. The tree must not change meanwhile, since the frames hold plain
// pointers.
void TJsonValue::FormatTo(std::string& out, TJsonFormatOptions options, int indentSize) const {
    const bool tabs = options & jfoTabIndent;
    const bool quoteNames = !(options & jfoNoQuotedNames);
    const char* const lineBreak = "\n";

    // An explicit stack of open containers: (node, next child, level of the node).
    struct Frame {
        const TJsonValue* node;
        size_t next;
        int level;
    };
    std::vector<Frame> stack;

    // Writes the opening of a value at Level; containers with children are pushed.
    auto open = [&](const TJsonValue* v, int level) {
        if (v->FKind == jkObject) {
            // Empty containers are completed here and not pushed, so a frame on the stack has at
            // least one child. The closing code relies on that when it writes a line break before
            // the bracket.
            if (v->FMembers.empty()) {
                out += "{}";
                return;
            }
            out += (options & jfoSingleLineObject) ? "{ " : "{";
            if (!(options & jfoSingleLineObject)) out += lineBreak;
            stack.push_back({v, 0, level});
        } else if (v->FKind == jkArray) {
            out += '[';
            if (v->FItems.empty()) {
                // An empty array still spans two lines unless jfoSingleLineArray is set, whereas
                // an empty object is "{}" in both layouts.
                if (!(options & jfoSingleLineArray)) {
                    out += lineBreak;
                    AppendIndent(out, level, tabs);
                }
                out += ']';
                return;
            }
            if (!(options & jfoSingleLineArray)) out += lineBreak;
            stack.push_back({v, 0, level});
        } else {
            AppendScalar(out, *v);
        }
    };

    open(this, 0);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const TJsonValue* node = f.node;
        const int level = f.level;
        const int inner = level + indentSize;
        const size_t count = size_t(node->Count());
        const size_t i = f.next;
        if (node->FKind == jkObject) {
            const bool single = options & jfoSingleLineObject;
            // A frame is visited once more after its last child, and that visit writes the closing
            // bracket.
            if (i == count) {
                if (single) {
                    out += " }";
                } else {
                    out += lineBreak;
                    AppendIndent(out, level, tabs);
                    out += '}';
                }
                stack.pop_back();
                continue;
            }
            if (i > 0) {
                out += ',';
                out += single ? " " : lineBreak;
            }
            if (!single) AppendIndent(out, inner, tabs);
            if (quoteNames) out += '"';
            // Names are escaped even when jfoNoQuotedNames leaves out the quotes around them; such
            // output is no longer strict JSON.
            AppendEscaped(out, node->FMembers[i].Name);
            if (quoteNames) out += '"';
            out += " : ";
        } else if (options & jfoSingleLineArray) {
            if (i == count) {
                out += ']';
                stack.pop_back();
                continue;
            }
            if (i > 0) out += ", ";
        } else {
            // Each element is followed by a comma unless it is the last, then by a line break.
            if (i > 0) {
                // For [1,2] the first visit writes "1", the second a comma and a break before "2",
                // and the third a break alone before the closing bracket.
                if (i < count) out += ',';
                out += lineBreak;
            }
            if (i == count) {
                AppendIndent(out, level, tabs);
                out += ']';
                stack.pop_back();
                continue;
            }
            AppendIndent(out, inner, tabs);
        }
        f.next = i + 1;  // before open(): it may grow the stack and move f
        open(node->Item(int(i)), inner);
    }
}

std::string TJsonValue::Format(TJsonFormatOptions options, int indentSize) const {
    std::string out;
    FormatTo(out, options, indentSize);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Parsing

// Builds our tree from the parser's events. Nesting is counted so that a hostile text cannot build a
// tree deeper than kJsonMaxDepth.
class TJsonTreeBuilder {
public:
    // Set by the value that arrives while no container is open. After a failure it may hold an
    // unfinished tree, so look at the parser's answer before taking it.
    IPtr<TJsonValue> FRoot;
    std::string FError;

    bool null() { return Put(Node(jkNull)); }
    bool boolean(bool value) { return Put(Boolean(value)); }
    bool number_integer(int64_t value) { return Put(Integer(value)); }
    bool number_unsigned(uint64_t value) {
        // A node stores signed integers, so larger values become floats and may lose low digits:
        // 18446744073709551615 turns into about 1.8446744073709552e19.
        if (value <= uint64_t(std::numeric_limits<int64_t>::max())) return Put(Integer(int64_t(value)));
        return Put(Float(double(value)));
    }
    bool number_float(double value, const std::string&) { return Put(Float(value)); }
    bool string(std::string& value) { return Put(String(std::move(value))); }
    // Part of the event interface the library expects. JSON text has no binary values, and false
    // would stop the parse.
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(std::size_t) { return Open(Node(jkObject)); }
    bool key(std::string& name) {
        // The name waits here until its value arrives and Put moves it to FKeys. Emptying the fast
        // reader's buffer does no harm, as ReadString clears it before filling it again.
        FKey = std::move(name);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(Node(jkArray)); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        FError = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        if (!FError.empty() && FError[0] == '[') {
            auto close = FError.find("] ");
            if (close != std::string::npos) FError.erase(0, close + 2);
        }
        return false;
    }

private:
    // Nodes hold shares of their blocks themselves, so a finished tree may outlive this builder.
    TJsonNodeBlocks FBlocks;

    IPtr<TJsonValue> Node(TJsonKind kind) { return FBlocks.New(kind); }
    IPtr<TJsonValue> Boolean(bool value) {
        IPtr<TJsonValue> v = Node(jkBoolean);
        v->FBool = value;
        return v;
    }
    IPtr<TJsonValue> Integer(int64_t value) {
        IPtr<TJsonValue> v = Node(jkNumber);
        v->FInt = value;
        return v;
    }
    IPtr<TJsonValue> Float(double value) {
        IPtr<TJsonValue> v = Node(jkNumber);
        v->FIsFloat = true;
        v->FFloat = value;
        return v;
    }
    IPtr<TJsonValue> String(std::string&& value) {
        IPtr<TJsonValue> v = Node(jkString);
        v->FStr = std::move(value);
        return v;
    }

    // Values of the open containers wait here and move into an exactly sized vector at the close, so
    // that no container grows by reallocation.
    struct TOpen {
        // Borrowed: while the container is open, FRoot or its slot in FValues owns it.
        TJsonValue* Node;
        // The two sizes at the time of opening. Entries from there on belong to this container or
        // to containers still open inside it.
        size_t FirstValue;
        size_t FirstKey;
    };
    std::vector<TOpen> FStack;
    std::vector<IPtr<TJsonValue>> FValues;
    std::vector<std::string> FKeys;
    std::string FKey;

    bool Put(IPtr<TJsonValue> value) {
        if (FStack.empty()) {
            FRoot = std::move(value);
            return true;
        }
        // The key is pushed in step with the value, so the keys from FirstKey on and the values
        // from FirstValue on match one to one.
        if (FStack.back().Node->FKind == jkObject) FKeys.push_back(std::move(FKey));
        FValues.push_back(std::move(value));
        return true;
    }
    bool Open(IPtr<TJsonValue> value) {
        // Counts open containers, so kJsonMaxDepth of them may nest and one more is refused. If
        // the fast reader is stopped here, the library's parser runs into the same limit, and its
        // builder supplies the message.
        if (int(FStack.size()) >= kJsonMaxDepth) {
            FError = "parse error: nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels";
            return false;
        }
        TJsonValue* raw = value.get();
        Put(std::move(value));
        // The sizes are taken after Put, because the container's own slot belongs to its parent.
        // In {"a":[1,2]} the object has FirstValue 0, the array takes slot 0 and has FirstValue 1,
        // and its numbers take slots 1 and 2.
        FStack.push_back({raw, FValues.size(), FKeys.size()});
        return true;
    }
    bool Close() {
        // A copy, since the entry is removed from the stack on the next line.
        const TOpen open = FStack.back();
        FStack.pop_back();
        // Containers closed earlier have already removed their own entries, so this is the number
        // of direct children.
        const size_t n = FValues.size() - open.FirstValue;
        if (open.Node->FKind == jkObject) {
            open.Node->FMembers.reserve(n);
            for (size_t i = 0; i < n; ++i)
                open.Node->FMembers.push_back(
                    {std::move(FKeys[open.FirstKey + i]), std::move(FValues[open.FirstValue + i])});
            FKeys.resize(open.FirstKey);
        } else {
            open.Node->FItems.reserve(n);
            for (size_t i = 0; i < n; ++i) open.Node->FItems.push_back(std::move(FValues[open.FirstValue + i]));
        }
        // Drops the emptied slots. What remains belongs to the outer containers, including the
        // slot of the container just closed.
        FValues.resize(open.FirstValue);
        return true;
    }
};

namespace {

// A reader for well-formed documents (the parser tool sends megabytes of them): it gives the builder
// the events the library's parser gives and answers false at anything it does not take plainly (an
// error, a byte-order mark, a number out of range); the library's parser then reads the text again
// and names the error.
class TJsonFastReader {
public:
    // Keeps pointers into the text and a reference to the builder, so both must outlive the
    // reader. After a false answer the builder may hold half a tree and is not to be used for
    // another parse.
    TJsonFastReader(std::string_view text, TJsonTreeBuilder& builder)
        : p(text.data()), e(text.data() + text.size()), b(builder) {}

    bool Read() {
        if (e - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) return false;
        // Matches brackets without recursion, at one byte per level; the depth limit in the
        // builder also bounds this list.
        std::vector<char> open;  // '{' or '[' per open container
        for (;;) {
            // a value
            SkipBlanks();
            if (p == e) return false;
            switch (*p) {
                case '{':
                    ++p;
                    // The number of members is not known yet, and size_t(-1) is how the library's
                    // own parser says so.
                    if (!b.start_object(size_t(-1))) return false;
                    SkipBlanks();
                    if (p < e && *p == '}') {
                        ++p;
                        b.end_object();
                        // Leaving the switch means that a value is complete and the code below
                        // looks at what follows. A container with content uses continue instead
                        // and goes straight to its first value.
                        break;
                    }
                    open.push_back('{');
                    if (!ReadKey()) return false;
                    continue;
                case '[':
                    ++p;
                    if (!b.start_array(size_t(-1))) return false;
                    SkipBlanks();
                    if (p < e && *p == ']') {
                        ++p;
                        b.end_array();
                        break;
                    }
                    open.push_back('[');
                    continue;
                case '"':
                    ++p;
                    if (!ReadString()) return false;
                    b.string(FText);
                    break;
                case 't':
                    if (!Word("true")) return false;
                    b.boolean(true);
                    break;
                case 'f':
                    if (!Word("false")) return false;
                    b.boolean(false);
                    break;
                case 'n':
                    if (!Word("null")) return false;
                    b.null();
                    break;
                default:
                    // Whatever starts none of the other values has to be a number, and ReadNumber
                    // refuses the rest.
                    if (!ReadNumber()) return false;
            }
            // what follows a value: closings, then a separator or the end
            for (;;) {
                SkipBlanks();
                // Nothing but blanks may follow the outermost value, so "{} {}" is refused here.
                if (open.empty()) return p == e;
                if (p == e) return false;
                const char c = *p++;
                if (c == ',') {
                    // After a comma an object needs a key and an array needs a value. A trailing
                    // comma as in [1,] or {"a":1,} therefore fails, because a closing bracket can
                    // start neither.
                    if (open.back() == '{' && !ReadKey()) return false;
                    break;
                }
                if (c == '}' && open.back() == '{') b.end_object();
                else if (c == ']' && open.back() == '[') b.end_array();
                else return false;
                // The closed container is itself a complete value, so the loop looks at what
                // follows it: both closing brackets of [[1]] are taken here.
                open.pop_back();
            }
        }
    }

private:
    const char* p;
    const char* const e;
    TJsonTreeBuilder& b;
    // One buffer for names and strings; the builder moves its content out.
    std::string FText;

    void SkipBlanks() {
        while (p < e && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    }
    // Compares just the word's own length. What comes after it is judged by the loop in Read, so
    // "truex" fails at the x.
    bool Word(std::string_view word) {
        if (size_t(e - p) < word.size() || std::string_view(p, word.size()) != word) return false;
        p += word.size();
        return true;
    }
    // Reads a name with its colon and stops before the member's value. The key event is sent once
    // the colon has been seen.
    bool ReadKey() {
        SkipBlanks();
        if (p == e || *p != '"') return false;
        ++p;
        if (!ReadString()) return false;
        SkipBlanks();
        if (p == e || *p != ':') return false;
        ++p;
        b.key(FText);
        return true;
    }
    bool ReadHex4(uint32_t& code) {
        if (e - p < 4) return false;
        // For an unsigned number from_chars takes no sign, and the test of the end pointer demands
        // that all four characters were hex digits: "00g1" stops at the g and fails.
        auto r = std::from_chars(p, p + 4, code, 16);
        if (r.ec != std::errc() || r.ptr != p + 4) return false;
        p += 4;
        return true;
    }
    // One well-formed UTF-8 sequence (no overlong form, no surrogate, nothing past U+10FFFF).
    bool CopyUtf8Sequence() {
        const auto u = [this](ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
        const unsigned char c = u(0);
        int n;
        // Some first bytes narrow the range of the second: E0 needs at least A0 and F0 at least
        // 90, or a shorter form would exist; ED ends at 9F, before the surrogates, and F4 at 8F,
        // at U+10FFFF. E2 82 AC is a plain case with n = 3.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) n = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else return false;
        // The length has to be tested first; after that the second byte may be read, as n is at
        // least 2.
        if (e - p < n || u(1) < lo || u(1) > hi) return false;
        for (int i = 2; i < n; ++i)
            if (u(i) < 0x80 || u(i) > 0xBF) return false;
        FText.append(p, size_t(n));
        p += n;
        return true;
    }
    // The string after its opening quote, into FText; p after the closing quote.
    bool ReadString() {
        FText.clear();
        for (;;) {
            // Plain ASCII is collected as a run and copied in one go. The run ends at a quote, a
            // backslash, a control character or a byte from 0x80 up, and the code below handles
            // that byte.
            const char* run = p;
            while (p < e) {
                const unsigned char c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p;
            }
            FText.append(run, size_t(p - run));
            if (p == e) return false;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"') {
                ++p;
                return true;
            }
            // JSON wants control characters inside strings to be escaped, so a raw line break ends
            // the attempt.
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!CopyUtf8Sequence()) return false;
                continue;
            }
            // an escape
            if (e - p < 2) return false;
            const char k = p[1];
            p += 2;
            switch (k) {
                case '"': FText += '"'; break;
                case '\\': FText += '\\'; break;
                case '/': FText += '/'; break;
                case 'b': FText += '\b'; break;
                case 'f': FText += '\f'; break;
                case 'n': FText += '\n'; break;
                case 'r': FText += '\r'; break;
                case 't': FText += '\t'; break;
                case 'u': {
                    uint32_t code;
                    if (!ReadHex4(code)) return false;
                    // A low surrogate without a high one before it stands for no character.
                    if (code >= 0xDC00 && code <= 0xDFFF) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        uint32_t low;
                        if (e - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
                        p += 2;
                        if (!ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUTF8(FText, code);
                    break;
                }
                default: return false;
            }
        }
    }
    bool ReadNumber() {
        const char* start = p;
        const bool negative = *p == '-';
        if (negative) ++p;
        const auto digit = [this] { return p < e && *p >= '0' && *p <= '9'; };
        if (!digit()) return false;
        // A leading zero stands alone: in 012 the number ends after the 0, and the loop in Read
        // refuses the 1.
        if (*p == '0') ++p;
        else
            while (digit()) ++p;
        bool isFloat = false;
        if (p < e && *p == '.') {
            ++p;
            if (!digit()) return false;
            while (digit()) ++p;
            isFloat = true;
        }
        if (p < e && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < e && (*p == '+' || *p == '-')) ++p;
            if (!digit()) return false;
            while (digit()) ++p;
            isFloat = true;
        }
        // The way a number is written decides its type: 1 is an integer, 1.0 and 1e0 are floats. A
        // value that a double cannot hold, such as 1e400, answers false and leaves the text to the
        // library's parser.
        if (isFloat) {
            double d;
            auto r = std::from_chars(start, p, d);
            if (r.ec != std::errc() || r.ptr != p) return false;
            static const std::string kNoToken;
            b.number_float(d, kNoToken);
        } else if (negative) {
            int64_t i;
            auto r = std::from_chars(start, p, i);
            if (r.ec != std::errc() || r.ptr != p) return false;
            b.number_integer(i);
        } else {
            // Numbers without a minus are read unsigned, so that values between the int64_t and
            // uint64_t limits still reach number_unsigned, which makes floats of them.
            uint64_t u;
            auto r = std::from_chars(start, p, u);
            if (r.ec != std::errc() || r.ptr != p) return false;
            b.number_unsigned(u);
        }
        return true;
    }
};

}  // namespace

bool JsonParseDocument(std::string_view text, IPtr<TJsonValue>& value, std::string* error) {
    value = nullptr;
    {
        // The inner scope frees the unfinished tree of a failed attempt before the second parse
        // begins, which starts with a builder of its own so that the events of the two runs do not
        // mix.
        TJsonTreeBuilder fast;
        if (TJsonFastReader(text, fast).Read() && fast.FRoot) {
            value = std::move(fast.FRoot);
            return true;
        }
    }
    // No JSON text holds a NUL byte, and the fallback reader would take one for the end.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        // The position is counted from 1, so a NUL at the very start is reported as byte 1.
        if (error) *error = "parse error at byte " + std::to_string(nul + 1) + ": NUL byte";
        return false;
    }
    TJsonTreeBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception& e) {
        // An exception raised while the tree is built, std::bad_alloc from NextBlock for one,
        // becomes an error text here instead of leaving the function.
        builder.FError = e.what();
        ok = false;
    }
    if (!ok || !builder.FRoot) {
        // Error may be null and is left untouched on success. The general message covers a parse
        // that stopped without giving a reason.
        if (error) *error = builder.FError.empty() ? std::string("parse error: no JSON value") : builder.FError;
        return false;
    }
    value = std::move(builder.FRoot);
    return true;
}

namespace {

void ReportParseError(const std::string& message) { ShowErrorBox("json_Parse\n" + message); }

}  // namespace

bool JsonParseValue(std::string_view text, IPtr<TJsonValue>& value, bool reportError) {
    value = nullptr;
    // Only a text whose first byte is [ or { is parsed. Anything else, including the empty text,
    // 12 and true, becomes a string node with that same text. Blanks are not skipped, so " {}" is
    // a string as well.
    if (text.empty() || (text[0] != '[' && text[0] != '{')) {
        value = TJsonValue::NewString(std::string(text));
        return true;
    }
    std::string error;
    if (JsonParseDocument(text, value, &error)) return true;
    if (reportError) ReportParseError(error);
    return false;
}

bool JsonParseData(std::string_view text, IPtr<IJSONData>& data, bool reportError) {
    data = nullptr;
    IPtr<TJsonValue> value;
    if (!JsonParseValue(text, value, reportError)) return false;
    data = JsonDataOf(value);
    return true;
}

bool JsonParseArray(std::string_view text, IPtr<IJsonArray>& arr, bool reportError) {
    arr = nullptr;
    IPtr<TJsonValue> value;
    if (!JsonParseValue(text, value, reportError)) return false;
    // A value of another kind gives a null array and the answer false, and no message appears even
    // with reportError, since the text itself was readable.
    arr = JsonArrayOf(value);
    return bool(arr);
}

bool JsonParseObject(std::string_view text, IPtr<IJsonObject>& obj, bool reportError) {
    obj = nullptr;
    IPtr<TJsonValue> value;
    if (!JsonParseValue(text, value, reportError)) return false;
    // As in JsonParseArray, a kind that does not fit is a silent false.
    obj = JsonObjectOf(value);
    return bool(obj);
}

// The answer is false just for a text that begins with [ or { and does not parse; ordinary words
// count as strings and give true.
bool IsJsonText(std::string_view text, bool reportError) {
    IPtr<TJsonValue> value;
    return JsonParseValue(text, value, reportError);
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

std::string_view TrimPart(std::string_view s) {
    // Bytes 1 to 32 count as blank, so "a / b" names the same path as "a/b". A member whose name
    // begins or ends with a blank cannot be reached by path.
    auto blank = [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// Walks all steps but the last and returns the object that holds, or would hold, the member called
// name. "a/b/c" goes through a and b and sets name to "c". Null means that a step is missing or is
// no object. An empty path gives the object itself with an empty name. The result is borrowed from
// the tree.
TJsonValue* JsonFindPathParent(TJsonValue* object, std::string_view path, std::string& name) {
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            name = std::string(TrimPart(path.substr(start)));
            return object && object->Kind() == jkObject ? object : nullptr;
        }
        if (!object || object->Kind() != jkObject) {
            // The loop continues with null instead of returning, so that name still receives the
            // last step.
            object = nullptr;
        } else {
            TJsonValue* member = object->Find(TrimPart(path.substr(start, slash - start)));
            object = member && member->Kind() == jkObject ? member : nullptr;
        }
        start = slash + 1;
    }
}

TJsonValue* JsonFindPath(TJsonValue* object, std::string_view path) {
    std::string name;
    TJsonValue* parent = JsonFindPathParent(object, path, name);
    return parent ? parent->Find(name) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Wrappers

namespace {

[[noreturn]] void ListError(int index) {
    throw EJsonError("List index (" + std::to_string(index) + ") out of bounds");
}

const char* KindName(TJsonKind kind) {
    switch (kind) {
        case jkNumber: return "number";
        case jkString: return "string";
        case jkBoolean: return "boolean";
        case jkNull: return "null";
        case jkArray: return "array";
        case jkObject: return "object";
        default: return "nothing";
    }
}

// Being marked as not returning lets the As methods end with this call and no return value.
[[noreturn]] void ConvertError(const TJsonValue& v, const char* to) {
    if (v.Kind() == jkString)
        throw EJsonError("\"" + v.StringValue() + "\" is not a valid " + to + " value");
    throw EJsonError(std::string("Cannot convert ") + KindName(v.Kind()) + " to " + to);
}

// A copy of a value taken from another wrapper, or a fallback when none is given.
IPtr<TJsonValue> CopyOf(const IPtr<IJSONData>& data) {
    // What a missing value turns into depends on the parameter's type: null here, an empty object
    // or an empty array in the two versions below.
    return data ? data->GetJsonData()->Clone() : TJsonValue::NewNull();
}
IPtr<TJsonValue> CopyOf(const IPtr<IJsonObject>& obj) {
    return obj ? obj->GetJsonObject()->Clone() : TJsonValue::NewObject();
}
IPtr<TJsonValue> CopyOf(const IPtr<IJsonArray>& arr) {
    return arr ? arr->GetJsonArray()->Clone() : TJsonValue::NewArray();
}

// Meant for booleans and numbers; the callers test for these kinds first.
bool ReadBooleanOf(const TJsonValue& v) {
    return v.Kind() == jkBoolean ? v.BooleanValue() : v.NumberAsFloat() != 0;
}

// The whole text has to be a number: "+5" gives 5 after the plus, which from_chars does not take,
// is removed, while "5 " and "" fail.
bool ParseInteger(std::string_view s, int64_t& result) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), result);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

bool ParseFloat(std::string_view s, double& result) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), result);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Wraps a node of whatever kind. AsInteger, AsBoolean, AsString and AsFloat convert and throw
// EJsonError when they cannot; AsObject and AsArray give null. The Get methods fall back to 0,
// false, an empty text or null, and the Try methods report whether the kind fitted. FValue is not
// null, since JsonDataOf makes no wrapper without a node.
class TIJsonData final : public TInterfacedObject, public IJSONData {
public:
    explicit TIJsonData(IPtr<TJsonValue> value) : FValue(std::move(value)) {}

    TJsonValue* GetJsonData() override { return FValue.get(); }
    bool IsObject() override { return FValue->Kind() == jkObject; }
    bool IsArray() override { return FValue->Kind() == jkArray; }
    bool IsString() override { return FValue->Kind() == jkString; }
    bool IsInteger() override { return FValue->IsInteger(); }
    bool IsBoolean() override { return FValue->Kind() == jkBoolean; }
    bool IsFloat() override { return FValue->IsFloat(); }
    bool IsNull() override { return FValue->Kind() == jkNull; }

    int64_t AsInteger() override {
        const TJsonValue& v = *FValue;
        switch (v.Kind()) {
            case jkNumber: return v.NumberAsInteger();
            case jkBoolean: return v.BooleanValue() ? 1 : 0;
            case jkNull: return 0;
            // A string has to hold a whole integer: "12" gives 12 and "2.5" throws, although a
            // float node of 2.5 is rounded to 2.
            case jkString: {
                int64_t i;
                if (ParseInteger(v.StringValue(), i)) return i;
                break;
            }
            default: break;
        }
        ConvertError(v, "integer");
    }
    bool AsBoolean() override {
        const TJsonValue& v = *FValue;
        switch (v.Kind()) {
            case jkNumber:
            case jkBoolean: return ReadBooleanOf(v);
            case jkNull: return false;
            case jkString: {
                // The two words are tried first, whatever their case; other texts are read as a
                // number, so "0" is false and "1" is true.
                if (EqualsNoCase(v.StringValue(), "true")) return true;
                if (EqualsNoCase(v.StringValue(), "false")) return false;
                double f;
                if (ParseFloat(v.StringValue(), f)) return f != 0;
                break;
            }
            default: break;
        }
        ConvertError(v, "boolean");
    }
    std::string AsString() override {
        std::string s;
        if (!FValue->TryGetText(s)) ConvertError(*FValue, "string");
        return s;
    }
    double AsFloat() override {
        const TJsonValue& v = *FValue;
        switch (v.Kind()) {
            case jkNumber: return v.NumberAsFloat();
            case jkBoolean: return v.BooleanValue() ? 1 : 0;
            case jkNull: return 0;
            case jkString: {
                double f;
                if (ParseFloat(v.StringValue(), f)) return f;
                break;
            }
            default: break;
        }
        ConvertError(v, "float");
    }
    IPtr<IJsonObject> AsObject() override { return JsonObjectOf(FValue); }
    IPtr<IJsonArray> AsArray() override { return JsonArrayOf(FValue); }
    int64_t GetInteger() override {
        // Needs no start value, because TryGetInteger stores a number on each of its branches.
        int64_t i;
        TryGetInteger(i);
        return i;
    }
    bool GetBoolean() override {
        bool b;
        TryGetBoolean(b);
        return b;
    }
    std::string GetString() override {
        std::string s;
        FValue->TryGetText(s);
        return s;
    }
    IPtr<IJsonObject> GetObject() override { return JsonObjectOf(FValue); }
    IPtr<IJsonArray> GetArray() override { return JsonArrayOf(FValue); }
    std::string GetText(int& kind) override {
        kind = FValue->Kind();
        return GetString();
    }
    bool TryGetString(std::string& s) override {
        s.clear();
        return FValue->TryGetText(s);
    }
    bool TryGetInteger(int64_t& i) override {
        const TJsonValue& v = *FValue;
        if (v.Kind() == jkNumber)
            i = v.NumberAsInteger();
        else if (v.Kind() == jkBoolean)
            i = v.BooleanValue() ? 1 : 0;
        else
            i = 0;
        // The answer and the stored number are separate: a float stores its rounded value and a
        // boolean 0 or 1, while the answer follows IsInteger.
        return v.IsInteger();
    }
    bool TryGetBoolean(bool& b) override {
        const TJsonValue& v = *FValue;
        // A number sets b as well, though the answer is true for a boolean alone; GetBoolean makes
        // use of this.
        b = (v.Kind() == jkNumber || v.Kind() == jkBoolean) && ReadBooleanOf(v);
        return v.Kind() == jkBoolean;
    }
    bool TryGetObject(IPtr<IJsonObject>& obj) override {
        obj = JsonObjectOf(FValue);
        return bool(obj);
    }
    bool TryGetArray(IPtr<IJsonArray>& arr) override {
        arr = JsonArrayOf(FValue);
        return bool(arr);
    }
    bool TryGetMember(std::string_view name, IPtr<IJSONData>& data) override {
        data = nullptr;
        if (FValue->Kind() != jkObject) return false;
        int i = FValue->IndexOf(name);
        if (i < 0) return false;
        // The new wrapper refers to the member's own node, so changes made through data show in
        // this tree.
        data = JsonDataOf(FValue->ItemRef(i));
        return true;
    }
    bool HasMember(std::string_view name) override {
        return FValue->Kind() == jkObject && FValue->IndexOf(name) >= 0;
    }
    int GetKind() override { return FValue->Kind(); }
    IPtr<IJSONData> Clone() override { return JsonDataOf(FValue->Clone()); }
    std::string FormatJSON(TJsonFormatOptions options, int indentSize) override {
        return FValue->Format(options, indentSize);
    }

private:
    IPtr<TJsonValue> FValue;
};

// Wraps an object node. Methods with a path parameter step through nested objects, as in "a/b";
// those with a name look at direct members and take a slash literally. Getters for objects, arrays
// and data share the tree's nodes, while setters store new nodes or clones.
class TIJsonObject final : public TInterfacedObject, public IJsonObject {
public:
    explicit TIJsonObject(IPtr<TJsonValue> value) : FValue(std::move(value)) {}

    IPtr<IJSONData> GetItem(int index) override {
        CheckIndex(index);
        return JsonDataOf(FValue->ItemRef(index));
    }
    std::string GetName(int index) override {
        CheckIndex(index);
        return FValue->Name(index);
    }
    IPtr<IJsonArray> AddArray(std::string_view name) override {
        auto v = TJsonValue::NewArray();
        // Set replaces a member that already has this name. The tree and the returned wrapper
        // refer to the same node, so filling the wrapper fills the tree.
        FValue->Set(name, v);
        return JsonArrayOf(v);
    }
    IPtr<IJsonObject> AddObject(std::string_view name) override {
        auto v = TJsonValue::NewObject();
        FValue->Set(name, v);
        return JsonObjectOf(v);
    }
    void SetItem(int index, const IPtr<IJSONData>& value) override {
        CheckIndex(index);
        FValue->Replace(index, CopyOf(value));
    }

    IPtr<IJsonArray> GetArray(std::string_view path) override { return JsonArrayOf(RefAt(path)); }
    bool GetBoolean(std::string_view path) override {
        TJsonValue* v = At(path);
        return v && v->Kind() == jkBoolean && v->BooleanValue();
    }
    IPtr<IJSONData> GetData(std::string_view path) override {
        // A reference is taken instead of a bare pointer, so the returned wrapper stays usable
        // after the member has been removed from the tree.
        auto v = RefAt(path);
        return v ? JsonDataOf(v) : nullptr;
    }
    double GetFloat(std::string_view path) override { return ReadPathFloat(path, 0); }
    int64_t GetInteger(std::string_view path) override { return ReadPathInteger(path, 0); }
    IPtr<IJsonObject> GetObject(std::string_view path) override { return JsonObjectOf(RefAt(path)); }
    // Numbers and booleans come back as text too, unlike in ReadString, which accepts string
    // members alone.
    std::string GetString(std::string_view path) override { return ReadPathString(path, {}); }

    void SetArray(std::string_view path, const IPtr<IJsonArray>& value) override { SetPath(path, CopyOf(value)); }
    void SetBoolean(std::string_view path, bool value) override { SetPath(path, TJsonValue::NewBoolean(value)); }
    void SetData(std::string_view path, const IPtr<IJSONData>& value) override { SetPath(path, CopyOf(value)); }
    void SetFloat(std::string_view path, double value) override { SetPath(path, TJsonValue::NewFloat(value)); }
    void SetInteger(std::string_view path, int64_t value) override {
        SetPath(path, TJsonValue::NewInteger(value));
    }
    void SetObject(std::string_view path, const IPtr<IJsonObject>& value) override {
        SetPath(path, CopyOf(value));
    }
    void SetString(std::string_view path, std::string_view value) override {
        SetPath(path, TJsonValue::NewString(std::string(value)));
    }

    IPtr<IJSONData> GetMember(std::string_view name) override {
        int i = FValue->IndexOf(name);
        return i < 0 ? nullptr : JsonDataOf(FValue->ItemRef(i));
    }
    int64_t GetMemberInteger(std::string_view name) override { return ReadInteger(name, 0); }
    bool GetMemberBoolean(std::string_view name) override { return ReadBoolean(name, false); }
    double GetMemberFloat(std::string_view name) override { return ReadFloat(name, 0); }
    bool IsMemberNull(std::string_view name) override {
        TJsonValue* v = FValue->Find(name);
        return v && v->Kind() == jkNull;
    }
    IPtr<IJsonObject> GetMemberObject(std::string_view name) override { return JsonObjectOf(MemberRef(name)); }
    IPtr<IJsonArray> GetMemberArray(std::string_view name) override { return JsonArrayOf(MemberRef(name)); }
    std::string GetMemberText(std::string_view name) override {
        std::string s;
        if (TJsonValue* v = FValue->Find(name)) v->TryGetText(s);
        return s;
    }
    void SetMember(std::string_view name, const IPtr<IJSONData>& value) override { FValue->Set(name, CopyOf(value)); }
    void SetMemberInteger(std::string_view name, int64_t value) override {
        FValue->Set(name, TJsonValue::NewInteger(value));
    }
    void SetMemberBoolean(std::string_view name, bool value) override {
        FValue->Set(name, TJsonValue::NewBoolean(value));
    }
    void SetMemberFloat(std::string_view name, double value) override {
        FValue->Set(name, TJsonValue::NewFloat(value));
    }
    void SetMemberNull(std::string_view name, bool value) override {
        // There is no value to put in the place of null, so False is refused.
        if (!value) throw EJsonError("IsNull cannot be set to False");
        FValue->Set(name, TJsonValue::NewNull());
    }
    void SetMemberString(std::string_view name, std::string_view value) override {
        FValue->Set(name, TJsonValue::NewString(std::string(value)));
    }
    void SetMemberObject(std::string_view name, const IPtr<IJsonObject>& value) override {
        // A missing object is stored as null here, whereas SetObject and the array setters store
        // an empty container.
        FValue->Set(name, value ? value->GetJsonObject()->Clone() : TJsonValue::NewNull());
    }
    void SetMemberArray(std::string_view name, const IPtr<IJsonArray>& value) override {
        FValue->Set(name, CopyOf(value));
    }
    TJsonValue* GetJsonObject() override { return FValue.get(); }

    int64_t ReadInteger(std::string_view name, int64_t def) override {
        int64_t i;
        // A float member is accepted and rounded. A missing member or one of another kind gives
        // def, even if it is a string such as "5".
        return TryNumber(FValue->Find(name), i) ? i : def;
    }
    bool ReadBoolean(std::string_view name, bool def) override {
        TJsonValue* v = FValue->Find(name);
        return v && v->Kind() == jkBoolean ? v->BooleanValue() : def;
    }
    std::string ReadString(std::string_view name, std::string_view def) override {
        TJsonValue* v = FValue->Find(name);
        return v && v->Kind() == jkString ? v->StringValue() : std::string(def);
    }
    double ReadFloat(std::string_view name, double def) override {
        TJsonValue* v = FValue->Find(name);
        return v && v->Kind() == jkNumber ? v->NumberAsFloat() : def;
    }
    int64_t ReadPathInteger(std::string_view path, int64_t def) override {
        int64_t i;
        return TryNumber(At(path), i) ? i : def;
    }
    bool ReadPathBoolean(std::string_view path, bool def) override {
        TJsonValue* v = At(path);
        return v && v->Kind() == jkBoolean ? v->BooleanValue() : def;
    }
    std::string ReadPathString(std::string_view path, std::string_view def) override {
        std::string s;
        TJsonValue* v = At(path);
        // The default also stands in for null, arrays and objects, which have no text.
        if (v && v->TryGetText(s)) return s;
        return std::string(def);
    }
    double ReadPathFloat(std::string_view path, double def) override {
        TJsonValue* v = At(path);
        return v && v->Kind() == jkNumber ? v->NumberAsFloat() : def;
    }

    bool TryGetMember(std::string_view name, IPtr<IJSONData>& data) override {
        data = GetMember(name);
        return bool(data);
    }
    bool TryGetMemberInteger(std::string_view name, int64_t& i) override { return TryNumber(FValue->Find(name), i); }
    bool TryGetMemberBoolean(std::string_view name, bool& b) override { return TryBoolean(FValue->Find(name), b); }
    bool TryGetMemberFloat(std::string_view name, double& f) override { return TryFloat(FValue->Find(name), f); }
    bool TryGetMemberObject(std::string_view name, IPtr<IJsonObject>& obj) override {
        obj = GetMemberObject(name);
        return bool(obj);
    }
    bool TryGetMemberArray(std::string_view name, IPtr<IJsonArray>& arr) override {
        arr = GetMemberArray(name);
        return bool(arr);
    }
    bool TryGetMemberString(std::string_view name, std::string& s) override {
        s.clear();
        TJsonValue* v = FValue->Find(name);
        // A number is not turned into text here; TryGetPathString is the method that does so.
        if (!v || v->Kind() != jkString) return false;
        s = v->StringValue();
        return true;
    }
    int GetMemberKind(std::string_view name) override {
        TJsonValue* v = FValue->Find(name);
        return v ? v->Kind() : jkNone;
    }
    bool TryGetPathData(std::string_view path, IPtr<IJSONData>& data) override {
        data = GetData(path);
        return bool(data);
    }
    bool TryGetPathString(std::string_view path, std::string& s) override {
        s.clear();
        TJsonValue* v = At(path);
        return v && v->TryGetText(s);
    }
    bool TryGetPathInteger(std::string_view path, int64_t& i) override { return TryNumber(At(path), i); }
    bool TryGetPathBoolean(std::string_view path, bool& b) override { return TryBoolean(At(path), b); }
    bool TryGetPathFloat(std::string_view path, double& f) override { return TryFloat(At(path), f); }
    bool TryGetPathObject(std::string_view path, IPtr<IJsonObject>& obj) override {
        obj = GetObject(path);
        return bool(obj);
    }
    bool TryGetPathArray(std::string_view path, IPtr<IJsonArray>& arr) override {
        arr = GetArray(path);
        return bool(arr);
    }
    std::string GetMemberTextKind(std::string_view name, int& kind) override {
        std::string s;
        TJsonValue* v = FValue->Find(name);
        kind = v ? v->Kind() : jkNone;
        if (v) v->TryGetText(s);
        return s;
    }
    IPtr<IJsonObject> AddObjectText(std::string_view name, std::string_view text) override {
        // The text is parsed before the tree is touched, so one that does not fit leaves an
        // existing member as it was.
        IPtr<TJsonValue> v = ParseKind(text, jkObject);
        if (!v) return nullptr;
        FValue->Set(name, v);
        return JsonObjectOf(v);
    }
    IPtr<IJsonArray> AddArrayText(std::string_view name, std::string_view text) override {
        IPtr<TJsonValue> v = ParseKind(text, jkArray);
        if (!v) return nullptr;
        FValue->Set(name, v);
        return JsonArrayOf(v);
    }
    bool Delete(std::string_view name) override {
        FValue->Delete(name);
        // True comes back whether or not the member existed; Exists tells the two cases apart.
        return true;
    }
    void Clear() override { FValue->Clear(); }
    bool Exists(std::string_view name) override { return FValue->IndexOf(name) >= 0; }
    std::vector<std::string> GetNames() override {
        std::vector<std::string> names;
        names.reserve(size_t(FValue->Count()));
        for (int i = 0; i < FValue->Count(); ++i) names.push_back(FValue->Name(i));
        return names;
    }
    IPtr<IJsonObject> Clone() override { return JsonObjectOf(FValue->Clone()); }
    IPtr<IJSONData> AsData() override { return JsonDataOf(FValue); }
    int Count() override { return FValue->Count(); }
    std::string FormatJSON(TJsonFormatOptions options, int indentSize) override {
        return FValue->Format(options, indentSize);
    }

    // Parses Text for the *Text methods: a value of the wanted kind, a new empty one for an empty text,
    // nil otherwise.
    static IPtr<TJsonValue> ParseKind(std::string_view text, TJsonKind kind) {
        if (text.empty()) return kind == jkObject ? TJsonValue::NewObject() : TJsonValue::NewArray();
        IPtr<TJsonValue> v;
        // A text that starts with neither bracket parses as a string node and is turned away by
        // the kind test. Errors are not shown to the user, since the caller sees the null result.
        if (!JsonParseValue(text, v, false) || v->Kind() != kind) return nullptr;
        return v;
    }
    // The number is set to 0 before the tests, so callers that ignore the answer still get a
    // defined value. TIJsonArray uses these helpers too, and a null node is allowed.
    static bool TryNumber(TJsonValue* v, int64_t& i) {
        i = 0;
        if (!v || v->Kind() != jkNumber) return false;
        i = v->NumberAsInteger();
        return true;
    }
    static bool TryFloat(TJsonValue* v, double& f) {
        f = 0;
        if (!v || v->Kind() != jkNumber) return false;
        f = v->NumberAsFloat();
        return true;
    }
    static bool TryBoolean(TJsonValue* v, bool& b) {
        b = false;
        if (!v || v->Kind() != jkBoolean) return false;
        b = v->BooleanValue();
        return true;
    }

private:
    IPtr<TJsonValue> FValue;

    void CheckIndex(int index) const {
        if (index < 0 || index >= FValue->Count()) ListError(index);
    }
    TJsonValue* At(std::string_view path) const { return JsonFindPath(FValue.get(), path); }
    // Like At, but the result holds a reference and keeps the node alive. The pointer from At is
    // for use within a single call.
    IPtr<TJsonValue> RefAt(std::string_view path) const {
        std::string name;
        TJsonValue* parent = JsonFindPathParent(FValue.get(), path, name);
        if (!parent) return nullptr;
        int i = parent->IndexOf(name);
        return i < 0 ? nullptr : parent->ItemRef(i);
    }
    IPtr<TJsonValue> MemberRef(std::string_view name) const {
        int i = FValue->IndexOf(name);
        return i < 0 ? nullptr : FValue->ItemRef(i);
    }
    void SetPath(std::string_view path, IPtr<TJsonValue> value) {
        std::string name;
        // Objects missing on the way are not created: without a member "a", setting "a/b" changes
        // nothing and gives no error.
        if (TJsonValue* parent = JsonFindPathParent(FValue.get(), path, name)) parent->Set(name, std::move(value));
    }
};

// Wraps an array node. Reading outside the array gives 0, false, an empty text or null; the Set
// methods and Delete throw EJsonError there, and the Put methods extend the array instead.
class TIJsonArray final : public TInterfacedObject, public IJsonArray {
public:
    explicit TIJsonArray(IPtr<TJsonValue> value) : FValue(std::move(value)) {}

    IPtr<IJsonArray> GetArray(int index) override { return JsonArrayOf(Ref(index)); }
    bool GetBoolean(int index) override {
        TJsonValue* v = At(index);
        return v && v->Kind() == jkBoolean && v->BooleanValue();
    }
    double GetFloat(int index) override {
        double f;
        // The answer can be ignored, as TryFloat stores 0 when the index or the kind does not fit.
        TIJsonObject::TryFloat(At(index), f);
        return f;
    }
    int64_t GetInteger(int index) override {
        int64_t i;
        TIJsonObject::TryNumber(At(index), i);
        return i;
    }
    bool IsNull(int index) override {
        TJsonValue* v = At(index);
        return v && v->Kind() == jkNull;
    }
    IPtr<IJsonObject> GetObject(int index) override { return JsonObjectOf(Ref(index)); }
    std::string GetString(int index) override {
        TJsonValue* v = At(index);
        // Unlike GetString of the object wrapper, this gives no text for numbers and booleans.
        return v && v->Kind() == jkString ? v->StringValue() : std::string();
    }
    IPtr<IJSONData> GetItem(int index) override {
        auto v = Ref(index);
        return v ? JsonDataOf(v) : nullptr;
    }
    int GetKind(int index) override {
        TJsonValue* v = At(index);
        return v ? v->Kind() : jkNone;
    }

    void SetArray(int index, const IPtr<IJsonArray>& value) override { SetAt(index, CopyOf(value)); }
    void SetBoolean(int index, bool value) override { SetAt(index, TJsonValue::NewBoolean(value)); }
    void SetFloat(int index, double value) override { SetAt(index, TJsonValue::NewFloat(value)); }
    void SetInteger(int index, int64_t value) override { SetAt(index, TJsonValue::NewInteger(value)); }
    void SetItem(int index, const IPtr<IJSONData>& value) override { SetAt(index, CopyOf(value)); }
    void SetObject(int index, const IPtr<IJsonObject>& value) override { SetAt(index, CopyOf(value)); }
    void SetString(int index, std::string_view value) override {
        SetAt(index, TJsonValue::NewString(std::string(value)));
    }
    TJsonValue* GetJsonArray() override { return FValue.get(); }
    int Count() override { return FValue->Count(); }

    bool TryGetString(int index, std::string& s) override {
        s.clear();
        TJsonValue* v = At(index);
        if (!v || v->Kind() != jkString) return false;
        s = v->StringValue();
        return true;
    }
    bool TryGetInteger(int index, int64_t& i) override { return TIJsonObject::TryNumber(At(index), i); }
    bool TryGetBoolean(int index, bool& b) override { return TIJsonObject::TryBoolean(At(index), b); }
    bool TryGetObject(int index, IPtr<IJsonObject>& obj) override {
        obj = GetObject(index);
        return bool(obj);
    }
    bool TryGetArray(int index, IPtr<IJsonArray>& arr) override {
        arr = GetArray(index);
        return bool(arr);
    }
    bool TryGetItem(int index, IPtr<IJSONData>& data) override {
        data = GetItem(index);
        return bool(data);
    }

    IPtr<IJSONData> PutString(std::string_view value, int index) override {
        // The returned wrapper refers to the node that is now in the array, not to a copy.
        return JsonDataOf(Put(TJsonValue::NewString(std::string(value)), index));
    }
    IPtr<IJSONData> PutInteger(int64_t value, int index) override {
        return JsonDataOf(Put(TJsonValue::NewInteger(value), index));
    }
    IPtr<IJSONData> PutBoolean(bool value, int index) override {
        return JsonDataOf(Put(TJsonValue::NewBoolean(value), index));
    }
    IPtr<IJSONData> PutFloat(double value, int index) override {
        return JsonDataOf(Put(TJsonValue::NewFloat(value), index));
    }
    IPtr<IJSONData> PutNull(int index) override { return JsonDataOf(Put(TJsonValue::NewNull(), index)); }
    IPtr<IJSONData> PutItem(const IPtr<IJSONData>& value, int index) override {
        return JsonDataOf(Put(CopyOf(value), index));
    }
    IPtr<IJsonObject> PutObject(const IPtr<IJsonObject>& value, int index) override {
        return JsonObjectOf(Put(CopyOf(value), index));
    }
    IPtr<IJsonArray> PutArray(const IPtr<IJsonArray>& value, int index) override {
        return JsonArrayOf(Put(CopyOf(value), index));
    }
    IPtr<IJsonArray> PutArrayText(std::string_view text, int index) override {
        IPtr<TJsonValue> v = TIJsonObject::ParseKind(text, jkArray);
        // A text that is not an array adds nothing, and no nulls are filled in either.
        return v ? JsonArrayOf(Put(v, index)) : nullptr;
    }
    IPtr<IJsonObject> PutObjectText(std::string_view text, int index) override {
        IPtr<TJsonValue> v = TIJsonObject::ParseKind(text, jkObject);
        return v ? JsonObjectOf(Put(v, index)) : nullptr;
    }
    bool Delete(int index) override {
        CheckIndex(index);
        FValue->Remove(index);
        return true;
    }
    bool DeleteRange(int fromIndex, int toIndex) override {
        int from = std::max(fromIndex, 0);
        // Both ends are clamped to the array, and the loop runs from the back because a removal
        // shifts the later items. With 4 items DeleteRange(1, 99) removes 3, 2 and 1; a range that
        // is empty after clamping removes nothing.
        for (int i = std::min(toIndex, FValue->Count() - 1); i >= from; --i) FValue->Remove(i);
        return true;
    }
    void Clear() override { FValue->Clear(); }
    IPtr<IJsonArray> Clone() override { return JsonArrayOf(FValue->Clone()); }
    IPtr<IJSONData> AsData() override { return JsonDataOf(FValue); }
    std::string FormatJSON(TJsonFormatOptions options, int indentSize) override {
        return FValue->Format(options, indentSize);
    }

private:
    IPtr<TJsonValue> FValue;

    void CheckIndex(int index) const {
        if (index < 0 || index >= FValue->Count()) ListError(index);
    }
    TJsonValue* At(int index) const {
        return index >= 0 && index < FValue->Count() ? FValue->Item(index) : nullptr;
    }
    IPtr<TJsonValue> Ref(int index) const {
        return index >= 0 && index < FValue->Count() ? FValue->ItemRef(index) : nullptr;
    }
    void SetAt(int index, IPtr<TJsonValue> value) {
        CheckIndex(index);
        FValue->Replace(index, std::move(value));
    }
    // A negative index appends; otherwise the item at the index is replaced, with nulls filling a
    // gap before it. For [7] and index 3 the loop adds three nulls and the last one is replaced,
    // which gives [7, null, null, value].
    IPtr<TJsonValue> Put(IPtr<TJsonValue> value, int index) {
        if (index < 0) {
            // Passed without std::move, because the same reference is returned to the caller.
            FValue->Append(value);
            return value;
        }
        while (FValue->Count() <= index) FValue->Append(TJsonValue::NewNull());
        FValue->Replace(index, value);
        return value;
    }
};

}  // namespace

// A null node gives a null wrapper, which the callers pass on as "not found".
IPtr<IJSONData> JsonDataOf(const IPtr<TJsonValue>& value) {
    return value ? IPtr<IJSONData>(new TIJsonData(value)) : nullptr;
}

IPtr<IJsonObject> JsonObjectOf(const IPtr<TJsonValue>& value) {
    // The kind is tested once, here, so the wrapper's methods can use the node as an object
    // without asking again.
    return value && value->Kind() == jkObject ? IPtr<IJsonObject>(new TIJsonObject(value)) : nullptr;
}

IPtr<IJsonArray> JsonArrayOf(const IPtr<TJsonValue>& value) {
    return value && value->Kind() == jkArray ? IPtr<IJsonArray>(new TIJsonArray(value)) : nullptr;
}

IPtr<IJsonObject> NewJsonObject() { return JsonObjectOf(TJsonValue::NewObject()); }
IPtr<IJsonArray> NewJsonArray() { return JsonArrayOf(TJsonValue::NewArray()); }
IPtr<IJSONData> NewJsonNull() { return JsonDataOf(TJsonValue::NewNull()); }

bool JsonTextGetString(std::string_view text, std::string_view path, std::string& s) {
    s.clear();
    IPtr<IJsonObject> obj;
    // A text that does not begin with { ends here, since it yields no object to search. No error
    // box is shown.
    if (!JsonParseObject(text, obj, false)) return false;
    return obj->TryGetPathString(path, s);
}

bool JsonTextGetData(std::string_view text, std::string_view path, IPtr<IJSONData>& data) {
    data = nullptr;
    IPtr<IJsonObject> obj;
    if (!JsonParseObject(text, obj, false)) return false;
    // The wrapper in data keeps its node alive after obj is released at the end of this function.
    return obj->TryGetPathData(path, data);
}

}  // namespace orvik

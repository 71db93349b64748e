/*
 * Reads members of syntax-tree nodes so that a null node, a missing member or one of another kind
 * gives null, a default or an empty string, and lookups can be chained without checks. The typed
 * readers all go through JsChild, which makes the object test. Separately, TJsOffsetMap::Build
 * records the non-ASCII characters of a text, and ToByte searches those marks to turn unit offsets
 * into byte offsets.
 */
#include "parsers/jstree/js_nodes.h"

#include <algorithm>

#include "foundation/text/json.h"
#include "parsers/ipc/engine_text.h"

namespace orvik {

TJsonValue* JsChild(const TJsonValue* node, std::string_view key) {
    return node && node->Kind() == jkObject ? node->Find(key) : nullptr;
}

TJsonValue* JsObject(const TJsonValue* node, std::string_view key) {
    TJsonValue* c = JsChild(node, key);
    return c && c->Kind() == jkObject ? c : nullptr;
}

TJsonValue* JsArray(const TJsonValue* node, std::string_view key) {
    TJsonValue* c = JsChild(node, key);
    return c && c->Kind() == jkArray ? c : nullptr;
}

int JsKind(const TJsonValue* node) { return int(JsInt(node, "type", 0)); }

int64_t JsInt(const TJsonValue* node, std::string_view key, int64_t def) {
    TJsonValue* c = JsChild(node, key);
    return c && c->Kind() == jkNumber ? c->NumberAsInteger() : def;
}

bool JsBool(const TJsonValue* node, std::string_view key) {
    TJsonValue* c = JsChild(node, key);
    return c && c->Kind() == jkBoolean && c->BooleanValue();
}

const std::string& JsString(const TJsonValue* node, std::string_view key) {
    // Static because the result is a reference; a found string is the node's own and lives no
    // longer than it.
    static const std::string empty;
    TJsonValue* c = JsChild(node, key);
    return c && c->Kind() == jkString ? c->StringValue() : empty;
}

bool IsJsObject(const TJsonValue* node) { return node && node->Kind() == jkObject; }

bool JsStringLiteral(const TJsonValue* node, std::string& text) {
    text.clear();
    if (JsKind(node) != jnLiteral) return false;
    TJsonValue* v = JsChild(node, "value");
    if (!v || v->Kind() != jkString) return false;
    text = v->StringValue();
    return true;
}

void TJsOffsetMap::Build(std::string_view text) {
    FMarks.clear();
    int64_t unit = 0;
    for (size_t i = 0; i < text.size();) {
        // ASCII needs no mark: one unit is one byte, so ToByte bridges the gap between marks by
        // subtraction.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            ++unit;
            continue;
        }
        TEngineChar ch = EngineCharAt(text, i);
        FMarks.push_back({unit, int64_t(i), int32_t(ch.Units), int32_t(ch.Bytes)});
        unit += int64_t(ch.Units);
        i += ch.Bytes;
    }
}

int64_t TJsOffsetMap::ToByte(int64_t unit) const {
    // Far beyond any text: kept far beyond it, without overflowing the sums below.
    constexpr int64_t kFar = int64_t(1) << 60;
    unit = std::clamp<int64_t>(unit, -kFar, kFar);
    // Only ASCII precedes the first mark, so units equal bytes; this also keeps it - 1 below
    // valid.
    if (FMarks.empty() || unit <= FMarks.front().Unit) return unit;
    auto it = std::upper_bound(FMarks.begin(), FMarks.end(), unit,
                               [](int64_t u, const TMark& m) { return u < m.Unit; });
    const TMark& m = *(it - 1);
    if (unit < m.Unit + m.Units) return m.Byte;
    // With "a", a character of 2 units and 4 bytes, then "b", unit 3 gives 1 + 4 + (3 - 1 - 2) =
    // 5.
    return m.Byte + m.Bytes + (unit - m.Unit - m.Units);
}

}  // namespace orvik

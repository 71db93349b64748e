/*
 * Wraps a node of the program's JSON tree as a small value type, for building the arguments of
 * bridge calls and reading their answers. The constructors make a node for each C++ type, so
 * nested braces build a tree that Dump turns into text; Parse goes the other way. Reading by index
 * or name yields null for what is missing, while the As methods throw EDesignError on the wrong
 * kind. A wrapper may also hold no node, which KindOf reports as jkNone.
 */
#include "documents/design/design_json.h"

#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Recurses through arrays and objects, writing a comma before each entry but the first, so two
// items give [1,2] and an empty array []. A missing node is written as null, which keeps the text
// valid JSON.
void DumpTo(const TJsonValue* v, std::string& out) {
    if (!v) {
        out += "null";
        return;
    }
    switch (v->Kind()) {
        case jkBoolean: out += v->BooleanValue() ? "true" : "false"; break;
        case jkNumber: out += v->IsFloat() ? JsonFloatText(v->FloatValue()) : std::to_string(v->IntegerValue()); break;
        case jkString:
            out += '"';
            out += JsonEscapeString(v->StringValue());
            out += '"';
            break;
        case jkArray:
            out += '[';
            for (int i = 0; i < v->Count(); ++i) {
                if (i) out += ',';
                DumpTo(v->Item(i), out);
            }
            out += ']';
            break;
        case jkObject:
            out += '{';
            for (int i = 0; i < v->Count(); ++i) {
                if (i) out += ',';
                out += '"';
                out += JsonEscapeString(v->Name(i));
                out += "\":";
                DumpTo(v->Item(i), out);
            }
            out += '}';
            break;
        default: out += "null"; break;
    }
}

TJsonKind KindOf(const IPtr<TJsonValue>& v) { return v ? v->Kind() : jkNone; }

}  // namespace

TDesignJson::TDesignJson() : FValue(TJsonValue::NewNull()) {}
TDesignJson::TDesignJson(std::nullptr_t) : TDesignJson() {}
TDesignJson::TDesignJson(bool value) : FValue(TJsonValue::NewBoolean(value)) {}
TDesignJson::TDesignJson(int value) : FValue(TJsonValue::NewInteger(value)) {}
TDesignJson::TDesignJson(int64_t value) : FValue(TJsonValue::NewInteger(value)) {}
// A null pointer becomes an empty string, not JSON null.
TDesignJson::TDesignJson(const char* value) : FValue(TJsonValue::NewString(value ? value : "")) {}
TDesignJson::TDesignJson(std::string value) : FValue(TJsonValue::NewString(std::move(value))) {}
TDesignJson::TDesignJson(std::initializer_list<std::pair<const char*, TDesignJson>> members)
    : FValue(TJsonValue::NewObject()) {
    for (const auto& m : members) FValue->Add(m.first, m.second.FValue);
}
TDesignJson::TDesignJson(IPtr<TJsonValue> value) : FValue(std::move(value)) {}

TDesignJson TDesignJson::Object() { return TDesignJson(TJsonValue::NewObject()); }
TDesignJson TDesignJson::Array() { return TDesignJson(TJsonValue::NewArray()); }

TDesignJson TDesignJson::Parse(const std::string& text) {
    IPtr<TJsonValue> value;
    // Dropping the node on failure keeps malformed text apart from the text null: IsNull is false
    // for the first and true for the second.
    if (!JsonParseDocument(text, value, nullptr)) value = nullptr;
    return TDesignJson(value);
}

bool TDesignJson::IsNull() const { return KindOf(FValue) == jkNull; }
bool TDesignJson::IsBool() const { return KindOf(FValue) == jkBoolean; }
bool TDesignJson::IsNumber() const { return KindOf(FValue) == jkNumber; }
bool TDesignJson::IsString() const { return KindOf(FValue) == jkString; }
bool TDesignJson::IsArray() const { return KindOf(FValue) == jkArray; }
bool TDesignJson::IsObject() const { return KindOf(FValue) == jkObject; }

int TDesignJson::Count() const { return IsArray() ? FValue->Count() : 0; }

TDesignJson TDesignJson::Item(int index) const {
    // Count is 0 for other kinds, so this check also turns away a value that is no array before
    // FValue is used.
    if (index < 0 || index >= Count()) return TDesignJson();
    return TDesignJson(FValue->ItemRef(index));
}

// Tells a member that is present with the value null from a missing one; operator[] gives null for
// both.
bool TDesignJson::Contains(const char* name) const { return IsObject() && FValue->Find(name); }

TDesignJson TDesignJson::operator[](const char* name) const {
    TJsonValue* v = IsObject() ? FValue->Find(name) : nullptr;
    return v ? TDesignJson(IPtr<TJsonValue>(v)) : TDesignJson();
}

// Kinds are not converted: a member holding the number 1 gives the default here.
bool TDesignJson::BoolOf(const char* name, bool defaultValue) const {
    const TDesignJson v = (*this)[name];
    return v.IsBool() ? v.AsBool() : defaultValue;
}

int64_t TDesignJson::IntegerOf(const char* name, int64_t defaultValue) const {
    const TDesignJson v = (*this)[name];
    return v.IsNumber() ? v.AsInteger() : defaultValue;
}

bool TDesignJson::AsBool() const {
    if (!IsBool()) throw EDesignError("The page's answer is no Boolean");
    return FValue->BooleanValue();
}

int64_t TDesignJson::AsInteger() const {
    if (!IsNumber()) throw EDesignError("The page's answer is no number");
    return FValue->NumberAsInteger();
}

const std::string& TDesignJson::AsString() const {
    if (!IsString()) throw EDesignError("The page's answer is no text");
    return FValue->StringValue();
}

void TDesignJson::Set(const char* name, TDesignJson value) {
    // Another kind is discarded for a new object, so a default-constructed null can be filled by
    // Set alone.
    if (!IsObject()) FValue = TJsonValue::NewObject();
    FValue->Set(name, std::move(value.FValue));
}

void TDesignJson::Append(TDesignJson value) {
    if (!IsArray()) FValue = TJsonValue::NewArray();
    FValue->Append(std::move(value.FValue));
}

std::string TDesignJson::Dump() const {
    std::string out;
    DumpTo(FValue.get(), out);
    return out;
}

}  // namespace orvik

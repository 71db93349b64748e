// JSON documents: the program's own document tree, a parser into it, the formatted writer, and the
// reference-counted interfaces (IJsonObject, IJsonArray, IJSONData) that the rest of the program
// passes JSON around with.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

// Raised by the operations that may raise: index errors ("List index (%d) out of bounds"),
// SetMemberNull(False) and the raw As readings of IJSONData.
class EJsonError : public Exception {
public:
    using Exception::Exception;
};

// Value kinds; callers compare against these numbers.
enum TJsonKind : int {
    jkNone = 0,
    jkNumber = 1,
    jkString = 2,
    jkBoolean = 3,
    jkNull = 4,
    jkArray = 5,
    jkObject = 6,
};

// FormatJSON options (a bit set). 0 with an indent size of 2 is the common layout.
using TJsonFormatOptions = unsigned;
constexpr TJsonFormatOptions jfoSingleLineArray = 1u << 0;
constexpr TJsonFormatOptions jfoSingleLineObject = 1u << 1;
constexpr TJsonFormatOptions jfoNoQuotedNames = 1u << 2;
constexpr TJsonFormatOptions jfoTabIndent = 1u << 3;

// Parsed documents deeper than this are refused (the parser, the writer and the tree do not recurse,
// but code that walks a tree may).
constexpr int kJsonMaxDepth = 10000;

// One value of a document. Nodes are reference-counted: a view handed out holds its node, so it stays
// valid after the member is replaced or removed from the tree. An object keeps its members in insertion
// order; a name may occur twice (the settings store writes a value beside a key of the same name) and
// lookups find the newer member.
class TJsonValue {
public:
    static IPtr<TJsonValue> NewNull();
    static IPtr<TJsonValue> NewBoolean(bool value);
    static IPtr<TJsonValue> NewInteger(int64_t value);
    static IPtr<TJsonValue> NewFloat(double value);
    static IPtr<TJsonValue> NewString(std::string value);
    static IPtr<TJsonValue> NewArray();
    static IPtr<TJsonValue> NewObject();

    TJsonValue(const TJsonValue&) = delete;
    TJsonValue& operator=(const TJsonValue&) = delete;

    int AddRef() noexcept { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    int Release() noexcept;

    TJsonKind Kind() const noexcept { return TJsonKind(FKind); }
    bool IsFloat() const noexcept { return FKind == jkNumber && FIsFloat; }
    bool IsInteger() const noexcept { return FKind == jkNumber && !FIsFloat; }

    // Scalar contents; valid for the matching kind only (a string read of another kind gives "").
    bool BooleanValue() const noexcept { return FBool; }
    int64_t IntegerValue() const noexcept { return FInt; }
    double FloatValue() const noexcept { return FFloat; }
    const std::string& StringValue() const noexcept;

    // A number as an integer: floats rounded to the nearest integer, a half to the even one.
    int64_t NumberAsInteger() const noexcept;
    double NumberAsFloat() const noexcept { return FIsFloat ? FFloat : double(FInt); }

    // The text of a number, string or boolean ("True"/"False"); false for other kinds.
    bool TryGetText(std::string& text) const;

    // Changes a scalar in place (the kind becomes the one written).
    void AssignBoolean(bool value);
    void AssignInteger(int64_t value);
    void AssignFloat(double value);
    void AssignString(std::string value);

    // Arrays and objects: the number of elements or members (0 for other kinds).
    int Count() const noexcept {
        return FKind == jkObject ? int(FMembers.size()) : FKind == jkArray ? int(FItems.size()) : 0;
    }
    TJsonValue* Item(int index) const noexcept { return ItemRef(index).get(); }
    const IPtr<TJsonValue>& ItemRef(int index) const noexcept {
        return FKind == jkObject ? FMembers[size_t(index)].Value : FItems[size_t(index)];
    }

    // Arrays.
    void Append(IPtr<TJsonValue> value);
    void Insert(int index, IPtr<TJsonValue> value);
    void Replace(int index, IPtr<TJsonValue> value);  // also for object members (the name is kept)
    void Remove(int index);                            // also for object members
    void Clear();

    // Objects.
    const std::string& Name(int index) const noexcept { return FMembers[size_t(index)].Name; }
    int IndexOf(std::string_view name) const noexcept;  // the newest member of that name, -1 when none
    TJsonValue* Find(std::string_view name) const noexcept;
    void Add(std::string name, IPtr<TJsonValue> value);  // always adds, also beside a member of that name
    void Set(std::string_view name, IPtr<TJsonValue> value);  // replaces the newest member in place, or adds
    bool Delete(std::string_view name);                  // removes the newest member of that name

    // A deep copy (owned by the caller).
    IPtr<TJsonValue> Clone() const;

    // Writes the value: see FormatJSON.
    std::string Format(TJsonFormatOptions options, int indentSize) const;
    void FormatTo(std::string& out, TJsonFormatOptions options, int indentSize) const;

private:
    struct TMember {
        std::string Name;
        IPtr<TJsonValue> Value;
    };
    using TItems = std::vector<IPtr<TJsonValue>>;
    using TMembers = std::vector<TMember>;

    explicit TJsonValue(TJsonKind kind) noexcept;
    ~TJsonValue();
    // Ends the lifetime of the string or container that FKind says is held.
    void DestroyPayload() noexcept;
    static void FreeTree(TJsonValue* root) noexcept;
    static void Free(TJsonValue* node) noexcept;

    // Large documents hold millions of nodes: a node keeps only what its kind needs.
    std::atomic<int> FRefCount{0};
    uint8_t FKind;
    bool FIsFloat = false;
    bool FPooled = false;  // lives in a node block of a parsed document, not on its own
    union {
        bool FBool;
        int64_t FInt;
        double FFloat;
    };
    union {
        std::string FStr;    // jkString
        TItems FItems;       // jkArray
        TMembers FMembers;   // jkObject
    };

    friend class TJsonTreeBuilder;
    friend class TJsonNodeBlocks;
};

// The node blocks that parsed documents take their nodes from (a parse asks the heap once per
// block, not once per value); a block is given back when its last node is freed.
struct TJsonNodeBlockCounts {
    int64_t Blocks = 0;  // blocks alive
    int64_t Nodes = 0;   // nodes alive in them
};
TJsonNodeBlockCounts JsonNodeBlockCounts();

class IJsonObject;
class IJsonArray;
class IJSONData;

// Any value (the number kinds told apart).
class IJSONData : public virtual IInterface {
public:
    virtual TJsonValue* GetJsonData() = 0;
    virtual bool IsObject() = 0;
    virtual bool IsArray() = 0;
    virtual bool IsString() = 0;
    virtual bool IsInteger() = 0;
    virtual bool IsBoolean() = 0;
    virtual bool IsFloat() = 0;
    virtual bool IsNull() = 0;
    // Raw readings: raise EJsonError when the value has no such reading.
    virtual int64_t AsInteger() = 0;
    virtual bool AsBoolean() = 0;
    virtual std::string AsString() = 0;
    virtual double AsFloat() = 0;
    virtual IPtr<IJsonObject> AsObject() = 0;
    virtual IPtr<IJsonArray> AsArray() = 0;
    virtual int64_t GetInteger() = 0;
    virtual bool GetBoolean() = 0;
    virtual std::string GetString() = 0;
    virtual IPtr<IJsonObject> GetObject() = 0;
    virtual IPtr<IJsonArray> GetArray() = 0;
    virtual std::string GetText(int& kind) = 0;
    virtual bool TryGetString(std::string& s) = 0;
    virtual bool TryGetInteger(int64_t& i) = 0;
    virtual bool TryGetBoolean(bool& b) = 0;
    virtual bool TryGetObject(IPtr<IJsonObject>& obj) = 0;
    virtual bool TryGetArray(IPtr<IJsonArray>& arr) = 0;
    virtual bool TryGetMember(std::string_view name, IPtr<IJSONData>& data) = 0;
    virtual bool HasMember(std::string_view name) = 0;
    virtual int GetKind() = 0;
    virtual IPtr<IJSONData> Clone() = 0;
    virtual std::string FormatJSON(TJsonFormatOptions options = 0, int indentSize = 2) = 0;
};

// An object. "Path" methods take a '/'-separated path whose parts are trimmed (bytes 1 to 32 at both
// ends); all parts but the last must be existing objects; a leading '/' names the empty member. Direct
// ("Member") methods take one exact name. Getters never raise.
class IJsonObject : public virtual IInterface {
public:
    virtual IPtr<IJSONData> GetItem(int index) = 0;  // raises when out of range
    virtual std::string GetName(int index) = 0;       // raises when out of range
    virtual IPtr<IJsonArray> AddArray(std::string_view name) = 0;
    virtual IPtr<IJsonObject> AddObject(std::string_view name) = 0;
    virtual void SetItem(int index, const IPtr<IJSONData>& value) = 0;
    virtual IPtr<IJsonArray> GetArray(std::string_view path) = 0;
    virtual bool GetBoolean(std::string_view path) = 0;
    virtual IPtr<IJSONData> GetData(std::string_view path) = 0;
    virtual double GetFloat(std::string_view path) = 0;
    virtual int64_t GetInteger(std::string_view path) = 0;
    virtual IPtr<IJsonObject> GetObject(std::string_view path) = 0;
    virtual std::string GetString(std::string_view path) = 0;
    virtual void SetArray(std::string_view path, const IPtr<IJsonArray>& value) = 0;
    virtual void SetBoolean(std::string_view path, bool value) = 0;
    virtual void SetData(std::string_view path, const IPtr<IJSONData>& value) = 0;
    virtual void SetFloat(std::string_view path, double value) = 0;
    virtual void SetInteger(std::string_view path, int64_t value) = 0;
    virtual void SetObject(std::string_view path, const IPtr<IJsonObject>& value) = 0;
    virtual void SetString(std::string_view path, std::string_view value) = 0;
    virtual IPtr<IJSONData> GetMember(std::string_view name) = 0;
    virtual int64_t GetMemberInteger(std::string_view name) = 0;
    virtual bool GetMemberBoolean(std::string_view name) = 0;
    virtual double GetMemberFloat(std::string_view name) = 0;
    virtual bool IsMemberNull(std::string_view name) = 0;
    virtual IPtr<IJsonObject> GetMemberObject(std::string_view name) = 0;
    virtual IPtr<IJsonArray> GetMemberArray(std::string_view name) = 0;
    virtual std::string GetMemberText(std::string_view name) = 0;
    virtual void SetMember(std::string_view name, const IPtr<IJSONData>& value) = 0;
    virtual void SetMemberInteger(std::string_view name, int64_t value) = 0;
    virtual void SetMemberBoolean(std::string_view name, bool value) = 0;
    virtual void SetMemberFloat(std::string_view name, double value) = 0;
    virtual void SetMemberNull(std::string_view name, bool value) = 0;  // false raises
    virtual void SetMemberString(std::string_view name, std::string_view value) = 0;
    virtual void SetMemberObject(std::string_view name, const IPtr<IJsonObject>& value) = 0;  // nil: null
    virtual void SetMemberArray(std::string_view name, const IPtr<IJsonArray>& value) = 0;    // nil: []
    virtual TJsonValue* GetJsonObject() = 0;
    virtual int64_t ReadInteger(std::string_view name, int64_t def) = 0;
    virtual bool ReadBoolean(std::string_view name, bool def) = 0;
    virtual std::string ReadString(std::string_view name, std::string_view def) = 0;  // kind string only
    virtual double ReadFloat(std::string_view name, double def) = 0;
    virtual int64_t ReadPathInteger(std::string_view path, int64_t def) = 0;
    virtual bool ReadPathBoolean(std::string_view path, bool def) = 0;
    virtual std::string ReadPathString(std::string_view path, std::string_view def) = 0;
    virtual double ReadPathFloat(std::string_view path, double def) = 0;
    virtual bool TryGetMember(std::string_view name, IPtr<IJSONData>& data) = 0;
    virtual bool TryGetMemberInteger(std::string_view name, int64_t& i) = 0;
    virtual bool TryGetMemberBoolean(std::string_view name, bool& b) = 0;
    virtual bool TryGetMemberFloat(std::string_view name, double& f) = 0;
    virtual bool TryGetMemberObject(std::string_view name, IPtr<IJsonObject>& obj) = 0;
    virtual bool TryGetMemberArray(std::string_view name, IPtr<IJsonArray>& arr) = 0;
    virtual bool TryGetMemberString(std::string_view name, std::string& s) = 0;
    virtual int GetMemberKind(std::string_view name) = 0;
    virtual bool TryGetPathData(std::string_view path, IPtr<IJSONData>& data) = 0;
    virtual bool TryGetPathString(std::string_view path, std::string& s) = 0;
    virtual bool TryGetPathInteger(std::string_view path, int64_t& i) = 0;
    virtual bool TryGetPathBoolean(std::string_view path, bool& b) = 0;
    virtual bool TryGetPathFloat(std::string_view path, double& f) = 0;
    virtual bool TryGetPathObject(std::string_view path, IPtr<IJsonObject>& obj) = 0;
    virtual bool TryGetPathArray(std::string_view path, IPtr<IJsonArray>& arr) = 0;
    virtual std::string GetMemberTextKind(std::string_view name, int& kind) = 0;
    virtual IPtr<IJsonObject> AddObjectText(std::string_view name, std::string_view text) = 0;
    virtual IPtr<IJsonArray> AddArrayText(std::string_view name, std::string_view text) = 0;
    virtual bool Delete(std::string_view name) = 0;
    virtual void Clear() = 0;
    virtual bool Exists(std::string_view name) = 0;
    virtual std::vector<std::string> GetNames() = 0;
    virtual IPtr<IJsonObject> Clone() = 0;
    virtual IPtr<IJSONData> AsData() = 0;
    virtual int Count() = 0;
    virtual std::string FormatJSON(TJsonFormatOptions options = 0, int indentSize = 2) = 0;
};

// An array. Index getters give the default out of range or for another kind; the Set methods raise
// out of range; the Put methods append (Index < 0) or write at Index, filling with nulls up to it.
class IJsonArray : public virtual IInterface {
public:
    virtual IPtr<IJsonArray> GetArray(int index) = 0;
    virtual bool GetBoolean(int index) = 0;
    virtual double GetFloat(int index) = 0;
    virtual int64_t GetInteger(int index) = 0;
    virtual bool IsNull(int index) = 0;
    virtual IPtr<IJsonObject> GetObject(int index) = 0;
    virtual std::string GetString(int index) = 0;  // kind string only
    virtual IPtr<IJSONData> GetItem(int index) = 0;
    virtual int GetKind(int index) = 0;
    virtual void SetArray(int index, const IPtr<IJsonArray>& value) = 0;
    virtual void SetBoolean(int index, bool value) = 0;
    virtual void SetFloat(int index, double value) = 0;
    virtual void SetInteger(int index, int64_t value) = 0;
    virtual void SetItem(int index, const IPtr<IJSONData>& value) = 0;
    virtual void SetObject(int index, const IPtr<IJsonObject>& value) = 0;
    virtual void SetString(int index, std::string_view value) = 0;
    virtual TJsonValue* GetJsonArray() = 0;
    virtual int Count() = 0;
    virtual bool TryGetString(int index, std::string& s) = 0;
    virtual bool TryGetInteger(int index, int64_t& i) = 0;
    virtual bool TryGetBoolean(int index, bool& b) = 0;
    virtual bool TryGetObject(int index, IPtr<IJsonObject>& obj) = 0;
    virtual bool TryGetArray(int index, IPtr<IJsonArray>& arr) = 0;
    virtual bool TryGetItem(int index, IPtr<IJSONData>& data) = 0;
    virtual IPtr<IJSONData> PutString(std::string_view value, int index = -1) = 0;
    virtual IPtr<IJSONData> PutInteger(int64_t value, int index = -1) = 0;
    virtual IPtr<IJSONData> PutBoolean(bool value, int index = -1) = 0;
    virtual IPtr<IJSONData> PutFloat(double value, int index = -1) = 0;
    virtual IPtr<IJSONData> PutNull(int index = -1) = 0;
    virtual IPtr<IJSONData> PutItem(const IPtr<IJSONData>& value, int index = -1) = 0;
    virtual IPtr<IJsonObject> PutObject(const IPtr<IJsonObject>& value, int index = -1) = 0;
    virtual IPtr<IJsonArray> PutArray(const IPtr<IJsonArray>& value, int index = -1) = 0;
    virtual IPtr<IJsonArray> PutArrayText(std::string_view text, int index = -1) = 0;
    virtual IPtr<IJsonObject> PutObjectText(std::string_view text, int index = -1) = 0;
    virtual bool Delete(int index) = 0;  // raises when out of range
    virtual bool DeleteRange(int fromIndex, int toIndex) = 0;
    virtual void Clear() = 0;
    virtual IPtr<IJsonArray> Clone() = 0;
    virtual IPtr<IJSONData> AsData() = 0;
    virtual std::string FormatJSON(TJsonFormatOptions options = 0, int indentSize = 2) = 0;
};

// Wrappers over a node (any node may be wrapped; several wrappers may share one).
IPtr<IJSONData> JsonDataOf(const IPtr<TJsonValue>& value);
IPtr<IJsonObject> JsonObjectOf(const IPtr<TJsonValue>& value);  // nil unless an object
IPtr<IJsonArray> JsonArrayOf(const IPtr<TJsonValue>& value);    // nil unless an array

// The inside of a JSON string literal. Control characters without a short escape become \u00XX.
std::string JsonEscapeString(std::string_view s);

// Text that is empty or does not start with '[' or '{' becomes a string value holding it; other text
// is parsed as JSON. On failure the routine returns false and, with reportError, shows the error box.
bool JsonParseValue(std::string_view text, IPtr<TJsonValue>& value, bool reportError);
bool JsonParseData(std::string_view text, IPtr<IJSONData>& data, bool reportError);
bool JsonParseArray(std::string_view text, IPtr<IJsonArray>& arr, bool reportError);
bool JsonParseObject(std::string_view text, IPtr<IJsonObject>& obj, bool reportError);
bool IsJsonText(std::string_view text, bool reportError);

// Strict JSON parse of a whole text (blanks allowed around the value, a UTF-8 byte-order mark
// skipped). False with Error set on malformed text; an empty text is a failure too.
bool JsonParseDocument(std::string_view text, IPtr<TJsonValue>& value, std::string* error);

IPtr<IJsonObject> NewJsonObject();
IPtr<IJsonArray> NewJsonArray();
IPtr<IJSONData> NewJsonNull();

bool JsonTextGetString(std::string_view text, std::string_view path, std::string& s);
bool JsonTextGetData(std::string_view text, std::string_view path, IPtr<IJSONData>& data);

// The text of a float number as the writer puts it (shortest form that reads back as the same float).
std::string JsonFloatText(double value);

// Path lookup from an object; nullptr when a part is missing or a parent is no object.
TJsonValue* JsonFindPath(TJsonValue* object, std::string_view path);
// Walks all parts but the last; returns that object (nullptr when missing) and the last part, trimmed.
TJsonValue* JsonFindPathParent(TJsonValue* object, std::string_view path, std::string& name);

}  // namespace orvik

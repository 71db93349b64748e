/*
 * Reads and edits a JSON document held in memory as a tree and writes it back as compact text.
 * Typed reads and writes resolve a slash path by walking from the root or the current key to the
 * parent object, then pick the value in it by name. Current key and current array are references
 * into that same tree, so edits through them land directly in the document that gets saved. Writes
 * raise a modified flag, which Flush tests before saving and clears after a successful save.
 * Changing the file name flushes first and loads second.
 */
#include "foundation/settings/json_settings.h"

#include <cctype>
#include <charconv>

#include "foundation/files/atomic_file.h"
#include "foundation/text/json.h"
#include "foundation/lists/string_lists.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"

namespace orvik {

namespace {

// Takes off one slash at most: "a/b/" becomes "a/b", while "a//" becomes "a/" and so still ends in
// an empty name.
std::string_view StripSlash(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

// A name may be held by a key and by a value at once; each lookup finds the newer member of its sort.
int KeyIndex(const TJsonValue* obj, std::string_view name) {
    // The decrement sits in the test, so a count of 3 visits 2, 1, 0 and an empty object skips the
    // loop.
    for (int i = obj->Count(); i-- > 0;)
        if (obj->Item(i)->Kind() == jkObject && obj->Name(i) == name) return i;
    return -1;
}

int ValueIndex(const TJsonValue* obj, std::string_view name) {
    for (int i = obj->Count(); i-- > 0;)
        if (obj->Item(i)->Kind() != jkObject && obj->Name(i) == name) return i;
    return -1;
}

// Accepts a string only when the number uses up all of it: "+42" gives 42, "42px" and an empty
// string fail. A false return can still have changed result, as "42px" stores 42 before the end
// test, so callers must ignore it then.
bool ParseInteger(std::string_view s, int64_t& result) {
    // from_chars does not accept a leading plus sign, so it is dropped here.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto res = std::from_chars(s.data(), s.data() + s.size(), result);
    return !s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Takes "true" and "false" in any letter case, else a complete number where nonzero means true:
// "0.0" gives false, "2.5" gives true, "yes" is refused. On refusal result keeps its old value.
bool ParseBoolean(std::string_view s, bool& result) {
    // Lowers just the first argument, so the word compared with must be given in lower case. The
    // cast to unsigned char is needed because tolower is undefined for negative char values other
    // than EOF.
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
        return true;
    };
    if (same(s, "true")) return result = true, true;
    if (same(s, "false")) return result = false, true;
    double d;
    std::string_view t = s;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    auto res = std::from_chars(t.data(), t.data() + t.size(), d);
    if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
    result = d != 0;
    return true;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

bool IsBlankText(std::string_view s) {
    // These three bytes are the UTF-8 byte order mark; a file with nothing else but white space
    // still counts as blank.
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

}  // namespace

// The current key is initialised from the root, which relies on FRoot being declared before
// FCurrentKey in the class.
TJSONConfig::TJSONConfig() : FRoot(TJsonValue::NewObject()), FCurrentKey(FRoot) {}

TJSONConfig::~TJSONConfig() {
    try {
        Flush();
    } catch (...) {
        // A destructor must not throw; Flush has shown its failure already.
    }
}

std::string TJSONConfig::CompactText() const { return FRoot->Format(jfoSingleLineArray | jfoSingleLineObject, 0); }

bool TJSONConfig::Flush() {
    if (!FModified) return true;
    if (FFilename.empty()) return false;
    if (!SaveTextFile(FFilename, CompactText(), true)) return false;  // the writer has shown why
    FModified = false;
    return true;
}

void TJSONConfig::Clear() {
    FRoot->Clear();
    FCurrentKey = FRoot;
    FCurrentArray = nullptr;
}

void TJSONConfig::DoSetFileName(const std::string& name, bool force) {
    // The forced form gets past this test, which would otherwise stop a reload under an unchanged
    // name.
    if (!force && IsSameFileName(name, FFilename)) return;
    const std::string oldName = FFilename;
    // Flush writes to FFilename, so the new name must be in place before the call. The old name is
    // kept aside for the failure paths below.
    FFilename = name;
    Flush();
    if (FStartEmpty || !CheckFileExists(name)) {
        Clear();
        return;
    }
    // On any failure below the old document stays, and so does its name: a later flush must not
    // replace a file that could not be read.
    std::string bytes;
    if (!ReadFileBytes(name, bytes)) {
        FFilename = oldName;
        throw EJSONConfigError("Cannot read file " + Quoted(name));
    }
    // Parsing goes into a local value, and FRoot is replaced after both the parse and the root
    // check succeed, so a bad file leaves the loaded tree untouched.
    IPtr<TJsonValue> value;
    std::string error;
    if (!JsonParseDocument(bytes, value, &error)) {
        FFilename = oldName;
        // A blank file gets the general message in place of the parser's own error text.
        if (IsBlankText(bytes)) throw EJSONConfigError(Quoted(name) + " is not a valid JSON configuration file.");
        throw EJSONConfigError(Quoted(name) + ": " + error);
    }
    if (value->Kind() != jkObject) {
        FFilename = oldName;
        throw EJSONConfigError(Quoted(name) + " is not a valid JSON configuration file.");
    }
    FRoot = value;
    // Key and array still refer to the previous tree; without these resets, relative writes would
    // go to a document that is no longer the one saved.
    FCurrentKey = FRoot;
    FCurrentArray = nullptr;
}

void TJSONConfig::SetStartEmpty(bool value) {
    if (value == FStartEmpty) return;
    FStartEmpty = value;
    // Turning the option off loads the file that was skipped while it was on. The name stays the
    // same, hence the forced call.
    if (!value && !FModified) DoSetFileName(FFilename, true);
}

// Does not return null: an unset current key, as left by a failed OpenKey, falls back to the root.
TJsonValue* TJSONConfig::StartOf(std::string_view path) const {
    if (!path.empty() && path[0] == '/') return FRoot.get();
    return FCurrentKey ? FCurrentKey.get() : FRoot.get();
}

// Walks each segment that is followed by a slash and returns the object reached, leaving the text
// after the last slash in name. For "a//b/c" it enters a, skips the empty segment, enters b and
// sets name to "c". Returns null when a key is missing and creation is off; with creation on the
// result is not null. The pointer is borrowed from the tree, so a caller that keeps it must take a
// reference.
TJsonValue* TJSONConfig::FindObject(std::string_view path, bool allowCreate, std::string& name) {
    TJsonValue* cur = StartOf(path);
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos || !cur) break;
        std::string_view segment = path.substr(start, slash - start);
        if (!segment.empty()) {
            int k = KeyIndex(cur, segment);
            if (k >= 0) {
                cur = cur->Item(k);
            } else if (!allowCreate) {
                cur = nullptr;
            } else {
                // KeyIndex found no object of this name, so whatever IndexOf finds is a plain
                // value. It is removed to make way for the new key.
                int other = cur->IndexOf(segment);
                if (other >= 0) cur->Remove(other);
                auto obj = TJsonValue::NewObject();
                cur->Add(std::string(segment), obj);
                cur = obj.get();
            }
        }
        start = slash + 1;
    }
    size_t last = path.rfind('/');
    name = std::string(last == std::string_view::npos ? path : path.substr(last + 1));
    return cur;
}

// Ends the path with a slash so that FindObject treats the last segment as a key too: "a/b"
// becomes "a/b/", which enters b and leaves name empty.
TJsonValue* TJSONConfig::FindKeyObject(std::string_view path, bool allowCreate) {
    std::string keyPath(path);
    if (keyPath.empty() || keyPath.back() != '/') keyPath += '/';
    std::string name;
    return FindObject(keyPath, allowCreate, name);
}

// A null result has two meanings, told apart by parent: null when the key path is missing, set
// when just the value is.
TJsonValue* TJSONConfig::FindElement(std::string_view path, bool createParent, TJsonValue*& parent,
                                     std::string& name) {
    parent = FindObject(path, createParent, name);
    if (!parent) return nullptr;
    int i = ValueIndex(parent, name);
    return i < 0 ? nullptr : parent->Item(i);
}

std::string TJSONConfig::ReadString(std::string_view path, std::string_view def) {
    TJsonValue* parent;
    std::string name, text;
    TJsonValue* v = FindElement(StripSlash(path), false, parent, name);
    if (v && v->TryGetText(text)) return text;
    return std::string(def);
}

// A JSON number is converted directly; other kinds go through their text, so the string "42" reads
// as 42 and "42px" yields the default.
int64_t TJSONConfig::ReadInteger(std::string_view path, int64_t def) {
    TJsonValue* parent;
    std::string name, text;
    TJsonValue* v = FindElement(StripSlash(path), false, parent, name);
    if (!v) return def;
    if (v->Kind() == jkNumber) return v->NumberAsInteger();
    int64_t i;
    if (v->TryGetText(text) && ParseInteger(text, i)) return i;
    return def;
}

// A real boolean is returned as it is; other kinds go through their text and ParseBoolean, so the
// string "TRUE" reads as true and "yes" yields the default.
bool TJSONConfig::ReadBoolean(std::string_view path, bool def) {
    TJsonValue* parent;
    std::string name, text;
    TJsonValue* v = FindElement(StripSlash(path), false, parent, name);
    if (!v) return def;
    if (v->Kind() == jkBoolean) return v->BooleanValue();
    bool b;
    if (v->TryGetText(text) && ParseBoolean(text, b)) return b;
    return def;
}

// Shared body of the typed writes. keep tells whether the existing value is of a kind that assign
// can update in place; otherwise the value is removed and make supplies a new one. Writing an
// integer over the string "5" therefore replaces the member, while writing it over the integer 5
// changes the same node.
template <class Assign, class Make>
void TJSONConfig::WriteValue(std::string_view path, bool (*keep)(const TJsonValue&), Assign assign, Make make) {
    std::string name;
    // Creation is on, so parent cannot be null here and needs no test.
    TJsonValue* parent = FindObject(StripSlash(path), true, name);
    int i = ValueIndex(parent, name);
    if (i >= 0 && !keep(*parent->Item(i))) {
        parent->Remove(i);
        i = -1;
    }
    if (i >= 0)
        assign(*parent->Item(i));
    else
        parent->Add(std::move(name), make());
    FModified = true;
}

void TJSONConfig::WriteString(std::string_view path, std::string_view value) {
    WriteValue(
        path, [](const TJsonValue& v) { return v.Kind() == jkString; },
        [&](TJsonValue& v) { v.AssignString(std::string(value)); },
        [&] { return TJsonValue::NewString(std::string(value)); });
}

// A number that fails IsInteger is replaced by a new node, not assigned to.
void TJSONConfig::WriteInteger(std::string_view path, int64_t value) {
    WriteValue(
        path, [](const TJsonValue& v) { return v.IsInteger(); }, [&](TJsonValue& v) { v.AssignInteger(value); },
        [&] { return TJsonValue::NewInteger(value); });
}

void TJSONConfig::WriteBoolean(std::string_view path, bool value) {
    WriteValue(
        path, [](const TJsonValue& v) { return v.Kind() == jkBoolean; },
        [&](TJsonValue& v) { v.AssignBoolean(value); }, [&] { return TJsonValue::NewBoolean(value); });
}

// A value equal to the default is not stored: its member is deleted, and a later read with the
// same default gives the same answer.
void TJSONConfig::WriteOrDeleteString(std::string_view path, std::string_view value, std::string_view def) {
    if (value == def)
        DeleteValue(path);
    else
        WriteString(path, value);
}

void TJSONConfig::WriteOrDeleteInteger(std::string_view path, int64_t value, int64_t def) {
    if (value == def)
        DeleteValue(path);
    else
        WriteInteger(path, value);
}

void TJSONConfig::WriteOrDeleteBoolean(std::string_view path, bool value, bool def) {
    if (value == def)
        DeleteValue(path);
    else
        WriteBoolean(path, value);
}

void TJSONConfig::DeletePath(std::string_view path) {
    path = StripSlash(path);
    // Both an empty path and "/" end here, so the root itself cannot be deleted.
    if (path.empty()) return;
    std::string name;
    TJsonValue* parent = FindObject(path, false, name);
    if (parent && parent->Delete(name)) FModified = true;
}

void TJSONConfig::OpenKey(std::string_view path, bool allowCreate) {
    if (path.empty()) {
        FCurrentKey = FRoot;
        return;
    }
    TJsonValue* key = FindKeyObject(path, allowCreate);
    if (!key) {
        // The current key is unset before the throw, so the previous key is lost unless the caller
        // pushed it, as TryOpenKey does on request.
        FCurrentKey = nullptr;
        throw EJSONConfigError("Could not open key " + Quoted(path) + ".");
    }
    // The walk returned a borrowed pointer; wrapping it takes a reference for as long as this is
    // the current key.
    FCurrentKey = IPtr<TJsonValue>(key);
}

bool TJSONConfig::TryOpenKey(std::string_view path, bool push) {
    // Must come before OpenKey, which unsets the current key on failure. On success the pushed
    // entry stays, and the caller has to match it with PopKey.
    if (push) PushKey();
    try {
        OpenKey(path, false);
        return true;
    } catch (const EJSONConfigError&) {
        // A key that is not there is the answer the caller asks for, not a failure.
        if (push)
            PopKey();
        else
            FCurrentKey = FRoot;
        return false;
    }
}

bool TJSONConfig::OpenMember(std::string_view name, bool allowCreate) {
    TJsonValue* cur = FCurrentKey ? FCurrentKey.get() : FRoot.get();
    int k = KeyIndex(cur, name);
    if (k >= 0) {
        FCurrentKey = IPtr<TJsonValue>(cur->Item(k));
        return true;
    }
    // Unlike OpenKey, a miss leaves the current key as it was.
    if (!allowCreate) return false;
    int other = cur->IndexOf(name);
    if (other >= 0) cur->Remove(other);
    auto obj = TJsonValue::NewObject();
    cur->Add(std::string(name), obj);
    FCurrentKey = obj;
    FModified = true;
    return true;
}

std::vector<std::pair<std::string, std::string>> TJSONConfig::ReadMemberValues() {
    std::vector<std::pair<std::string, std::string>> values;
    TJsonValue* cur = FCurrentKey ? FCurrentKey.get() : FRoot.get();
    for (int i = 0; i < cur->Count(); ++i) {
        const TJsonValue* v = cur->Item(i);
        std::string text;
        if (v->Kind() != jkObject && v->TryGetText(text)) values.emplace_back(cur->Name(i), text);
    }
    return values;
}

void TJSONConfig::ResetCurrentKey() {
    FCurrentKey = FRoot;
    FCurrentArray = nullptr;
}

// Key and array are pushed together, which keeps both stacks the same length and lets PopKey
// restore them as a pair.
void TJSONConfig::PushKey() {
    FKeyStack.push_back(FCurrentKey);
    FArrayStack.push_back(FCurrentArray);
}

void TJSONConfig::PopKey() {
    // Clearing both first means an empty stack leaves them unset instead of keeping the present
    // ones.
    FCurrentKey = nullptr;
    FCurrentArray = nullptr;
    if (!FKeyStack.empty()) {
        FCurrentKey = std::move(FKeyStack.back());
        FKeyStack.pop_back();
    }
    if (!FArrayStack.empty()) {
        FCurrentArray = std::move(FArrayStack.back());
        FArrayStack.pop_back();
    }
}

bool TJSONConfig::ReadValueNames(std::string_view path, std::vector<std::string>& names, bool withValues) {
    names.clear();
    // An empty path means the root here, not the current key; ReadSubKeyNames, by contrast, works
    // on the current key.
    TJsonValue* key = path.empty() ? FRoot.get() : FindKeyObject(path, false);
    if (!key) return false;
    for (int i = 0; i < key->Count(); ++i) {
        const TJsonValue* v = key->Item(i);
        if (v->Kind() == jkObject) continue;
        if (!withValues) {
            names.push_back(key->Name(i));
            continue;
        }
        std::string text;
        if (!v->TryGetText(text))
            throw EJsonError("Cannot convert " + std::string(v->Kind() == jkNull ? "null" : "array") + " to string");
        // With values on, a member width holding 5 is listed as "width=5".
        names.push_back(key->Name(i) + "=" + text);
    }
    return !names.empty();
}

bool TJSONConfig::ReadValueNames(std::string_view path, TStringList& list, bool withValues) {
    list.Clear();
    std::vector<std::string> names;
    // Names are gathered in a local vector first, so if this call throws, list stays empty and not
    // half filled.
    ReadValueNames(path, names, withValues);
    for (auto& n : names) list.Add(n);
    return list.Count() > 0;
}

bool TJSONConfig::ReadSubKeyNames(std::vector<std::string>& names) {
    names.clear();
    const TJsonValue* key = FCurrentKey ? FCurrentKey.get() : FRoot.get();
    for (int i = 0; i < key->Count(); ++i)
        if (key->Item(i)->Kind() == jkObject) names.push_back(key->Name(i));
    return !names.empty();
}

bool TJSONConfig::ReadSubKeyNames(TStringList& list) {
    list.Clear();
    std::vector<std::string> names;
    ReadSubKeyNames(names);
    for (auto& n : names) list.Add(n);
    return list.Count() > 0;
}

bool TJSONConfig::OpenArray(std::string_view path, bool allowCreate) {
    // The previous array is dropped before anything is looked up, so after a false return no array
    // is current and the AddArray methods do nothing.
    FCurrentArray = nullptr;
    if (path.empty()) return false;
    std::string name;
    // The path goes in without StripSlash: "list/" would enter the key list and look for an array
    // with an empty name.
    TJsonValue* parent = FindObject(path, allowCreate, name);
    if (!parent) return false;
    int i = ValueIndex(parent, name);
    if (i >= 0 && parent->Item(i)->Kind() == jkArray) {
        FCurrentArray = parent->ItemRef(i);
        return true;
    }
    if (!allowCreate) return false;
    if (i >= 0) parent->Remove(i);
    // The same node is held here and added to the parent, so strings appended later through
    // FCurrentArray show up in the document.
    FCurrentArray = TJsonValue::NewArray();
    parent->Add(std::move(name), FCurrentArray);
    return true;
}

bool TJSONConfig::OpenArrayItem(int index, bool allowCreate) {
    // Set ahead of the checks, so a false return or a throw leaves relative paths starting at the
    // root, not at the previously opened element.
    FCurrentKey = FRoot;
    if (!FCurrentArray) return false;
    if (index < 0) throw EJsonError("List index (" + std::to_string(index) + ") out of bounds");
    TJsonValue* arr = FCurrentArray.get();
    // Opening index 2 of an empty array with creation on appends three objects, for indexes 0, 1
    // and 2.
    if (index >= arr->Count()) {
        if (!allowCreate) return false;
        while (arr->Count() <= index) arr->Append(TJsonValue::NewObject());
    }
    if (arr->Item(index)->Kind() != jkObject) {
        if (!allowCreate) return false;
        arr->Replace(index, TJsonValue::NewObject());
    }
    FCurrentKey = arr->ItemRef(index);
    return true;
}

bool TJSONConfig::ReadArrayStrings(std::vector<std::string>& values) {
    values.clear();
    // An empty array also gives false, so the result does not tell it from an array that is not
    // open.
    if (!FCurrentArray || FCurrentArray->Count() == 0) return false;
    for (int i = 0; i < FCurrentArray->Count(); ++i) {
        std::string text;
        if (!FCurrentArray->Item(i)->TryGetText(text)) {
            // Texts gathered before the failing element are dropped, so the caller does not get a
            // partial list.
            values.clear();
            return false;
        }
        values.push_back(std::move(text));
    }
    return true;
}

void TJSONConfig::AddArrayStrings(const std::vector<std::string>& values) {
    if (!FCurrentArray) return;
    for (const auto& s : values) FCurrentArray->Append(TJsonValue::NewString(s));
    // An empty list appends nothing and so leaves the modified flag as it was.
    if (!values.empty()) FModified = true;
}

void TJSONConfig::AddArrayStrings(const TStringList& list) {
    if (!FCurrentArray) return;
    for (int i = 0; i < list.Count(); ++i) FCurrentArray->Append(TJsonValue::NewString(list.Get(i)));
    if (list.Count() > 0) FModified = true;
}

void TJSONConfig::AddArrayString(std::string_view value) {
    if (!FCurrentArray) return;
    FCurrentArray->Append(TJsonValue::NewString(std::string(value)));
    FModified = true;
}

}  // namespace orvik

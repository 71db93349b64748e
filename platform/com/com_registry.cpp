// The registry of our own, read from JSON.
#include "platform/com/com_registry.h"

#include "platform/com/com_registry_data.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace orvik {

namespace com {

// Recursive, so a thread that already holds it can still call the Find functions, which lock it
// again.
std::recursive_mutex& RegistryLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Takes no lock itself: the caller holds RegistryLock for as long as it uses the reference,
// because a load replaces the content in place.
TComRegistryData& Registry() {
    static TComRegistryData data;
    return data;
}

// Compares byte by byte without case. The size test comes first and also keeps b[i] in range; the
// unsigned char casts matter because std::tolower is undefined for negative values.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string UpperText(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Strips bytes up to and including the space, so tabs and line ends go too. The cast keeps UTF-8
// bytes from 0x80 up from looking negative and being cut off. A text of blanks only ends with b
// equal to e and gives an empty string.
std::string TrimText(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// "root/CIMV2" becomes "\root\CIMV2", and a name already in that form comes back unchanged. A
// blank name stays empty rather than turning into a lone backslash, which lets Parse refuse it
// through RequireName.
std::string NormaliseNamespace(const std::string& name) {
    std::string s = TrimText(name);
    std::replace(s.begin(), s.end(), '/', '\\');
    if (!s.empty() && s[0] != '\\') s.insert(s.begin(), '\\');
    return s;
}

// Hands out a copy, since a reference into the table would not outlive the next load. The first
// match wins, and progId keeps its old value when nothing matches.
bool FindProgId(const std::string& id, TComProgId& progId) {
    std::lock_guard lock(RegistryLock());
    for (const TComProgId& p : Registry().ProgIds)
        if (SameText(p.Id, id)) {
            progId = p;
            return true;
        }
    return false;
}

// The shared pointer keeps the library usable after the lock is released and even after a load has
// replaced the registry. Of two libraries with the same name the earlier one in the document is
// found.
std::shared_ptr<const TComLibrary> FindLibraryByName(const std::string& name) {
    std::lock_guard lock(RegistryLock());
    for (const auto& l : Registry().Libraries)
        if (SameText(l->Name, name)) return l;
    return nullptr;
}

// Parse fills an empty File with the library's name, so a library listed without a file is found
// here under its name.
std::shared_ptr<const TComLibrary> FindLibraryByFile(const std::string& file) {
    std::lock_guard lock(RegistryLock());
    for (const auto& l : Registry().Libraries)
        if (SameText(l->File, file)) return l;
    return nullptr;
}

std::shared_ptr<const TComLibrary> FindLibraryByInterface(const std::string& guid) {
    std::lock_guard lock(RegistryLock());
    for (const auto& l : Registry().Libraries)
        for (const std::string& g : l->Interfaces)
            if (SameText(g, guid)) return l;
    return nullptr;
}

// The stored names went through the same normalisation, so "root/cimv2" finds "\root\CIMV2". It
// works on a local copy and needs no lock.
std::shared_ptr<const TWmiNamespace> FindNamespace(const std::string& name) {
    std::string n = NormaliseNamespace(name);
    std::lock_guard lock(RegistryLock());
    for (const auto& ns : Registry().Namespaces)
        if (SameText(ns->Name, n)) return ns;
    return nullptr;
}

// Needs no lock, as a loaded namespace is const. The result points into nameSpace, so the caller
// must keep the shared pointer from FindNamespace for as long as it uses the class.
const TWmiClass* FindWmiClass(const TWmiNamespace& nameSpace, const std::string& className) {
    for (const TWmiClass& c : nameSpace.Classes)
        if (SameText(c.Name, className)) return &c;
    return nullptr;
}

// The lead byte decides the length of a sequence. A byte that starts none, or a sequence cut off
// by the end of the text, gives U+FFFD and moves on by one byte, so the loop always advances.
// Example: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
std::u16string Utf8ToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
        }
        // Code points above the 16-bit range need a surrogate pair. U+1F600 leaves 0xF600 after
        // the subtraction; its upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // Joins a surrogate pair before encoding, so it becomes one four-byte sequence: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The bounds test protects a high half at the
        // very end, and the extra ++i skips the low half just used.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

namespace {

using json = nlohmann::json;

// Reads a field as text. A missing or null field gives an empty string, which is how optional
// fields work and what RequireName then tests. Numbers and booleans are accepted, so a constant's
// value may be written as 1 or "1" with the same result; a list or an object throws.
std::string Str(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::string();
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number()) return it->dump();
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    throw std::runtime_error(std::string("\"") + key + "\" is not a text");
}

// Only a JSON true counts. Unlike Str this never throws: a missing field, a number or the text
// "true" all read as false.
bool Flag(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Returns a reference into j, so j must outlive its use. The empty list is static because a
// reference to a local one would dangle. A value of another type throws instead of passing for an
// empty list.
const json& Array(const json& j, const char* key) {
    static const json empty = json::array();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return empty;
    if (!it->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    return *it;
}

// The position in the table is the number stored in TComType::Kind, so "coclass" gives 5 and the
// order of the names must not change. A missing kind gives 3, "interface", the same as the default
// in TComType.
uint8_t TypeKind(const std::string& kind) {
    static const char* names[] = {"enum", "record", "module", "interface", "dispatch", "coclass", "alias", "union"};
    if (kind.empty()) return 3;
    for (uint8_t i = 0; i < 8; ++i)
        if (SameText(kind, names[i])) return i;
    throw std::runtime_error("unknown type kind \"" + kind + "\"");
}

// "property" is another word for "get", and a member without a kind is a method. Any other word
// throws, which makes the whole load fail.
uint8_t InvokeKind(const std::string& kind) {
    if (kind.empty() || SameText(kind, "method")) return 1;
    if (SameText(kind, "get") || SameText(kind, "property")) return 2;
    if (SameText(kind, "put")) return 4;
    throw std::runtime_error("unknown member kind \"" + kind + "\"");
}

// Serves both the parameters of type members and the "in" and "out" lists of WMI methods. Keeps
// the document's order and does not insist on a name or a type.
std::vector<TComParam> Params(const json& j, const char* key) {
    std::vector<TComParam> params;
    for (const json& p : Array(j, key)) {
        if (!p.is_object()) throw std::runtime_error(std::string("an entry of \"") + key + "\" is not an object");
        params.push_back(TComParam{Str(p, "name"), Str(p, "type"), Flag(p, "optional")});
    }
    return params;
}

void RequireName(const std::string& name, const char* what) {
    if (name.empty()) throw std::runtime_error(std::string(what) + " without a name");
}

// Builds the whole content in a local object and throws at the first fault. The live registry is
// not touched here, which is what lets LoadComRegistry leave it unchanged when a document is
// refused.
TComRegistryData Parse(const std::string& text) {
    json doc = json::parse(text);
    if (!doc.is_object()) throw std::runtime_error("the document is not an object");
    TComRegistryData data;
    // A section that is missing or null is skipped, so the document {} is valid and gives an empty
    // registry.
    if (auto it = doc.find("progids"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) throw std::runtime_error("\"progids\" is not an object");
        for (auto& [id, entry] : it->items()) {
            if (!entry.is_object()) throw std::runtime_error("ProgID \"" + id + "\" is not an object");
            RequireName(id, "a ProgID");
            data.ProgIds.push_back(TComProgId{id, Str(entry, "library"), Str(entry, "class")});
        }
    }
    for (const json& l : Array(doc, "libraries")) {
        if (!l.is_object()) throw std::runtime_error("a library is not an object");
        // The values are positional and must follow the order of the fields in TComLibrary.
        TComLibrary lib{Str(l, "name"), Str(l, "file"), Str(l, "guid"), Str(l, "description"), {}};
        RequireName(lib.Name, "a library");
        if (lib.File.empty()) lib.File = lib.Name;
        for (const json& t : Array(l, "types")) {
            if (!t.is_object()) throw std::runtime_error("a type of \"" + lib.Name + "\" is not an object");
            TComType type;
            type.Name = Str(t, "name");
            RequireName(type.Name, "a type");
            type.Kind = TypeKind(Str(t, "kind"));
            type.Doc = Str(t, "doc");
            for (const json& m : Array(t, "members")) {
                if (!m.is_object()) throw std::runtime_error("a member of \"" + type.Name + "\" is not an object");
                TComMember member;
                member.Name = Str(m, "name");
                RequireName(member.Name, "a member");
                member.Invoke = InvokeKind(Str(m, "kind"));
                member.Params = Params(m, "params");
                member.Result = Str(m, "result");
                member.Doc = Str(m, "doc");
                member.Hidden = Flag(m, "hidden");
                member.Restricted = Flag(m, "restricted");
                member.NonBrowsable = Flag(m, "nonbrowsable");
                type.Members.push_back(std::move(member));
            }
            for (const json& i : Array(t, "implements")) {
                if (!i.is_string()) throw std::runtime_error("\"implements\" holds no names");
                type.Implements.push_back(i.get<std::string>());
            }
            for (const json& c : Array(t, "constants")) {
                if (!c.is_object()) throw std::runtime_error("a constant is not an object");
                type.Constants.push_back(TComConstant{Str(c, "name"), Str(c, "value")});
            }
            lib.Types.push_back(std::move(type));
        }
        for (const json& g : Array(l, "interfaces")) {
            if (!g.is_string()) throw std::runtime_error("\"interfaces\" holds no GUIDs");
            lib.Interfaces.push_back(g.get<std::string>());
        }
        // From here on the library is const and shared, which is why the Find functions can hand
        // it out without copying it and readers need no lock.
        data.Libraries.push_back(std::make_shared<const TComLibrary>(std::move(lib)));
    }
    if (auto it = doc.find("wmi"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) throw std::runtime_error("\"wmi\" is not an object");
        for (auto& [name, classes] : it->items()) {
            if (!classes.is_array()) throw std::runtime_error("namespace \"" + name + "\" is not a list");
            TWmiNamespace ns;
            // Normalised before the name check, so a key of blanks only counts as missing and is
            // refused.
            ns.Name = NormaliseNamespace(name);
            RequireName(ns.Name, "a namespace");
            for (const json& c : classes) {
                if (!c.is_object()) throw std::runtime_error("a class of \"" + name + "\" is not an object");
                TWmiClass cls{Str(c, "name"), Str(c, "description"), {}, {}};
                RequireName(cls.Name, "a WMI class");
                for (const json& p : Array(c, "properties")) {
                    if (!p.is_object()) throw std::runtime_error("a property is not an object");
                    TWmiProperty prop{Str(p, "name"), Str(p, "type"), Str(p, "description"), {}};
                    // Texts are taken as they are because dump would put quotes around them; other
                    // values use their JSON form, so 0 and "0" both give "0".
                    for (const json& v : Array(p, "valueMap"))
                        prop.ValueMap.push_back(v.is_string() ? v.get<std::string>() : v.dump());
                    cls.Properties.push_back(std::move(prop));
                }
                for (const json& m : Array(c, "methods")) {
                    if (!m.is_object()) throw std::runtime_error("a method is not an object");
                    cls.Methods.push_back(
                        TWmiMethod{Str(m, "name"), Str(m, "description"), Params(m, "in"), Params(m, "out")});
                }
                ns.Classes.push_back(std::move(cls));
            }
            data.Namespaces.push_back(std::make_shared<const TWmiNamespace>(std::move(ns)));
        }
    }
    return data;
}

}  // namespace
}  // namespace com

// Parses before taking the lock, so other threads can go on reading the old content meanwhile. The
// catch covers the JSON library's syntax errors as well as the runtime_errors thrown by Parse, and
// both end up in error.
bool LoadComRegistry(const std::string& jsonText, std::string& error) {
    error.clear();
    com::TComRegistryData data;
    try {
        data = com::Parse(jsonText);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    {
        std::lock_guard lock(com::RegistryLock());
        // Libraries and namespaces that callers still hold survive this replacement through their
        // shared pointers.
        com::Registry() = std::move(data);
    }
    // The layers' own locks come before the registry's: never taken under it.
    com::ResetTypeLibRecords();
    com::ResetWmiConnections();
    return true;
}

// Puts the file name in front of a parse message. An empty file opens without trouble but then
// fails in the parser, so it too returns false and leaves the registry as it was.
bool LoadComRegistryFile(const std::string& fileName, std::string& error) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        error = "cannot read \"" + fileName + "\"";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!LoadComRegistry(text.str(), error)) {
        error = fileName + ": " + error;
        return false;
    }
    return true;
}

// Ends the lock's scope before the two resets, in the same order as LoadComRegistry.
void ClearComRegistry() {
    {
        std::lock_guard lock(com::RegistryLock());
        com::Registry() = com::TComRegistryData();
    }
    com::ResetTypeLibRecords();
    com::ResetWmiConnections();
}

}  // namespace orvik

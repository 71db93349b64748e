// COM type libraries over the registry of our own.
#include "platform/com/type_libraries.h"

#include "platform/com/com_registry_data.h"

#include <sstream>

namespace orvik {

TTypeLibNotify TypeLibNotify;
TComItemFormatter ComItemFormatter;

namespace com {

namespace {

struct TProgIdCacheEntry {
    std::string ProgId;
    int Index;
};

std::vector<TTypeLibInfo>& Records() {
    static std::vector<TTypeLibInfo> records;
    return records;
}

std::vector<TProgIdCacheEntry>& ProgIdCache() {
    static std::vector<TProgIdCacheEntry> cache;
    return cache;
}

int CachedIndex(const std::string& progId) {
    for (const TProgIdCacheEntry& e : ProgIdCache())
        if (SameText(e.ProgId, progId)) return e.Index;
    return -1;
}

// Reads the library of a ProgID into Info (the registry's "load").
bool LoadByProgId(const std::string& progId, TTypeLibInfo& info) {
    const TComProgId* p = FindProgId(progId);
    const TComLibrary* lib = p ? FindLibraryByName(p->Library) : nullptr;
    if (!lib) return false;
    info.FileName = lib->File;
    info.LibID = lib->Guid;
    info.Description = lib->Description;
    info.Loaded = true;
    if (TypeLibNotify) TypeLibNotify(info, 1);
    return true;
}

// The well-known aliases a ProgID brings to its library record.
void AddProgIdAliases(TTypeLibInfo& info, const std::string& progId) {
    std::string pair;
    if (SameText(progId, "Msxml2.DOMDocument") || SameText(progId, "Msxml.DOMDocument")) pair = "XmlDocument=DOMDocument";
    else if (SameText(progId, "Msxml2.XMLHTTP")) pair = "XMLHttpRequest=XMLHTTP";
    if (pair.empty()) return;
    std::stringstream in(info.Aliases);
    std::string part;
    while (std::getline(in, part, ','))
        if (SameText(part, pair)) return;
    if (!info.Aliases.empty()) info.Aliases += ',';
    info.Aliases += pair;
}

// The record of Index, loaded again when it was released; nil when out of range.
TTypeLibInfo* RecordOf(int index, bool load) {
    if (index < 0 || size_t(index) >= Records().size()) return nullptr;
    TTypeLibInfo& rec = Records()[size_t(index)];
    if (load && !rec.Loaded && !rec.ProgID.empty()) LoadByProgId(rec.ProgID, rec);
    return &rec;
}

const TComType* FindTypeIn(const TComLibrary& lib, const std::string& name) {
    for (const TComType& t : lib.Types)
        if (SameText(t.Name, name)) return &t;
    return nullptr;
}

// A type of a loaded library by name (aliases mapped); a class stands for its first interface.
// Enumerations, records, modules and the like give nil.
const TComType* FindTypeInfo(int libIndex, const std::string& typeName, const TComLibrary** libOut = nullptr) {
    if (typeName.empty()) return nullptr;
    TTypeLibInfo* rec = RecordOf(libIndex, true);
    if (!rec || !rec->Loaded) return nullptr;
    const TComLibrary* lib = FindLibraryByFile(rec->FileName);
    if (!lib) return nullptr;
    if (libOut) *libOut = lib;
    std::string name = typeName;
    std::stringstream in(rec->Aliases);
    std::string pair;
    while (std::getline(in, pair, ',')) {
        size_t eq = pair.find('=');
        if (eq != std::string::npos && SameText(pair.substr(0, eq), typeName)) {
            name = pair.substr(eq + 1);
            break;
        }
    }
    const TComType* type = FindTypeIn(*lib, name);
    if (!type) return nullptr;
    switch (type->Kind) {
        case tkInterface:
        case tkDispatch:
            return type;
        case tkCoClass:
            for (const std::string& impl : type->Implements) {
                const TComType* t = FindTypeIn(*lib, impl);
                if (t && (t->Kind == tkInterface || t->Kind == tkDispatch)) return t;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

const TComMember* FindMember(const TComType& type, const std::string& name) {
    for (const TComMember& m : type.Members)
        if (!m.Hidden && SameText(m.Name, name)) return &m;
    return nullptr;
}

std::string FormatSignature(const TComMember& m, uint32_t flags) {
    std::string params;
    for (const TComParam& p : m.Params) {
        std::string text;
        if (!(flags & 0x40)) text = p.Name;
        if (flags & 2) text += ": " + p.Type;
        if (p.Optional && !(flags & 0x40)) text = "[" + text + "]";
        if (text.empty()) continue;
        if (!params.empty()) params += ", ";
        params += text;
    }
    if (!params.empty()) params = "(" + params + ")";
    if ((flags & 4) && !m.Result.empty()) params += params.empty() ? m.Result : ": " + m.Result;
    return params;
}

bool IsObjectResult(const TComLibrary& lib, const std::string& type) {
    if (SameText(type, "IDispatch") || SameText(type, "Variant") || SameText(type, "IUnknown")) return true;
    const TComType* t = FindTypeIn(lib, type);
    return t && (t->Kind == tkInterface || t->Kind == tkDispatch || t->Kind == tkCoClass);
}

std::string Wrap(const std::string& kind, const std::string& name) {
    return ComItemFormatter ? ComItemFormatter(kind, name, std::string(), std::string()) : name;
}

const char* KindName(uint8_t kind) {
    static const char* names[] = {"ENUM", "RECORD", "MODULE", "INTERFACE", "DISPATCH", "COCLASS", "ALIAS", "UNION", "MAX"};
    return kind <= tkMax ? names[kind] : "";
}

}  // namespace

void ResetTypeLibRecords() {
    Records().clear();
    ProgIdCache().clear();
}

}  // namespace com

using namespace com;

bool FindTypeLibInfo(const std::string& progId, int& index) {
    std::lock_guard lock(RegistryLock());
    index = CachedIndex(progId);
    if (index >= 0) return true;
    TTypeLibInfo local;
    if (progId.empty() || !LoadByProgId(progId, local)) return false;
    for (size_t i = 0; i < Records().size(); ++i) {
        TTypeLibInfo& rec = Records()[i];
        if (!SameText(rec.FileName, local.FileName)) continue;
        index = int(i);
        ProgIdCache().push_back(TProgIdCacheEntry{progId, index});
        AddProgIdAliases(rec, progId);
        return true;
    }
    local.ProgID = progId;
    local.LibID = UpperText(local.LibID);
    AddProgIdAliases(local, progId);
    Records().push_back(std::move(local));
    index = int(Records().size() - 1);
    ProgIdCache().push_back(TProgIdCacheEntry{progId, index});
    return true;
}

bool GetTypeLibInfo(int index, TTypeLibInfo& info, bool load) {
    std::lock_guard lock(RegistryLock());
    TTypeLibInfo* rec = RecordOf(index, load);
    if (!rec) {
        info = TTypeLibInfo();
        return false;
    }
    info = *rec;
    return true;
}

void GetTypeLibCoClassName(const std::string& progId, int libIndex, std::string& name) {
    name.clear();
    std::lock_guard lock(RegistryLock());
    const TComProgId* p = FindProgId(progId);
    TTypeLibInfo* rec = RecordOf(libIndex, true);
    const TComLibrary* lib = rec ? FindLibraryByFile(rec->FileName) : nullptr;
    if (!p || !lib || !FindLibraryByName(p->Library) || !SameText(FindLibraryByName(p->Library)->File, lib->File))
        return;
    if (const TComType* t = FindTypeIn(*lib, p->ClassName)) name = t->Name;
}

void GetProgIdDefaultType(const std::string& progId, int libIndex, std::string& typeName) {
    typeName.clear();
    std::string className;
    GetTypeLibCoClassName(progId, libIndex, className);
    if (className.empty()) return;
    std::lock_guard lock(RegistryLock());
    if (const TComType* t = FindTypeInfo(libIndex, className)) typeName = t->Name;
}

void ListTypeLibTypes(int libIndex, TComList& list, uint32_t flags) {
    std::lock_guard lock(RegistryLock());
    TTypeLibInfo* rec = RecordOf(libIndex, true);
    const TComLibrary* lib = rec && rec->Loaded ? FindLibraryByFile(rec->FileName) : nullptr;
    if (!lib) return;
    for (const TComType& t : lib->Types) {
        if ((flags & 2) && t.Kind != tkDispatch) continue;
        std::string text = t.Name;
        if (flags & 1) text += std::string(" - ") + KindName(t.Kind);
        list.push_back(TComListEntry{text, t.Kind});
    }
}

void ListTypeLibTypeMembers(int libIndex, const std::string& typeName, TComList& list, uint32_t flags) {
    std::lock_guard lock(RegistryLock());
    const TComLibrary* lib = nullptr;
    const TComType* type = FindTypeInfo(libIndex, typeName, &lib);
    if (!type) return;
    std::string previous = std::string(1, '\0');
    for (const TComMember& m : type->Members) {
        if (m.Hidden || SameText(m.Name, previous)) continue;
        previous = m.Name;
        std::string text = m.Name;
        if (flags != 0) {
            if ((flags & 0x20) && !IsObjectResult(*lib, m.Result)) continue;
            std::string kind = (flags & 1) ? (m.Invoke == 2 || m.Invoke == 4 ? "property" : "method") : "";
            if (flags & 0x10) text = Wrap(kind, m.Name);
            else if (!kind.empty()) text = kind + " " + text;
            std::string sig = FormatSignature(m, flags);
            if (!sig.empty()) text += " " + sig;
        }
        list.push_back(TComListEntry{text, 1});
    }
}

void GetTypeLibMemberSignature(int libIndex, const std::string& typeName, const std::string& memberName,
                               uint32_t flags, std::string& text) {
    text.clear();
    std::lock_guard lock(RegistryLock());
    const TComType* type = FindTypeInfo(libIndex, typeName);
    const TComMember* m = type ? FindMember(*type, memberName) : nullptr;
    if (m) text = FormatSignature(*m, flags);
}

void GetTypeLibMemberType(int libIndex, const std::string& typeName, const std::string& memberName,
                          std::string& typeText) {
    typeText.clear();
    std::lock_guard lock(RegistryLock());
    const TComType* type = FindTypeInfo(libIndex, typeName);
    const TComMember* m = type ? FindMember(*type, memberName) : nullptr;
    if (m) typeText = m->Result;
}

void GetTypeLibTypeDescription(int libIndex, const std::string& typeName, std::string& text) {
    text.clear();
    std::lock_guard lock(RegistryLock());
    if (const TComType* type = FindTypeInfo(libIndex, typeName)) text = type->Doc;
}

bool ListTypeLibMemberDetails(int libIndex, const std::string& typeName, const std::string& memberName,
                              int paramIndex, TComList& list, uint32_t flags) {
    std::lock_guard lock(RegistryLock());
    const TComLibrary* lib = nullptr;
    const TComType* type = FindTypeInfo(libIndex, typeName, &lib);
    const TComMember* m = type ? FindMember(*type, memberName) : nullptr;
    if (!m || paramIndex < -1 || paramIndex >= int(m->Params.size())) return false;
    const std::string& typeText = paramIndex == -1 ? m->Result : m->Params[size_t(paramIndex)].Type;
    const TComType* values = FindTypeIn(*lib, typeText);
    if (!values) return false;
    size_t before = list.size();
    std::string previous = std::string(1, '\0');
    for (const TComConstant& c : values->Constants) {
        if (SameText(c.Name, previous)) continue;
        previous = c.Name;
        std::string text = c.Name;
        if (flags != 0) {
            if (flags & 8) text = Wrap(std::string(), c.Name);
            if (values->Kind == tkEnum) {
                if (flags & 2) text += "  " + c.Value;
                if (flags & 1) text = "const  " + text;
            }
        }
        list.push_back(TComListEntry{text, 0});
    }
    return list.size() > before;
}

bool DescribeTypeLibMember(int libIndex, const std::string& typeName, const std::string& memberName,
                           TComMemberDescription& description) {
    if (SameText(typeName, "ITextStream")) FindTypeLibInfo("Scripting.FileSystemObject", libIndex);
    std::lock_guard lock(RegistryLock());
    const TComType* type = FindTypeInfo(libIndex, typeName.empty() ? memberName : typeName);
    const TComMember* m = type ? FindMember(*type, memberName) : nullptr;
    if (!m) return false;
    std::string text = typeName.empty() ? memberName : typeName + "." + memberName;
    description.ItemKind = (m->Invoke == 2 || m->Invoke == 4) ? 10 : 9;
    text = std::string(description.ItemKind == 10 ? "property" : "method") + " " + text;
    description.ResultType = FormatSignature(*m, 0x44);
    size_t names = 1 + m->Params.size();
    description.HasParams = description.ResultType.empty() ? names >= 1 : names > 1;
    std::string sig = FormatSignature(*m, 31);
    if (!sig.empty()) {
        text += ": " + sig;
        if (TTypeLibInfo* rec = RecordOf(libIndex, false)) text += " - " + rec->Description;
    }
    description.Hint = text;
    description.HelpText = m->Doc;
    return true;
}

void ReleaseAllTypeLibs() {
    std::lock_guard lock(RegistryLock());
    for (TTypeLibInfo& rec : Records()) {
        if (!rec.Loaded) continue;
        if (TypeLibNotify) TypeLibNotify(rec, 2);
        rec.Loaded = false;
        rec.LinkedObject.reset();
    }
}

int AddTypeLibInfo(const TTypeLibInfo& info) {
    std::lock_guard lock(RegistryLock());
    Records().push_back(info);
    int index = int(Records().size() - 1);
    if (!info.ProgID.empty() && CachedIndex(info.ProgID) < 0)
        ProgIdCache().push_back(TProgIdCacheEntry{info.ProgID, index});
    return index;
}

void ClearTypeLibInfos() {
    std::lock_guard lock(RegistryLock());
    ResetTypeLibRecords();
}

}  // namespace orvik

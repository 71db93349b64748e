// COM type libraries over the registry of our own. The record list (one record per library file,
// indexes never reused) has its lock; the sorted ProgID cache has its own. Finding a library takes
// the list's lock, then the cache's, and holds both while it reads the registry, fills the record
// and tells TypeLibNotify. Every other operation takes a shared reference to the library's data
// under the list lock and works after releasing it.
#include "platform/com/type_libraries.h"

#include "platform/com/com_registry_data.h"

#include <algorithm>
#include <mutex>
#include <sstream>

namespace orvik {

// Called with 1 once a record is filled and with 2 just before its library is dropped. Both calls
// come while the list lock is held, and that lock is not recursive, so a handler must not call
// back into functions here that take it.
TTypeLibNotify TypeLibNotify;
// Optional: while it is not set, names go into the lists unchanged.
TComItemFormatter ComItemFormatter;

namespace com {

namespace {

// The interface GUID through which the DOM element library is found and reloaded.
constexpr const char* HtmlElementGuid = "{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}";

// The position of a record in the vector is the index callers hold. Info survives a release, and
// its ProgID is what brings the library back.
struct TRecord {
    TTypeLibInfo Info;
    std::shared_ptr<const TComLibrary> Lib;  // the "loaded library"; nil after a release
};

// Several entries may carry the same Index, since different ProgIDs can lead to one library file.
struct TCacheEntry {
    std::string ProgId;
    int Index;
};

// Where both locks are needed, this one is taken first and CacheLock second; the opposite order in
// any one place could deadlock.
std::mutex& ListLock() {
    static std::mutex lock;
    return lock;
}
std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}
std::vector<TRecord>& Records() {
    static std::vector<TRecord> records;
    return records;
}
// Sorted by ProgID without regard to case.
std::vector<TCacheEntry>& Cache() {
    static std::vector<TCacheEntry> cache;
    return cache;
}

// The cache is sorted by this order and searched by it. Changing the comparison in only one of the
// two uses would make lower_bound miss entries.
int CompareText(const std::string& a, const std::string& b) {
    return UpperText(a).compare(UpperText(b));
}

// Under the cache lock.
int CachedIndex(const std::string& progId) {
    auto& cache = Cache();
    // lower_bound gives the first entry not below progId, which may be just the place where it
    // would go, so equality is tested before the index is used.
    auto it = std::lower_bound(cache.begin(), cache.end(), progId,
                               [](const TCacheEntry& e, const std::string& id) { return CompareText(e.ProgId, id) < 0; });
    return it != cache.end() && CompareText(it->ProgId, progId) == 0 ? it->Index : -1;
}

void CacheProgId(const std::string& progId, int index) {
    auto& cache = Cache();
    auto it = std::lower_bound(cache.begin(), cache.end(), progId,
                               [](const TCacheEntry& e, const std::string& id) { return CompareText(e.ProgId, id) < 0; });
    // The first index stored for a ProgID stays. Otherwise the new entry goes in at the found
    // place, which keeps the cache sorted.
    if (it != cache.end() && CompareText(it->ProgId, progId) == 0) return;
    cache.insert(it, TCacheEntry{progId, index});
}

// Reads a library into Record: by the ProgID's class, or (HTMLElement) by an interface GUID; the
// registry's "LoadTypeLib". Tells TypeLibNotify.
bool LoadLibrary(const std::string& progId, TRecord& record) {
    std::shared_ptr<const TComLibrary> lib;
    // This one name is not looked up as a ProgID; its library is found through the interface GUID.
    if (SameText(progId, "HTMLElement")) {
        lib = FindLibraryByInterface(HtmlElementGuid);
    } else {
        TComProgId p;
        // Two steps: the ProgID gives the name of its library, and the name gives the library.
        if (FindProgId(progId, p)) lib = FindLibraryByName(p.Library);
    }
    // Nothing has been written to the record yet, so a failed reload leaves it as it was.
    if (!lib) return false;
    // ProgID and Aliases are not touched here, so a reload keeps the aliases gathered earlier.
    record.Lib = lib;
    record.Info.FileName = lib->File;
    record.Info.LibID = UpperText(lib->Guid);
    record.Info.Description = lib->Description;
    record.Info.Loaded = true;
    if (TypeLibNotify) TypeLibNotify(record.Info, 1);
    return true;
}

// The well-known aliases a ProgID brings to its library record.
void AddProgIdAliases(TTypeLibInfo& info, const std::string& progId) {
    std::string pair;
    // Each pair reads alias=real name: with "XmlDocument=DOMDocument" in a record, FindTypeInfo
    // answers a request for XmlDocument with the type DOMDocument.
    if (SameText(progId, "Msxml2.DOMDocument") || SameText(progId, "Msxml.DOMDocument")) pair = "XmlDocument=DOMDocument";
    else if (SameText(progId, "Msxml2.XMLHTTP")) pair = "XMLHttpRequest=XMLHTTP";
    if (pair.empty()) return;
    std::stringstream in(info.Aliases);
    std::string part;
    // A pair already present is not added twice, as when both Msxml2.DOMDocument and
    // Msxml.DOMDocument lead to the same record.
    while (std::getline(in, part, ','))
        if (SameText(part, pair)) return;
    // Pairs are separated by commas: after Msxml2.DOMDocument and then Msxml2.XMLHTTP on one
    // record, the text is "XmlDocument=DOMDocument,XMLHttpRequest=XMLHTTP".
    if (!info.Aliases.empty()) info.Aliases += ',';
    info.Aliases += pair;
}

// Under the list lock: the record of Index, loaded again first with Load; nil out of range.
TRecord* RecordOf(int index, bool load) {
    if (index < 0 || size_t(index) >= Records().size()) return nullptr;
    TRecord& rec = Records()[size_t(index)];
    // A record without a ProgID cannot be loaded again. When loading fails the record is still
    // returned, so callers that need the data must test Lib. The pointer holds only under the list
    // lock, because adding a record may move them all.
    if (load && !rec.Lib && !rec.Info.ProgID.empty()) LoadLibrary(rec.Info.ProgID, rec);
    return &rec;
}

// A library's data and aliases, taken under the list lock (loaded again when released).
struct TLibRef {
    // This shared reference keeps the library's types alive after the lock is released, even if
    // ReleaseAllTypeLibs runs meanwhile. Pointers to types and members found through it are good
    // only as long as the TLibRef lives.
    std::shared_ptr<const TComLibrary> Lib;
    std::string Aliases, Description;
};
TLibRef LibraryOf(int index) {
    std::lock_guard lock(ListLock());
    TRecord* rec = RecordOf(index, true);
    // An index out of range and a library that cannot be loaded look the same to callers: an empty
    // Lib.
    if (!rec || !rec->Lib) return {};
    return TLibRef{rec->Lib, rec->Info.Aliases, rec->Info.Description};
}

const TComType* FindTypeIn(const TComLibrary& lib, const std::string& name) {
    for (const TComType& t : lib.Types)
        if (SameText(t.Name, name)) return &t;
    return nullptr;
}

// A type by name (aliases mapped); a class stands for its first interface, whatever its
// implementation flags. Enumerations, records, modules and the like give nil.
const TComType* FindTypeInfo(const TLibRef& ref, const std::string& typeName) {
    if (typeName.empty() || !ref.Lib) return nullptr;
    std::string name = typeName;
    std::stringstream in(ref.Aliases);
    std::string pair;
    // The first alias that matches wins and is mapped once. For "XMLHttpRequest=XMLHTTP" eq is 14,
    // so the left part is compared with typeName and the text from 15 on, "XMLHTTP", becomes the
    // name to find.
    while (std::getline(in, pair, ',')) {
        size_t eq = pair.find('=');
        if (eq != std::string::npos && SameText(pair.substr(0, eq), typeName)) {
            name = pair.substr(eq + 1);
            break;
        }
    }
    const TComType* type = FindTypeIn(*ref.Lib, name);
    if (!type) return nullptr;
    switch (type->Kind) {
        case tkInterface:
        case tkDispatch:
            return type;
        case tkCoClass:
            // Names that are not in this library, or that are not interfaces, are passed over; a
            // class with no usable one gives nil.
            for (const std::string& impl : type->Implements) {
                const TComType* t = FindTypeIn(*ref.Lib, impl);
                if (t && (t->Kind == tkInterface || t->Kind == tkDispatch)) return t;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

// The first browsable member of that name.
const TComMember* FindMember(const TComType& type, const std::string& name) {
    for (const TComMember& m : type.Members)
        if (m.Browsable() && SameText(m.Name, name)) return &m;
    return nullptr;
}

// The parameters read of a member: at most 63 (the name is the 64th name).
size_t ParamCount(const TComMember& m) { return std::min(m.Params.size(), MaxMemberNames - 1); }

// Flag 2 adds parameter types, 4 adds the result, and 0x40 leaves out names and brackets. For a
// parameter Name of type String, an optional Overwrite of type Boolean and the result ITextStream,
// flags 6 give "(Name: String, [Overwrite: Boolean]): ITextStream".
std::string FormatSignature(const TComMember& m, uint32_t flags) {
    std::string params;
    for (size_t i = 0; i < ParamCount(m); ++i) {
        const TComParam& p = m.Params[i];
        std::string text;
        if (!(flags & 0x40)) text = p.Name;
        if (flags & 2) text += ": " + p.Type;
        if (p.Optional && !(flags & 0x40)) text = "[" + text + "]";
        // With 0x40 and without 2 each parameter comes out empty and is skipped, so no parentheses
        // or stray commas appear.
        if (text.empty()) continue;
        if (!params.empty()) params += ", ";
        params += text;
    }
    if (!params.empty()) params = "(" + params + ")";
    // The ": " stands only between parameters and result; without parameters the result type is
    // the whole text.
    if ((flags & 4) && !m.Result.empty()) params += params.empty() ? m.Result : ": " + m.Result;
    return params;
}

// The three general types count as objects by name alone. Any other type counts only if this
// library declares it as an interface or class, so one declared elsewhere does not.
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
    // The table is indexed by the kind's number, so its order must follow the kind constants; a
    // number above tkMax gives an empty text.
    return kind <= tkMax ? names[kind] : "";
}

}  // namespace

void ResetTypeLibRecords() {
    std::lock_guard list(ListLock());
    std::lock_guard cache(CacheLock());
    // Both tables are emptied under both locks, since cache entries are positions in the records.
    // Indexes handed out before this no longer stand for their libraries.
    Records().clear();
    Cache().clear();
}

}  // namespace com

using namespace com;

bool FindTypeLibInfo(const std::string& progId, int& index) {
    index = -1;
    std::lock_guard list(ListLock());
    std::lock_guard cache(CacheLock());
    const int cached = CachedIndex(progId);
    // A hit does not load anything: a released library stays released until an operation asks for
    // its data.
    if (cached >= 0) {
        index = cached;
        return true;
    }
    // Loaded into a record outside the table, so a failure adds nothing and leaves index at -1.
    TRecord local;
    if (progId.empty() || !LoadLibrary(progId, local)) return false;
    for (size_t i = 0; i < Records().size(); ++i) {
        TRecord& rec = Records()[i];
        if (!SameText(rec.Info.FileName, local.Info.FileName)) continue;
        // The library of that file is loaded already: the new load is dropped (no event 2).
        index = int(i);
        // The further ProgID is cached with the existing index, so the next lookup needs no load,
        // and its aliases join those of the shared record.
        CacheProgId(progId, index);
        AddProgIdAliases(rec.Info, progId);
        return true;
    }
    // The first ProgID that found the file remains the record's own, and RecordOf reloads by it.
    local.Info.ProgID = progId;
    AddProgIdAliases(local.Info, progId);
    Records().push_back(std::move(local));
    index = int(Records().size() - 1);
    CacheProgId(progId, index);
    return true;
}

bool GetTypeLibInfo(int index, TTypeLibInfo& info, bool load) {
    std::lock_guard lock(ListLock());
    // With load set, true still means only that the index exists; a library that was released and
    // could not be loaded again shows as Loaded false in info.
    TRecord* rec = RecordOf(index, load);
    if (!rec) {
        info = TTypeLibInfo();
        return false;
    }
    info = rec->Info;
    return true;
}

void GetTypeLibCoClassName(const std::string& progId, int libIndex, std::string& name) {
    name.clear();
    TComProgId p;
    TLibRef ref = LibraryOf(libIndex);
    if (!ref.Lib || !FindProgId(progId, p)) return;
    std::shared_ptr<const TComLibrary> own = FindLibraryByName(p.Library);
    // The ProgID must belong to the library of libIndex. Without this test, a class of the same
    // name in another library would be taken for it.
    if (!own || !SameText(own->File, ref.Lib->File)) return;
    if (const TComType* t = FindTypeIn(*ref.Lib, p.ClassName)) name = t->Name;
}

void GetProgIdDefaultType(const std::string& progId, int libIndex, std::string& typeName) {
    typeName.clear();
    std::string className;
    // This call takes and releases the list lock itself, as does LibraryOf below. Neither may be
    // called with the lock held.
    GetTypeLibCoClassName(progId, libIndex, className);
    if (className.empty()) return;
    const TLibRef ref = LibraryOf(libIndex);  // held while its data is read
    // The class name leads to the class's first interface, so the answer is an interface name and
    // not the class name.
    if (const TComType* t = FindTypeInfo(ref, className)) typeName = t->Name;
}

void ListTypeLibTypes(int libIndex, TComList& list, uint32_t flags) {
    TLibRef ref = LibraryOf(libIndex);
    if (!ref.Lib) return;
    for (const TComType& t : ref.Lib->Types) {
        // Flag 2 keeps only dispatch types and flag 1 adds the kind, as in "Name - DISPATCH".
        // Entries are added to what the list already holds.
        if ((flags & 2) && t.Kind != tkDispatch) continue;
        std::string text = t.Name;
        if (flags & 1) text += std::string(" - ") + KindName(t.Kind);
        list.push_back(TComListEntry{text, t.Kind});
    }
}

void ListTypeLibTypeMembers(int libIndex, const std::string& typeName, TComList& list, uint32_t flags) {
    TLibRef ref = LibraryOf(libIndex);
    const TComType* type = FindTypeInfo(ref, typeName);
    if (!type) return;
    // A single null character is a start value that differs from ordinary names and from an empty
    // one, so the first member is not taken for a repeat.
    std::string previous = std::string(1, '\0');
    for (const TComMember& m : type->Members) {
        // Only neighbours of the same name are merged, as when a property's read and write forms
        // follow each other. Repeats further apart are both listed.
        if (!m.Browsable() || SameText(m.Name, previous)) continue;
        previous = m.Name;
        std::string text = m.Name;
        if (flags != 0) {
            if ((flags & 0x20) && !IsObjectResult(*ref.Lib, m.Result)) continue;
            std::string kind = (flags & 1) ? (m.Invoke == 2 || m.Invoke == 4 ? "property" : "method") : "";
            // With 0x10 the kind is handed to the formatter; otherwise it is put in front as a
            // word. Flags 7 give, for example, "method Open (Name: String): ITextStream".
            if (flags & 0x10) text = Wrap(kind, m.Name);
            else if (!kind.empty()) text = kind + " " + text;
            std::string sig = FormatSignature(m, flags);
            if (!sig.empty()) text += " " + sig;
        }
        // The number beside the text is 1 for members, 0 for constants and the type's kind in the
        // list of types.
        list.push_back(TComListEntry{text, 1});
    }
}

void GetTypeLibMemberSignature(int libIndex, const std::string& typeName, const std::string& memberName,
                               uint32_t flags, std::string& text) {
    text.clear();
    const TLibRef ref = LibraryOf(libIndex);  // held while its data is read
    const TComType* type = FindTypeInfo(ref, typeName);
    const TComMember* m = type ? FindMember(*type, memberName) : nullptr;
    // An unknown library, type or member leaves the text empty, with no other sign of failure.
    if (m) text = FormatSignature(*m, flags);
}

void GetTypeLibMemberType(int libIndex, const std::string& typeName, const std::string& memberName,
                          std::string& typeText) {
    typeText.clear();
    TLibRef ref = LibraryOf(libIndex);
    const TComType* type = FindTypeInfo(ref, typeName);
    const TComMember* m = type ? FindMember(*type, memberName) : nullptr;
    if (m) typeText = m->Result;
}

void GetTypeLibTypeDescription(int libIndex, const std::string& typeName, std::string& text) {
    text.clear();
    TLibRef ref = LibraryOf(libIndex);
    // For a class this is the description of its first interface, because FindTypeInfo has already
    // replaced the class.
    if (const TComType* type = FindTypeInfo(ref, typeName)) text = type->Doc;
}

bool ListTypeLibMemberDetails(int libIndex, const std::string& typeName, const std::string& memberName,
                              int paramIndex, TComList& list, uint32_t flags) {
    TLibRef ref = LibraryOf(libIndex);
    const TComType* type = FindTypeInfo(ref, typeName);
    const TComMember* m = type ? FindMember(*type, memberName) : nullptr;
    // -1 stands for the member's result, and 0 up to ParamCount - 1 for its parameters. With two
    // parameters, -1, 0 and 1 are accepted.
    if (!m || paramIndex < -1 || paramIndex >= int(ParamCount(*m))) return false;
    const std::string& typeText = paramIndex == -1 ? m->Result : m->Params[size_t(paramIndex)].Type;
    // FindTypeIn is used because FindTypeInfo gives nil for enumerations, which are the usual
    // holders of constants. Aliases are not applied to this name.
    const TComType* values = FindTypeIn(*ref.Lib, typeText);
    if (!values) return false;
    size_t before = list.size();
    std::string previous = std::string(1, '\0');
    for (const TComConstant& c : values->Constants) {
        if (SameText(c.Name, previous)) continue;
        previous = c.Name;
        std::string text = c.Name;
        if (flags != 0) {
            if (flags & 8) text = Wrap(std::string(), c.Name);
            // Values and the word const are added for enumerations only. A constant ForReading
            // with value 1 becomes "const  ForReading  1" with flags 3.
            if (values->Kind == tkEnum) {
                if (flags & 2) text += "  " + c.Value;
                if (flags & 1) text = "const  " + text;
            }
        }
        list.push_back(TComListEntry{text, 0});
    }
    // Compared with the size on entry, because the caller's list may have held entries already.
    return list.size() > before;
}

bool DescribeTypeLibMember(int libIndex, const std::string& typeName, const std::string& memberName,
                           TComMemberDescription& description) {
    // For this type the caller's index is replaced by that of the library found through the
    // ProgID. If that search fails, libIndex becomes -1 and the function returns false.
    if (SameText(typeName, "ITextStream")) FindTypeLibInfo("Scripting.FileSystemObject", libIndex);
    TLibRef ref = LibraryOf(libIndex);
    const TComType* type = FindTypeInfo(ref, typeName.empty() ? memberName : typeName);
    const TComMember* m = type ? FindMember(*type, memberName) : nullptr;
    // The description is written only past this point; on false the caller's copy is unchanged.
    if (!m) return false;
    std::string text = typeName.empty() ? memberName : typeName + "." + memberName;
    // 10 marks a property and 9 a method, by the same Invoke test as in the member list.
    description.ItemKind = (m->Invoke == 2 || m->Invoke == 4) ? 10 : 9;
    text = std::string(description.ItemKind == 10 ? "property" : "method") + " " + text;
    // 0x44 combines 4 and 0x40: the parameters vanish and the bare result type is left.
    description.ResultType = FormatSignature(*m, 0x44);
    const size_t names = 1 + ParamCount(*m);
    description.HasParams = description.ResultType.empty() ? names >= 1 : names > 1;
    // Of the bits in 31, FormatSignature acts on 2 and 4, so types and result are both shown. The
    // hint then reads like "method IStore.Open: (Name: String): ITextStream - " followed by the
    // library's description.
    std::string sig = FormatSignature(*m, 31);
    if (!sig.empty()) {
        text += ": " + sig;
        text += " - " + ref.Description;
    }
    description.Hint = text;
    description.HelpText = m->Doc;
    return true;
}

void ReleaseAllTypeLibs() {
    std::lock_guard lock(ListLock());
    // Records and cache stay, so indexes remain valid, and LibraryOf loads a library again by its
    // ProgID when next asked. An operation already holding a TLibRef finishes on the old data.
    for (TRecord& rec : Records()) {
        if (!rec.Lib) continue;
        // The handler is told first, while the record still has its library and LinkedObject.
        if (TypeLibNotify) TypeLibNotify(rec.Info, 2);
        rec.Lib.reset();
        rec.Info.Loaded = false;
        rec.Info.LinkedObject.reset();
    }
}

int AddTypeLibInfo(const TTypeLibInfo& info) {
    std::lock_guard list(ListLock());
    std::lock_guard cache(CacheLock());
    TRecord rec;
    rec.Info = info;
    // A record added as not loaded gets its library later, through its ProgID, when an operation
    // first needs it.
    if (info.Loaded) rec.Lib = FindLibraryByFile(info.FileName);
    Records().push_back(std::move(rec));
    int index = int(Records().size() - 1);
    // An earlier record keeps the cache entry for the same ProgID. The new one is still added and
    // can be reached by the returned index.
    if (!info.ProgID.empty() && CachedIndex(info.ProgID) < 0) CacheProgId(info.ProgID, index);
    return index;
}

void ClearTypeLibInfos() { ResetTypeLibRecords(); }

// ---- the UTF-16 forms ----

void AppendWideList(const TComList& from, TComWideList& to) {
    for (const TComListEntry& e : from) to.push_back(TComWideListEntry{Utf8ToUtf16(e.Text), e.Object});
}

void AppendList(const TComWideList& from, TComList& to) {
    for (const TComWideListEntry& e : from) to.push_back(TComListEntry{Utf16ToUtf8(e.Text), e.Object});
}

bool FindTypeLibInfoW(const std::u16string& progId, int& index) { return FindTypeLibInfo(Utf16ToUtf8(progId), index); }

void GetTypeLibCoClassNameW(const std::u16string& progId, int libIndex, std::u16string& name) {
    std::string n;
    GetTypeLibCoClassName(Utf16ToUtf8(progId), libIndex, n);
    name = Utf8ToUtf16(n);
}

void ListTypeLibTypesW(int libIndex, TComWideList& list, uint32_t flags) {
    // The UTF-8 form adds to its list; the wide forms that fill a list clear it first, so the
    // result holds this answer alone.
    list.clear();
    TComList l;
    ListTypeLibTypes(libIndex, l, flags);
    AppendWideList(l, list);
}

void ListTypeLibTypeMembersW(int libIndex, const std::u16string& typeName, TComWideList& list, uint32_t flags) {
    list.clear();
    TComList l;
    ListTypeLibTypeMembers(libIndex, Utf16ToUtf8(typeName), l, flags);
    AppendWideList(l, list);
}

void GetTypeLibMemberSignatureW(int libIndex, const std::u16string& typeName, const std::u16string& memberName,
                                uint32_t flags, std::u16string& text) {
    std::string t;
    GetTypeLibMemberSignature(libIndex, Utf16ToUtf8(typeName), Utf16ToUtf8(memberName), flags, t);
    text = Utf8ToUtf16(t);
}

void GetTypeLibMemberTypeW(int libIndex, const std::u16string& typeName, const std::u16string& memberName,
                           std::u16string& typeText) {
    std::string t;
    GetTypeLibMemberType(libIndex, Utf16ToUtf8(typeName), Utf16ToUtf8(memberName), t);
    typeText = Utf8ToUtf16(t);
}

void GetTypeLibTypeDescriptionW(int libIndex, const std::u16string& typeName, std::u16string& text) {
    std::string t;
    GetTypeLibTypeDescription(libIndex, Utf16ToUtf8(typeName), t);
    text = Utf8ToUtf16(t);
}

bool ListTypeLibMemberDetailsW(int libIndex, const std::u16string& typeName, const std::u16string& memberName,
                               int paramIndex, TComWideList& list, uint32_t flags) {
    list.clear();
    TComList l;
    // The list l starts empty, so any is true exactly when at least one entry was produced.
    const bool any = ListTypeLibMemberDetails(libIndex, Utf16ToUtf8(typeName), Utf16ToUtf8(memberName), paramIndex, l,
                                              flags);
    AppendWideList(l, list);
    return any;
}

bool DescribeTypeLibMemberW(int libIndex, const std::u16string& typeName, const std::u16string& memberName,
                            TComMemberDescription& description) {
    // The description is passed straight through, so its texts are filled in just as the UTF-8
    // form writes them.
    return DescribeTypeLibMember(libIndex, Utf16ToUtf8(typeName), Utf16ToUtf8(memberName), description);
}

}  // namespace orvik

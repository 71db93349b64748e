// Loading the object database into definition files, help for its items, type-library binding.
#include "codemodel/objectdb/object_database.h"
#include "foundation/core/caught.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/caret_hooks.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/objectdb/global_definitions.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/scriptlangs/help_index_map.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "platform/com/type_libraries.h"
#include "platform/dbf/dbf_table.h"

#include <climits>
#include <exception>
#include <unordered_map>
#include <vector>

namespace orvik {

namespace {

// Turns pairs of dBase tables into the items of a definition file and answers help questions from
// the same tables. A load opens the tables, records the prefix and help callback in the file, adds
// the objects and then attaches each member through a map from object Id to item index. Nothing
// stays open afterwards: a help question goes through the recorded callback, which opens the
// tables again by prefix and walks from object to member to help number to text. The type-library
// part links a library to such a file and fills it if it is still empty.
constexpr uint32_t ifHasHelp = 0x100;
constexpr uint8_t ikSpecial = 255;
constexpr int64_t FirstObjectId = 4;  // Ids below are reserved: their members are global functions

// These constants index the array that FindFields fills, so their order must match
// MemberFieldNames: mfRetObj is 5 and MemberFieldNames[5] is "RetObj". A field added to one must
// be added at the same place in the other.
enum { mfId, mfName, mfType, mfFuncParams, mfRetType, mfRetObj, mfParamsValues, mfRetValues, mfFlags, mfHelpId };
const char* const MemberFieldNames[] = {"Id",     "Name",         "Type",      "FuncParams", "RetType",
                                        "RetObj", "ParamsValues", "RetValues", "Flags",      "HelpId"};
// Kept in step with ObjectFieldNames in the same way. The array sizes 6 and 10 in the loader's
// signatures must follow a change of either list.
enum { ofId, ofName, ofParent, ofInterface, ofFlags, ofHelpId };
const char* const ObjectFieldNames[] = {"Id", "Name", "Parent", "Interface", "Flags", "HelpId"};

// N is taken from both arrays, so a name list and an index array of different lengths do not
// compile. The search stops at the first missing field and leaves the later entries unset, so the
// indexes may be used only after true.
template <size_t N>
bool FindFields(const TDbfTable& table, const char* const (&names)[N], int32_t (&fields)[N]) {
    for (size_t i = 0; i < N; ++i) {
        fields[i] = table.FieldIndex(names[i]);
        if (fields[i] < 0) return false;
    }
    return true;
}

uint32_t AsFlags(const TDbfTable& t, int32_t field) { return uint32_t(t.AsInteger(field)); }

// Object Id -> item index. Dense while the Ids are about as many as the records, a hash map when
// the numbering is sparse; the allocation never depends on the size of an Id alone.
class TObjectIdMap {
public:
    TObjectIdMap(int64_t lastId, int32_t recordCount) : FLastId(lastId) {
        // With 100 records the limit is 264: a last Id of 264 gives a vector of 265 slots, 265
        // goes to the hash map. A negative last Id also goes there, and Put then refuses whatever
        // it is given.
        if (lastId >= 0 && lastId <= int64_t(recordCount) * 2 + 64) FDense.assign(size_t(lastId) + 1, -1);
        else FSparse = true;
    }
    void Put(int64_t id, int32_t index) {
        // A repeated Id replaces the earlier entry, so members go to the object of the last record
        // with that Id.
        if (id < 0 || id > FLastId) return;
        if (FSparse) FMap[id] = index;
        else FDense[size_t(id)] = index;
    }
    // -1 for an Id that no object took (reserved, refused, outside the map or in a gap).
    int32_t Get(int64_t id) const {
        if (id < 0 || id > FLastId) return -1;
        if (!FSparse) return FDense[size_t(id)];
        auto it = FMap.find(id);
        return it == FMap.end() ? -1 : it->second;
    }

private:
    int64_t FLastId;
    bool FSparse = false;
    std::vector<int32_t> FDense;
    std::unordered_map<int64_t, int32_t> FMap;
};

// Adds one table record at a time to the items. The library is read once, in the constructor, so
// it must be bound to the items before a loader is made; without a library no record is filtered
// and nobody is told of additions.
class TObjectLoader {
public:
    TObjectLoader(const IPtr<ILangsFileItems>& items, uint8_t langKind)
        : Items(items), Lib(items->GetLib()), Opts(GetLangsOptsList()->GetOpts(langKind)) {}

    // Answers the item index, or -1 for a reserved Id or a name the library refuses. The caller
    // stores that -1 in the Id map, which makes the members of such an object global.
    int32_t AddObject(const TDbfTable& t, const int32_t (&f)[6]) {
        if (t.AsInteger(f[ofId]) < FirstObjectId) return -1;
        std::string name = t.AsString(f[ofName]);
        uint32_t flags = AsFlags(t, f[ofFlags]);
        int32_t index;
        // A name starting with '@' becomes a special item and is added anew each time; other names
        // are merged with a class of the same name.
        if (!name.empty() && name[0] == '@') {
            if (Lib && !Lib->AcceptsItem(Items.get(), name, ikSpecial)) return -1;
            index = Items->AddItem(name, -1, Opts, ikSpecial, flags);
        } else {
            if (Lib && !Lib->AcceptsItem(Items.get(), name, ikClass)) return -1;
            TLangsVarInfRec* found = nullptr;
            TVarNameIndexRec classes = Items->GetClassIndex();
            // The sorted indexes are built again for each record, so that a class added by an
            // earlier record is found by this one.
            TIntArray sorted = GetSortedChildIndexes(classes, Items.get(), Opts->CaseSensitive);
            // When the class is there already, its index is reused and the flags are or-ed in, so
            // the members of both sources end up under one item. With append this is how a second
            // table pair extends the first.
            if (Items->FindNameRec(name, found, Opts->CaseSensitive, sorted) && found->Kind == ikClass) {
                index = found->Index;
                found->Flags |= flags;
            } else {
                index = Items->FindOrAddClass(name, Opts, -1, flags, false);
            }
        }
        TLangsVarInfRec* rec = Items->GetItem(index);
        SetItemClassName(*rec, t.AsString(f[ofParent]), Items.get());
        // The help bit comes from the help number as well as from the Flags column.
        // DatabaseItemHasHelp tests this bit without opening a table.
        if (t.AsInteger(f[ofHelpId]) != 0) rec->Flags |= ifHasHelp;
        // The library is told last, when the record already has its class name and help bit.
        if (Lib) Lib->ItemAdded(Items.get(), index);
        return index;
    }

    void AddMember(const TDbfTable& t, const int32_t (&f)[10], int32_t parent) {
        int64_t type = t.AsInteger(f[mfType]);
        // The range is tested before narrowing, since a stored 256 would otherwise wrap to kind 0.
        if (type < 0 || type > 255) return;  // no item kind
        const uint8_t kind = uint8_t(type);
        std::string name = t.AsString(f[mfName]);
        if (Lib && !Lib->AcceptsItem(Items.get(), name, kind)) return;
        int32_t index = Items->AddItem(name, parent, Opts, kind, AsFlags(t, f[mfFlags]));
        TLangsVarInfRec* rec = Items->GetItem(index);
        rec->Params = t.AsString(f[mfFuncParams]);
        int64_t valueType = t.AsInteger(f[mfRetType]);
        // A value type that does not fit a byte becomes 0: 300 gives 0, not the 44 a plain cast
        // would leave.
        rec->ValueType = valueType >= 0 && valueType <= 255 ? uint8_t(valueType) : 0;
        rec->TypeName = t.AsString(f[mfRetObj]);
        rec->EditRare().ExtraText1 = t.AsString(f[mfParamsValues]);
        rec->EditRare().ExtraText2 = t.AsString(f[mfRetValues]);
        if (parent >= 0) rec->EditRare().OwnerIndex = -1;
        if (t.AsInteger(f[mfHelpId]) != 0) rec->Flags |= ifHasHelp;
        if (Lib) Lib->ItemAdded(Items.get(), index);
    }

    IPtr<ILangsFileItems> Items;
    TCustomLangLib* Lib;
    TCustomLangOpts* Opts;
};

// The store writable while the scope lives (as it is during a fill), read-only again afterwards
// when it was so before.
class TWritableItems {
public:
    // FWas is read through FObj, so FObj must stay declared before it. Only a plain pointer is
    // kept: the caller's reference must outlive this scope.
    explicit TWritableItems(const IPtr<ILangsFileItems>& items) : FObj(items->GetObject()), FWas(FObj->ReadOnly) {
        FObj->ReadOnly = false;
    }
    ~TWritableItems() { FObj->ReadOnly = FWas; }
    TWritableItems(const TWritableItems&) = delete;
    TWritableItems& operator=(const TWritableItems&) = delete;

private:
    TILangsFileItems* FObj;
    bool FWas;
};

}  // namespace

// The folder is joined without a separator, so GetDataFolder has to end in one. Prefix "ActX"
// gives "ActXObj.dbf" here and "ActXObjPM.dbf" for the members.
std::string ObjectTableFileName(const std::string& prefix) { return GetDataFolder() + prefix + "Obj.dbf"; }
std::string MemberTableFileName(const std::string& prefix) { return GetDataFolder() + prefix + "ObjPM.dbf"; }

std::string HelpTableFileName(const std::string& prefix, const std::string& helpName) {
    return GetDataFolder() + prefix + HelpTableSuffix(helpName);
}

std::unique_ptr<TDbfTable> OpenDbfTable(const std::string& fileName) {
    auto table = std::make_unique<TDbfTable>();
    if (!table->Open(fileName)) return nullptr;
    return table;
}

bool OpenObjectTables(const std::string& prefix, std::unique_ptr<TDbfTable>& objTable,
                      std::unique_ptr<TDbfTable>& memberTable) {
    objTable.reset();
    memberTable.reset();
    try {
        std::string objName = ObjectTableFileName(prefix), memberName = MemberTableFileName(prefix);
        if (!CheckFileExists(objName) || !CheckFileExists(memberName)) return false;
        objTable = OpenDbfTable(objName);
        memberTable = objTable ? OpenDbfTable(memberName) : nullptr;
    } catch (const std::exception&) {
        LogCaught("Opening the object tables " + prefix);
        memberTable.reset();
    }
    // The caller gets both tables or neither: an object table opened before the member table
    // failed, or before an exception, is closed here.
    if (!memberTable) objTable.reset();
    return objTable && memberTable;
}

bool LoadObjectTables(const IPtr<ILangsFileItems>& items, TDbfTable& objTable, TDbfTable& memberTable, bool append,
                      uint8_t langKind) {
    if (!items) return false;
    int32_t mf[10], of[6];
    if (!FindFields(memberTable, MemberFieldNames, mf)) return false;
    if (objTable.RecordCount() <= 0) return false;
    if (!FindFields(objTable, ObjectFieldNames, of)) return false;

    // The scope starts after the field and record checks and ends on every return, so the
    // read-only state comes back after a failed load too.
    TWritableItems writable(items);
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.MoveTo(0);
    // The checks above ran first, so a table without the needed fields or records leaves the
    // existing items uncleared.
    if (!append) {
        // Clearing binds the base model; the items keep the model they were given.
        TCustomLangLib* lib = items->GetLib();
        items->Clear();
        if (lib && items->GetLib() != lib) items->AddLib(lib, true);
    }
    try {
        TObjectLoader loader(items, langKind);
        // The version mark sits in the Parent field of the first record. The loop below starts at
        // that record again and judges it by its Id like the others.
        if (!objTable.First() || objTable.AsString(of[ofParent]) != "v1") return false;
        // The last record's Id is taken as the highest, so the table must be in ascending Id
        // order: if the last record has Id 50, an earlier one with Id 60 makes no object.
        int64_t lastId = objTable.Last() ? objTable.AsInteger(of[ofId]) : -1;
        TObjectIdMap map(lastId, objTable.RecordCount());
        for (bool ok = objTable.First(); ok; ok = objTable.Next()) {
            int64_t id = objTable.AsInteger(of[ofId]);
            // An Id the map has no place for makes no object, like a refused one.
            int32_t index = (id >= FirstObjectId && id <= lastId) ? loader.AddObject(objTable, of) : -1;
            map.Put(id, index);
        }
        // Members come after all objects because they need the finished map. A member with Id 2
        // finds -1 and is added without a parent, as a global function.
        for (bool ok = memberTable.First(); ok; ok = memberTable.Next())
            loader.AddMember(memberTable, mf, map.Get(memberTable.AsInteger(mf[mfId])));
    } catch (const std::exception&) {
        LogCaught("Loading the object tables");
        return false;
    }
    return true;
}

bool LoadObjectDatabase(const IPtr<ILangsFileItems>& items, const std::string& prefix, uint8_t langKind, bool append,
                        uint32_t flags) {
    if (!items) return false;
    std::unique_ptr<TDbfTable> objTable, memberTable;
    if (!OpenObjectTables(prefix, objTable, memberTable)) return false;
    IPtr<ILangsFile> file = items->GetFile();
    if (file) {
        // The lock covers only these two assignments and is released before the tables are read.
        TLockedFile locked(file);
        locked.Info.DatabasePrefix = prefix;
        locked.Info.HelpCallback = &GetObjectItemHelp;
    }
    LoadObjectTables(items, *objTable, *memberTable, append, langKind);
    if (file) {
        file->ChangeFlags(flags, true);
        file->SetHighlighterKind(langKind);
        file->SetFillTime(DataFoldersNow());
    }
    return true;
}

void GetObjectItemHelp(const IPtr<ILangsFile>& file, const std::string& objectName, const std::string& memberName,
                       std::string& text) {
    text.clear();
    if (!file) return;
    std::string prefix, helpName;
    {
        // The strings are copied out so that the file is not locked during the table reading
        // below.
        TLockedFile locked(file);
        prefix = locked.Info.DatabasePrefix;
        helpName = locked.Info.LibName;
    }
    if (prefix.empty()) return;
    std::unique_ptr<TDbfTable> objTable, memberTable;
    if (!OpenObjectTables(prefix, objTable, memberTable)) return;
    // Without an object name the first record is used, so a global function is looked up only
    // under that record's Id.
    const bool found = objectName.empty() ? objTable->First() : objTable->Locate(TDbfKey::Str("Name", objectName));
    if (!found) return;
    int64_t objectId = 0, helpId = 0;
    objTable->GetInteger("Id", objectId);
    objTable->GetInteger("HelpId", helpId);
    // A member without a help number of its own shows its object's help.
    int64_t memberHelp = 0;
    // With an object help number of 40, a member number of 57 gives 57, while a member with 0, or
    // one not found, keeps 40.
    if (memberTable->Locate(TDbfKey::Int("Id", objectId), TDbfKey::Str("Name", memberName)) &&
        memberTable->GetInteger("HelpId", memberHelp) && memberHelp > 0)
        helpId = memberHelp;
    objTable.reset();
    memberTable.reset();
    if (helpId < 1) return;
    std::string helpFile = HelpTableFileName(prefix, helpName);
    if (!CheckFileExists(helpFile)) return;
    std::unique_ptr<TDbfTable> helpTable = OpenDbfTable(helpFile);
    if (helpTable && helpTable->Locate(TDbfKey::Int("Id", helpId))) helpTable->GetString("Help", text);
}

bool GetFileItemHelp(const IPtr<ILangsFile>& file, const std::string& objectName, const std::string& memberName,
                     std::string& text) {
    text.clear();
    if (!file) return false;
    decltype(TLangsFileInfo::HelpCallback) callback;
    {
        // The callback is copied and called after the lock is released, because GetObjectItemHelp
        // locks the file itself.
        TLockedFile locked(file);
        callback = locked.Info.HelpCallback;
    }
    if (!callback) return false;
    callback(file, objectName, memberName, text);
    return !text.empty();
}

// This opens no table, so true means only that help is recorded; the text DatabaseItemHelpTopic
// finds may still be empty.
bool DatabaseItemHasHelp(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item) {
    if (!items || !(item.Flags & ifHasHelp)) return false;
    IPtr<ILangsFile> file = items->GetFile();
    if (!file) return false;
    TLockedFile locked(file);
    return locked.Info.HelpCallback != nullptr;
}

bool DatabaseItemHelpTopic(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& topic) {
    topic.clear();
    if (!DatabaseItemHasHelp(items, item)) return false;
    // An object is asked for by its own name; a member by its object's name, a global function
    // through the first object.
    std::string objectName, memberName;
    TLangsVarInfRec* parent = nullptr;
    // The member name stays empty for a class or special item, which leaves the object's own help
    // number in force.
    if (item.Kind == ikClass || item.Kind == 255) objectName = item.Name;
    else if (item.ParentIndex >= 0 && items->TryGetItem(item.ParentIndex, parent) && parent) {
        objectName = parent->Name;
        memberName = item.Name;
    } else {
        memberName = item.Name;
    }
    return GetFileItemHelp(items->GetFile(), objectName, memberName, topic);
}

bool GetTypeLibDefinition(int32_t libIndex, int32_t& kind, IPtr<ILangsFileItems>& items) {
    kind = 0;
    items = nullptr;
    TTypeLibInfo info;
    if (!GetTypeLibInfo(libIndex, info) || !info.LinkedFlag || !info.LinkedObject) return false;
    // The holder has no type of its own, so this cast relies on BindTypeLibraryDefinitions having
    // stored exactly an IPtr<ILangsFile>. Storing another type there would make it undefined
    // behaviour.
    IPtr<ILangsFile> file = *static_cast<IPtr<ILangsFile>*>(info.LinkedObject.get());
    if (!file) return false;
    file->GetItems(items);
    kind = 1;
    return bool(items);
}

void InstallObjectDatabaseHooks() {
    ItemHasHelpHook = &DatabaseItemHasHelp;
    ItemHelpTopicHook = &DatabaseItemHelpTopic;
    TypeLibDefinitionHook = &GetTypeLibDefinition;
}

void BindTypeLibraryDefinitions(TTypeLibInfo& typeLib, int32_t event) {
    if (event != 1) return;
    static const char* const WshLibraries[] = {"{F935DC20-1CF0-11D0-ADB9-00C04FD58A0B}",
                                               "{563DC060-B09A-11D2-A24D-00104BD35090}",
                                               "{95CEF0E5-A4ED-4703-B501-AE70A153697A}"};
    // The GUIDs are compared as text and listed in capitals, so the library's own is raised to
    // capitals first.
    const std::string guid = UpperCase(typeLib.LibID);
    const char* fileName = nullptr;
    if (guid == "{420B2830-E718-11CF-893D-00A0C9054228}") fileName = ActXDefinitionFile;
    for (const char* wsh : WshLibraries)
        if (guid == wsh) fileName = WshGlobalFile;
    TLangsFilesList* cache = GetLangsFilesList();
    if (!fileName || !cache) return;
    IPtr<ILangsFile> file;
    cache->GetFile(fileName, 0, file);
    if (!file) return;
    // The link is set before the test for a filled file, so a library loaded later still gets its
    // link to a file that was filled earlier.
    typeLib.LinkedFlag = 1;
    typeLib.LinkedObject = std::make_shared<IPtr<ILangsFile>>(file);
    file->SetLibName(ScriptHelpName);
    IPtr<ILangsFileItems> current;
    file->GetItems(current);
    if (current && current->Count() > 0) return;  // filled already
    // Compared as strings, because comparing the two pointers would not compare the names.
    if (std::string(fileName) == WshGlobalFile) {
        ApplyGlobalProc(file);
        return;
    }
    // The new store is filled on its own and handed to the file only afterwards, so the file does
    // not show half-loaded items.
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    LoadObjectDatabase(items, "ActX", 24, false, 1);
    file->SetNewItems(items, nullptr);
}

}  // namespace orvik

// The file-type registry: tables, loading and merging "FileTypes.xml", and the queries.
#include "codemodel/filetypes/file_types.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>

#include "codemodel/filetypes/run_commands.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/config_files.h"
#include "foundation/settings/shared_state.h"
#include "foundation/settings/xml_files.h"
#include "foundation/text/delimited.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Merges the built-in file types with the user's "FileTypes.xml" into one table sorted by key and
// one map from extension to type, both global and guarded by GLock. A query loads the tables on
// first use, then takes the shared lock and hands out copies, so no reference into the tables
// leaves it. Loading builds the tables and collects the run commands under the exclusive lock, and
// releases it before it shows errors, fires the loaded event and saves. Key can differ from
// Info.Name: the entries "sh" and "bash" hold the record named "unixshell".
struct TEntry {
    std::string Key;
    TFileTypeInfo Info;
};

// The tables; read under a shared lock, built and freed under the exclusive one.
struct TTables {
    std::vector<TEntry> Types;         // sorted by key (letter case ignored) once loaded
    std::map<std::string, uint8_t> Exts;  // lower-cased extension without its dot -> owner
};

std::shared_mutex GLock;
// Atomic because LoadFileTypes reads it without the lock. It turns true before the tables are
// filled, so true alone does not permit reading them; the shared lock is still needed.
std::atomic<bool> GLoaded{false};
TTables GTables;

// Sorting, searching and inserting must all use this one order, or the binary searches miss
// entries.
int CompareKeys(std::string_view a, std::string_view b) { return CompareListStrings(a, b, false); }

// The caller holds GLock and the table is already sorted. Returns -1 when no key matches.
int FindEntry(std::string_view name) {
    const std::string key = LowerCaseUTF8(name);
    auto it = std::lower_bound(GTables.Types.begin(), GTables.Types.end(), key,
                               [](const TEntry& e, const std::string& k) { return CompareKeys(e.Key, k) < 0; });
    if (it == GTables.Types.end() || CompareKeys(it->Key, key) != 0) return -1;
    return int(it - GTables.Types.begin());
}

// Into the sorted table; returns the new entry's index.
int InsertEntry(const std::string& key, const TFileTypeInfo& info) {
    // The upper bound puts a new entry behind any equal key. Inserting shifts later entries and
    // may move the whole table, so references and indexes taken earlier no longer hold.
    auto it = std::upper_bound(GTables.Types.begin(), GTables.Types.end(), key,
                               [](const std::string& k, const TEntry& e) { return CompareKeys(k, e.Key) < 0; });
    it = GTables.Types.insert(it, TEntry{key, info});
    return int(it - GTables.Types.begin());
}

// Adds the extensions that no type owns yet to Info's type; the first owner keeps an extension.
void AddExtensions(TFileTypeInfo& info, std::string_view list) {
    IPtr<INextDelimStringGetter> parts = NewDelimStringGetter(list, ";", dsSkipEmpty | dsTrimBlanks | dsPlain);
    std::string part;
    while (parts->Next(part)) {
        if (!part.empty() && part.front() == '.') part.erase(0, 1);
        if (part.empty()) continue;
        // The map decides ownership. With ".h" already owned by type 20, a user type that lists
        // ".h;.hx" gains just ".hx", and its Extensions text shows only that one. The map key is
        // lower-cased, while the text keeps the case as written.
        if (!GTables.Exts.emplace(LowerCaseUTF8(part), info.FileType).second) continue;
        AppendWithSeparatorChar(info.Extensions, "." + part, ';');
    }
}

void BuildBuiltins() {
    size_t count = 0;
    const TBuiltinFileType* types = BuiltinFileTypes(count);
    for (size_t i = 0; i < count; ++i) {
        TFileTypeInfo info;
        info.Name = types[i].Name;
        info.FileType = types[i].FileType;
        info.Caption = types[i].Caption;
        info.IsConfig = info.FileType == ftConfig;
        AddExtensions(info, types[i].Extensions);
        // Appended unsorted, which is enough here because nothing searches the table before the
        // sort below.
        GTables.Types.push_back(TEntry{info.Name, info});
        // The aliases are added after the extensions were assigned, so each copy carries the full
        // list, while the map needs just the one owner id.
        if (info.FileType == ftUnixShell)
            for (const char* alias : UnixShellAliases) GTables.Types.push_back(TEntry{alias, info});
    }
    std::stable_sort(GTables.Types.begin(), GTables.Types.end(),
                     [](const TEntry& a, const TEntry& b) { return CompareKeys(a.Key, b.Key) < 0; });
}

std::string Attr(const pugi::xml_node& node, const char* name) { return Trim(node.attribute(name).value()); }

// A number, or 0 for text that is none.
int32_t ReadId(const std::string& text) {
    int32_t value = 0;
    return TryParseInt(text, value) ? value : 0;
}

// Walks all descendants in document order, not node itself. A null stopAt searches the whole
// depth; otherwise an element tagged stopAt is not entered, so the commands of a nested type are
// left to that type.
void CollectElements(const pugi::xml_node& node, const char* name, const char* stopAt,
                     std::vector<pugi::xml_node>& found) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view tag(child.name());
        if (tag == name) found.push_back(child);
        // A command belongs to its nearest type element.
        if (stopAt && tag == stopAt) continue;
        CollectElements(child, name, stopAt, found);
    }
}

// Gathers the id of every element below node, whatever its tag, so that new ids can be chosen
// above all of them. Negative numbers and text that is no number count as 0.
void CollectIds(const pugi::xml_node& node, std::set<int32_t>& ids) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string text = Attr(child, "id");
        if (!text.empty()) ids.insert(std::max<int32_t>(ReadId(text), 0));
        CollectIds(child, ids);
    }
}

// Runs under the exclusive lock, after the built-in types were sorted. It adds or updates types,
// appends their commands and repairs command ids in the document itself; modified then tells the
// caller that the document has to be written back.
void MergeDocument(const pugi::xml_node& root, TCommandInfoArray& commands, bool& modified, int32_t& nextId) {
    std::set<int32_t> collected;
    CollectIds(root.root(), collected);
    nextId = 1001;
    // New ids start above every id in the file but never below 1001: with 5 and 1200 present the
    // next is 1201, with 5 alone it is 1001.
    if (!collected.empty() && *collected.rbegin() >= nextId) nextId = *collected.rbegin() + 1;
    // Ids already taken by a command in this pass; the first command in document order keeps a
    // duplicated id.
    std::set<int32_t> claimed;

    std::vector<pugi::xml_node> typeElements;
    CollectElements(root, "type", nullptr, typeElements);
    for (const pugi::xml_node& typeEl : typeElements) {
        const std::string name = Attr(typeEl, "name");
        if (name.empty()) continue;
        int index = FindEntry(name);
        // An unknown name makes a new entry of type 69, while a known one, built-in or from an
        // earlier element, is extended and keeps its id.
        if (index < 0) {
            TFileTypeInfo info;
            info.Name = name;
            info.FileType = ftUserDefined;
            index = InsertEntry(name, info);
        }
        // Taken after the possible insert and fetched again for each element, since an insert may
        // move the entries.
        TFileTypeInfo& info = GTables.Types[size_t(index)].Info;
        const bool canRunOnServer = Attr(typeEl, "CanRunOnServer") == "1";
        info.CanRunOnServer = canRunOnServer;
        const std::string caption = Attr(typeEl, "caption");
        // An empty caption keeps the existing one, whereas the highlighter and the server flag are
        // overwritten even when their attributes are absent.
        if (!caption.empty()) info.Caption = caption;
        info.Highlighter = Attr(typeEl, "hl");
        AddExtensions(info, Attr(typeEl, "ext"));

        std::vector<pugi::xml_node> commandElements;
        CollectElements(typeEl, "command", "type", commandElements);
        for (pugi::xml_node cmdEl : commandElements) {
            int32_t id = ReadId(Attr(cmdEl, "id"));
            // Two commands with id 1005, the highest in the file: the first claims 1005, the
            // second gets 1006 and the document is marked as changed.
            if (id >= 0 && collected.count(id) && !claimed.count(id)) {
                claimed.insert(id);
            } else {
                id = nextId++;
                pugi::xml_attribute attr = cmdEl.attribute("id");
                if (!attr) attr = cmdEl.append_attribute("id");
                attr.set_value(std::to_string(id).c_str());
                modified = true;
            }
            TCommandInfo* cmd =
                AddCommandInfo(commands, info.FileType, Attr(cmdEl, "caption"), id, Attr(cmdEl, "shortCaption"));
            cmd->Exe = Attr(cmdEl, "exe");
            cmd->Params = Attr(cmdEl, "params");
            cmd->WorkingDir = Attr(cmdEl, "WorkingDir");
            const std::string runOnServer = Attr(cmdEl, "RunOnServer");
            // The type has to allow running on the server first; after that a command without the
            // attribute counts as allowed, and a value other than "1" turns it off.
            cmd->RunOnServer = canRunOnServer && (runOnServer.empty() || runOnServer == "1");
            cmd->Console = Attr(cmdEl, "console") == "1";
        }
    }
}

void ClearTables() {
    GTables.Types.clear();
    GTables.Exts.clear();
}

// Builds the tables under the exclusive lock (unless loaded and not Force), then fires the event
// and writes the document back without it. Messages are shown only after the lock is released:
// a message box may run an event loop whose painting queries the registry.
void DoLoad(bool& modified, bool reportErrors, bool force) {
    modified = false;
    // Declared outside the locked block because data.Root points into this document, which has to
    // outlive the event and the save.
    std::unique_ptr<pugi::xml_document> doc;
    TCommandsLoadData data;
    std::string path;
    std::optional<Exception> failure;
    bool merged = false, fresh = false;
    {
        std::unique_lock lock(GLock);
        // Tested again under the lock: two threads may both have seen the registry unloaded, and
        // the one that comes second must not build it again.
        if (GLoaded && !force) return;
        // Set before the work, so a load that fails is not repeated by each later query; the
        // registry then goes on with what was built so far.
        GLoaded = true;
        ClearTables();
        try {
            BuildBuiltins();
            path = GetFileTypesXmlPath();
            std::string error;
            if (CheckFileExists(path)) {
                if (LoadXmlDocument(doc, path, XmlParseKeepAll, false, &error)) {
                    pugi::xml_node root = doc->document_element();
                    // With another root element the file is ignored without a message: the
                    // built-in types remain, no event is fired and nothing is written.
                    if (std::string_view(root.name()) == "Config") {
                        int32_t nextId = 0;
                        MergeDocument(root, data.Commands, modified, nextId);
                        // Published before the event, so handlers that read this member find the
                        // first free id.
                        SharedStateObject()->SetMemberInteger("NextRunCmdId", nextId);
                        data.Root = root;
                        merged = true;
                    }
                } else {
                    failure.emplace(error);
                }
            } else {
                // No file of the user's yet: the back-ends' default commands still make the run
                // commands, and a document of its own takes them when they are to be written.
                doc = std::make_unique<pugi::xml_document>();
                data.Root = doc->append_child("Config");
                SharedStateObject()->SetMemberInteger("NextRunCmdId", 1001);
                fresh = true;
            }
        } catch (const std::exception& e) {
            failure.emplace(GetExceptionMessage(e));
        }
    }
    if (failure && reportErrors) ShowExceptionBox(*failure);
    // A file that could not be read changes nothing and is never written over.
    if (!merged && !fresh) {
        // A merge broken off by an exception may already have set this, although nothing will be
        // saved.
        modified = false;
        return;
    }
    // Also without a file of the user's: the event is what gives the debugger its run commands,
    // its back-ends' defaults included.
    FireAppEvent(FileTypesLoadedEvent(), &data);
    // Handlers can ask for a save through data.Modified. For a fresh document that is the only way
    // it gets written, as no merge has set modified. Afterwards modified holds the result of the
    // save.
    if (modified || data.Modified) modified = SaveXmlDocument(*doc, path, reportErrors);
}

// Loads when needed, then holds the shared lock for one query.
std::shared_lock<std::shared_mutex> QueryLock() {
    // Has to come before the shared lock: loading takes the same mutex exclusively, and a thread
    // that already holds it shared would block itself.
    LoadFileTypes();
    return std::shared_lock<std::shared_mutex>(GLock);
}

// Either side may be written with or without its leading dot; an empty extension matches nothing.
bool ListsExtension(const std::string& extensions, std::string_view ext) {
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    if (ext.empty()) return false;
    IPtr<INextDelimStringGetter> parts = NewDelimStringGetter(extensions, ";", dsSkipEmpty | dsPlain);
    std::string part;
    while (parts->Next(part)) {
        std::string_view listed(part);
        if (!listed.empty() && listed.front() == '.') listed.remove_prefix(1);
        if (IsSameFileExt(listed, ext)) return true;
    }
    return false;
}

// The caller holds the lock. The text includes its dot, so anything shorter than two characters
// has no extension: ".TS" is looked up as "ts" and gives 13, "." gives 0.
uint8_t LookupExtension(const std::string& extWithDot) {
    if (extWithDot.size() < 2) return 0;
    auto it = GTables.Exts.find(LowerCaseUTF8(extWithDot.substr(1)));
    return it == GTables.Exts.end() ? 0 : it->second;
}

}  // namespace

// The static local reserves the id once, even when several threads make the first call together.
int FileTypesLoadedEvent() {
    static const int id = AllocAppEventIds(1);
    return id;
}

void LoadFileTypes(bool& modified, bool reportErrors) {
    // A quick way out without the lock; DoLoad repeats the test under it.
    if (GLoaded) {
        modified = false;
        return;
    }
    DoLoad(modified, reportErrors, false);
}

void LoadFileTypes() {
    bool modified = false;
    LoadFileTypes(modified, false);
}

void ReloadFileTypes(bool& modified, bool reportErrors) { DoLoad(modified, reportErrors, true); }

void ReloadFileTypes() {
    bool modified = false;
    ReloadFileTypes(modified, false);
}

// Waits for running queries to finish, as they hold the lock shared.
void FreeFileTypes() {
    std::unique_lock lock(GLock);
    ClearTables();
    GLoaded = false;
}

std::string GetFileTypesXmlPath() { return GetUserAppFolder(true) + "FileTypes.xml"; }

bool GetFileTypeInfos(TFileTypeInfoArray& infos) {
    auto lock = QueryLock();
    infos.clear();
    for (const TEntry& e : GTables.Types) infos.push_back(e.Info);
    return !infos.empty();
}

bool FindFileTypeInfo(uint8_t fileType, TFileTypeInfo& info, std::string_view name) {
    auto lock = QueryLock();
    info = TFileTypeInfo();
    // All user-defined types share the id 69, so without an extension there is nothing to tell
    // them apart.
    if (fileType == ftUserDefined && name.empty()) return false;
    // Scans in key order, so for type 11 the entry "js" is found before "node".
    for (const TEntry& e : GTables.Types) {
        if (e.Info.FileType != fileType) continue;
        if (fileType == ftUserDefined && !ListsExtension(e.Info.Extensions, name)) continue;
        info = e.Info;
        return true;
    }
    return false;
}

bool FindFileTypeByName(std::string_view name, TFileTypeInfo& info) {
    auto lock = QueryLock();
    const int index = name.empty() ? -1 : FindEntry(name);
    // On a miss info is reset, so no old values are left in it.
    info = index >= 0 ? GTables.Types[size_t(index)].Info : TFileTypeInfo();
    return index >= 0;
}

uint8_t FileTypeIdByName(std::string_view name) {
    TFileTypeInfo info;
    return FindFileTypeByName(name, info) ? info.FileType : 0;
}

std::string GetFileTypeName(uint8_t fileType) {
    auto lock = QueryLock();
    // For type 36 the first entry by key is "bash", but the name stored in its record is
    // "unixshell", and that is what is returned.
    for (const TEntry& e : GTables.Types)
        if (e.Info.FileType == fileType) return e.Info.Name;
    return "ftNone";
}

uint8_t GetFileTypeByName(std::string_view fileName, bool sniff) {
    LoadFileTypes();
    uint8_t fileType = 0;
    // Asked first, so a registered configuration file keeps its type whatever its extension says.
    if (ConfigManager().GetFileType(fileName, fileType)) return fileType;
    {
        std::shared_lock lock(GLock);
        if (IsSameFileName(GetFileName(fileName), "CMakeLists.txt")) return ftCMakeLists;
        const std::string ext = GetFileExt(fileName);
        if (ext.size() < 2) return 0;
        if ((fileType = LookupExtension(ext)) != 0) return fileType;
        // The outer extension has no owner, so the one before it is tried: "page.html.orig" finds
        // nothing for ".orig" and then 3 for ".html".
        if ((fileType = LookupExtension(GetFileExt(StripFileExt(fileName)))) != 0) return fileType;
    }
    if (!sniff) return 0;
    // Read without the lock, so a reload is not held up by a slow file.
    std::string encoding;
    return DetectFileTypeByContent(LoadTextFileUTF8(encoding, std::string(fileName), false));
}

// For type 69 the name is an extension, which picks the entry whose highlighter name is then
// translated; for other types it is ignored. No lock may be held here, because FindFileTypeInfo
// takes it.
uint8_t GetHighlighterKind(uint8_t fileType, std::string_view name) {
    if (fileType != ftUserDefined) return BuiltinHighlighterKind(fileType);
    TFileTypeInfo info;
    return FindFileTypeInfo(ftUserDefined, info, name) ? HighlighterKindByName(info.Highlighter) : 0;
}

// Lower-casing lets "JScript" from the user's file match the row "jscript" and give 6.
uint8_t HighlighterKindByName(std::string_view name) { return HighlighterKindOfName(LowerCaseUTF8(name)); }

// For "app.ts" the type is 13 and the kind 6; the extension is passed along for user-defined
// types.
uint8_t GetHighlighterKindForFile(std::string_view fileName) {
    return GetHighlighterKind(GetFileTypeByName(fileName, false), GetFileExt(fileName));
}

}  // namespace orvik

/*
 * Reads source maps with the source-map library inside the shared Node context and answers the
 * tool process's requests about them. Each map keeps its consumer in a script variable of its own.
 * The first live map loads the library and the last one to go releases the context.
 * MozSourceMapIpcProc finds or makes the map of a generated file, refreshes it and runs one
 * command. Locks are taken in the order gMapsLock, gLibLock, script context lock.
 */
#include "parsers/sourcemaps/moz_source_map.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/script/node_context.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "parsers/sourcemaps/source_map_protocol.h"

namespace orvik {

namespace {

std::mutex gLibLock;
// The number of living maps, guarded by gLibLock like gContext.
int gLive = 0;
IPtr<IScriptContext> gContext;  // while a map lives and the library is loaded
std::atomic<uint64_t> gNextVar{0};

std::mutex gMapsLock;
std::map<std::string, std::unique_ptr<TMozSourceMap>> gMaps;  // the tool process's maps by generated file

const char* const kPackageScript = "node_modules/source-map/dist/source-map.js";

// Returns a counted reference and releases gLibLock at once, so callers take the script lock
// without holding it.
IPtr<IScriptContext> Context() {
    std::lock_guard g(gLibLock);
    return gContext;
}

// The resolved source names of a parsed map.
std::vector<std::string> ReadSources(TJsonValue* map, const std::string& mapFile) {
    std::vector<std::string> names;
    TJsonValue* sources = map ? map->Find("sources") : nullptr;
    if (!sources || sources->Kind() != jkArray) return names;
    std::string root;
    if (TJsonValue* r = map->Find("sourceRoot"); r && r->Kind() == jkString && !r->StringValue().empty()) {
        // With "src/" in the map "/p/out/a.js.map" the root becomes "/p/out/src". A root folder
        // that doesn't exist is dropped, and the names stay as the map gives them.
        root = r->StringValue();
        // A relative root is taken from the map's own folder: the tool process has no project.
        if (!IsAbsolutePath(root)) root = ResolvePathOrUrl(root, GetFilePath(mapFile));
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (!CheckDirExists(root)) root.clear();
    }
    for (int i = 0; i < sources->Count(); ++i) {
        std::string name;
        TJsonValue* v = sources->Item(i);
        if (v->Kind() == jkString) name = v->StringValue();
        else if (!v->TryGetText(name)) continue;
        if (name.rfind("webpack:///./", 0) == 0) name.erase(11, 2);
        if (name.empty() || name.find('!') != std::string::npos) continue;
        names.push_back(root.empty() ? name : ResolvePathOrUrl(name, root));
    }
    return names;
}

// Reads Obj's integer Key; false when it is missing or not an integer.
bool IntMember(const IPtr<IScriptObject>& obj, const char* key, int32_t& n) {
    IPtr<IScriptValue> v;
    if (!obj->GetProperty(key, v) || !v || !v->IsInteger()) return false;
    n = v->AsInteger();
    return true;
}

}  // namespace

// The copy in the data folder wins over the one delivered with the program. The second path is
// returned without a check, so the caller must handle a failed read.
std::string MozSourceMapLibrarySource() {
    std::string name = GetDataFolder() + kPackageScript;
    if (CheckFileExists(name)) return name;
    return GetProgramFolder() + "data/" + kPackageScript;
}

bool InstallMozSourceMapLibrary() {
    std::string dest = GetUserModulesFolder(true) + MozSourceMapScriptName;
    std::string source, current;
    // If the source can't be read, a copy installed earlier still counts as success. An identical
    // copy is not written again.
    if (!ReadFileToString(MozSourceMapLibrarySource(), source)) return CheckFileExists(dest);
    if (ReadFileToString(dest, current) && current == source) return true;
    if (!ForceDirs(GetFileDir(dest))) return false;
    return WriteFileAtomic(dest, source);
}

TMozSourceMap::TMozSourceMap(const std::string& fileName, const std::string& mapFile)
    : TCustomSourceMap(fileName, mapFile), VarName("console.mozSourceMap" + std::to_string(++gNextVar)) {
    std::lock_guard g(gLibLock);
    // Only the map that raises the count from 0 to 1 loads the library. If that fails, gContext
    // stays null for the maps made meanwhile, and the next attempt comes after the count has
    // returned to 0.
    if (++gLive != 1) return;
    IPtr<IScriptContext> ctx;
    if (!GetSharedNodeContext(ctx)) return;
    std::lock_guard js(GetJsContextLock());
    IPtr<IScriptValue> v;
    IPtr<IScriptObject> lib;
    if (InstallMozSourceMapLibrary() && ctx->ExecuteFile(GetUserModulesFolder(true) + MozSourceMapScriptName, v) &&
        ctx->GetPropertyAsObject("sourceMap", lib) && lib)
        gContext = ctx;
}

TMozSourceMap::~TMozSourceMap() {
    std::lock_guard g(gLibLock);
    if (gContext) {
        std::lock_guard js(GetJsContextLock());
        IPtr<IScriptValue> v;
        // Deleting the variable drops the script's reference to the consumer, which could
        // otherwise stay in the shared context after this map is gone.
        gContext->Execute("delete " + VarName, v);
    }
    if (--gLive == 0) {
        std::lock_guard js(GetJsContextLock());
        gContext = nullptr;
    }
}

bool TMozSourceMap::Load() {
    IPtr<IScriptContext> ctx = Context();
    if (!ctx) return false;
    // Held for the whole load because gRowSourceObj is one global name shared by all maps: another
    // load in between would replace the object this one is reading.
    std::lock_guard js(GetJsContextLock());
    std::string text = LoadTextFile(MapFile);
    bool ok = false;
    IPtr<IScriptObject> raw;
    IPtr<IScriptValue> v;
    if (ctx->NewObject("gRowSourceObj", raw, text.empty() ? std::string("{}") : text) &&
        ctx->Execute(VarName + "=new sourceMap.SourceMapConsumer(gRowSourceObj);", v)) {
        // The load succeeds once the consumer exists; failing to read the names afterwards doesn't
        // undo it.
        ok = true;
        // Only the two members the names need come back as text, not the whole map again.
        IPtr<IScriptValue> part;
        IPtr<TJsonValue> doc;
        if (ctx->Execute("JSON.stringify({sources: gRowSourceObj.sources, sourceRoot: gRowSourceObj.sourceRoot})",
                         part) &&
            part && part->IsString() && JsonParseDocument(part->AsString(), doc, nullptr))
            Sources = ReadSources(doc.get(), MapFile);
    }
    // Runs after success and failure alike, so the raw map isn't kept alive by the global name.
    ctx->Execute("gRowSourceObj=0", v);
    return ok;
}

bool TMozSourceMap::OriginalPositionFor(int32_t line, int32_t column, std::string& source, int32_t& sourceLine,
                                        int32_t& sourceColumn) {
    source.clear();
    sourceLine = sourceColumn = 0;
    IPtr<IScriptContext> ctx = Context();
    if (!ctx || !Loaded) return false;
    std::lock_guard js(GetJsContextLock());
    IPtr<IScriptValue> v;
    IPtr<IScriptObject> pos;
    if (!ctx->Execute(VarName + ".originalPositionFor({line:" + std::to_string(line) +
                          ",column:" + std::to_string(column) + "})",
                      v) ||
        !v || !v->IsObject() || !v->AsObject(pos))
        return false;
    IPtr<IScriptValue> s;
    // The library gives null members for a position it has no mapping for, so the string test
    // turns that into false. The source is assigned last and stays empty on every failure.
    if (!pos->GetProperty("source", s) || !s || !s->IsString()) return false;
    if (!IntMember(pos, "line", sourceLine) || !IntMember(pos, "column", sourceColumn)) return false;
    source = s->AsString();
    return true;
}

bool TMozSourceMap::GeneratedPositionFor(const std::string& source, int32_t line, int32_t column,
                                         int32_t& generatedLine, int32_t& generatedColumn) {
    generatedLine = generatedColumn = 0;
    IPtr<IScriptContext> ctx = Context();
    if (!ctx || !Loaded) return false;
    std::lock_guard js(GetJsContextLock());
    IPtr<IScriptValue> v;
    IPtr<IScriptObject> pos;
    // The name goes in as a JSON string literal: no name can end the literal.
    if (!ctx->Execute(VarName + ".generatedPositionFor({source:\"" + JsonEscapeString(source) +
                          "\",line:" + std::to_string(line) + ",column:" + std::to_string(column) + "})",
                      v) ||
        !v || !v->IsObject() || !v->AsObject(pos))
        return false;
    return IntMember(pos, "line", generatedLine) && IntMember(pos, "column", generatedColumn);
}

bool MozSourceMapLibraryLoaded() { return bool(Context()); }

// Here text is the map's path and fileName the key of the cached map. The options have the same
// form as a reply, so one parser reads both.
bool MozSourceMapIpcProc(const std::string& text, const std::string& fileName, std::string& result, int,
                         const std::string& options) {
    result.clear();
    int32_t command, a, b;
    std::string str;
    if (!ParseSourceMapReply(options, command, a, b, str)) return false;
    TMozSourceMap* map;
    {
        std::lock_guard g(gMapsLock);
        auto it = gMaps.find(fileName);
        if (it == gMaps.end()) it = gMaps.emplace(fileName, std::make_unique<TMozSourceMap>(fileName, text)).first;
        // The pointer is used after gMapsLock is released, so FreeMozSourceMaps must not run while
        // a request is in progress.
        map = it->second.get();
    }
    map->SetMapFile(text);
    // The result decides only the load command; the position commands report failure through their
    // own return values.
    bool ok = map->Refresh();
    switch (command) {
        case SourceMapCommandLoad:
            if (!ok) return false;
            result = "0,1,1," + JoinSourceNames(map->Sources);
            return true;
        case SourceMapCommandSource: {
            std::string source;
            int32_t line, column;
            if (!map->OriginalPositionFor(a, b, source, line, column)) return false;
            result = "1," + std::to_string(line) + "," + std::to_string(column) + "," + source;
            return true;
        }
        case SourceMapCommandGenerated: {
            int32_t line, column;
            if (!map->GeneratedPositionFor(str, a, b, line, column)) return false;
            result = "2," + std::to_string(line) + "," + std::to_string(column);
            return true;
        }
        default:
            return false;
    }
}

void FreeMozSourceMaps() {
    // The maps are swapped out under the lock and destroyed when this local goes out of scope, so
    // their destructors take the library and script locks without gMapsLock held.
    std::map<std::string, std::unique_ptr<TMozSourceMap>> maps;
    {
        std::lock_guard g(gMapsLock);
        maps.swap(gMaps);
    }
}

}  // namespace orvik

/*
 * Connects Dart files to the code model by way of one library object that finds the SDK and an
 * options object that creates the file fillers. The SDK path, program and version are looked up on
 * the first read, kept under a lock, and looked up again when the user's choice of Dart program
 * changes. Completion and import resolution take the SDK's library folder from there and map
 * "dart:" names to files on disk. A changed program also invalidates the cached Dart files.
 */
#include "parsers/dart/dart_language.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/js_statement.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/versions.h"
#include "parsers/dart/dart_parser.h"
#include "parsers/languages/run_program_hook.h"

#include <algorithm>
#include <filesystem>

namespace orvik {

// ---- the filler ----

std::unique_ptr<THLParser> TDartFillFileItems::CreateParser() { return std::make_unique<TDartParser>(FileName); }

// A leading underscore makes a Dart name private to its library, so such items get an extra flag
// bit. The empty test comes first because the next one reads the first character.
void TDartFillFileItems::ItemAdded(TLangsVarInfRec& item) {
    if (!item.Name.empty() && item.Name[0] == '_') item.Flags |= 0x8000;
}

// ---- the library ----

TDartLib::TDartLib() {
    LangKind = 19;
    RegisterAppEvent(RunChoiceChangedEvent(), AppEventMethod(this, &TDartLib::OnChoiceChanged));
}

TDartLib::~TDartLib() { UnregisterAppEventObject(this); }

std::unique_ptr<TCustomLangLibData> TDartLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TDartLibData>(items);
}

void TDartLib::OnChoiceChanged(void* data, bool&, int&) {
    auto* change = static_cast<TRunChoiceChange*>(data);
    if (change && change->FileType == ftDartFiles) Refresh();
}

// The lock is released before Refresh, which takes the same non-recursive mutex and would
// otherwise block on itself.
void TDartLib::EnsureProgram() {
    {
        std::lock_guard lock(FLock);
        if (FLookedUp) return;
    }
    Refresh();
}

std::string TDartLib::DartExe() {
    EnsureProgram();
    std::lock_guard lock(FLock);
    return FExe;
}
std::string TDartLib::DartVersion() {
    EnsureProgram();
    std::lock_guard lock(FLock);
    return FVersion;
}
std::string TDartLib::DartLibDir() {
    EnsureProgram();
    std::lock_guard lock(FLock);
    return FLibDir;
}

void TDartLib::Refresh() {
    // The search for the program, the version query and the folder checks run outside the lock, so
    // that readers do not wait for them; the results are stored together at the end.
    const std::string path = FindDefaultRunProgram(ftDartFiles);
    {
        std::lock_guard lock(FLock);
        const bool first = !FLookedUp;
        FLookedUp = true;
        // The same program as before needs no new version and must not invalidate the cache.
        if (!path.empty() && IsSameFileName(path, FExe)) return;
        // When the search finds nothing but the earlier program is still on disk, its data is
        // kept.
        if (path.empty() && !first && !FExe.empty() && CheckFileExists(FExe)) return;
    }
    std::string version, libDir;
    if (!path.empty()) {
        version = GetProgramVersion(path, "--version");
        // A "dart" on PATH is usually a link into the SDK: the SDK is the real program's.
        std::string real = path;
        ResolvePathLinksInPlace(real);
        // Two levels up from the real program is the SDK: /opt/dart-sdk/bin/dart gives
        // /opt/dart-sdk, and libDir becomes "/opt/dart-sdk/lib/". Without a "lib" folder there,
        // libDir stays empty and no "dart:" name resolves.
        const std::string sdk = GetFileDir(ExcludeTrailingPathDelimiter(GetFileDir(real)));
        if (!sdk.empty() && CheckDirExists(IncludeTrailingPathDelimiter(sdk) + "lib"))
            libDir = IncludeTrailingPathDelimiter(sdk) + "lib/";
    }
    {
        std::lock_guard lock(FLock);
        FExe = path;
        FVersion = version;
        FLibDir = libDir;
    }
    if (TLangsFilesList* cache = GetLangsFilesList()) cache->InvalidateFilesOfType(ftDartFiles, 0, true, false);
}

TDartLib* GetDartLib() { return GetLangsLibList()->GetLib<TDartLib>(); }

// ---- the library data ----

TDartLibData::TDartLibData(ILangsFileItems* items) : TCustomLangLibData(items) { DefaultExt = ".dart"; }

bool TDartLibData::FillModuleNames(TCodeCompletionRec& request, const std::string&) {
    const std::string libDir = GetDartLib()->DartLibDir();
    if (libDir.empty() || !CheckDirExists(libDir)) return false;
    std::vector<std::string> names;
    std::error_code ec;
    // The error-code overloads keep an unreadable folder from throwing; the loop then ends with
    // the names found so far.
    for (std::filesystem::directory_iterator it(libDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        const std::string name = it->path().filename().string();
        // A folder counts as a library when it holds a file of its own name: lib/async/async.dart
        // is offered as "dart:async".
        if (CheckFileExists(libDir + name + "/" + name + DefaultExt)) names.push_back(name);
    }
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    const int before = request.List().Count();
    for (const std::string& name : names) request.List().AddObject("dart:" + name, IntToObj(5));
    return request.List().Count() > before;
}

// "dart:async" becomes libDir + "async/async.dart". Other schemes, an empty rest and missing files
// return false with fileName empty.
bool TDartLibData::ResolveImportName(const std::string& name, std::string& fileName, const std::string&) {
    fileName.clear();
    const size_t colon = name.find(':');
    if (colon == std::string::npos || name.substr(0, colon) != "dart") return false;
    const std::string rest = name.substr(colon + 1);
    const std::string libDir = GetDartLib()->DartLibDir();
    if (rest.empty() || libDir.empty()) return false;
    fileName = libDir + rest + "/" + rest + DefaultExt;
    if (CheckFileExists(fileName)) return true;
    fileName.clear();
    return false;
}

bool TDartLibData::FindPackageFile(const std::string& path, std::string& fileName) {
    const std::string dir = ExcludeTrailingPathDelimiter(path);
    // For "/src/foo/" the candidate is "/src/foo/foo.dart".
    fileName = dir + "/" + GetFileName(dir) + DefaultExt;
    if (CheckFileExists(fileName)) return true;
    fileName.clear();
    return false;
}

// ---- the options ----

TDartOpts::TDartOpts() {
    Lib = GetDartLib();
    CaseSensitive = true;
    LangKind = 19;
    DefaultExt = ".dart";
    QuoteChars = "\"''";
}

void TDartOpts::GetKeywordsFileName(std::string& fileName) { fileName = GetDataFolder() + "DartKeys.txt"; }

bool TDartOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                      std::unique_ptr<TLangsFillFileItems>& filler) {
    filler = std::make_unique<TDartFillFileItems>(request);
    return true;
}

bool TDartOpts::PrepareLine(TLangsItemInfo& itemInfo) { return GetJsCaretStatement(itemInfo); }

bool TDartOpts::FindDeclaration(TLangsItemInfo& itemInfo) {
    const bool result = TCommonOpts::FindDeclaration(itemInfo);
    const std::string& line = itemInfo.LineText;
    size_t b = 0;
    while (b < line.size() && (unsigned char)line[b] <= 32) ++b;
    // The word must end after "part", at a blank or the line end, so "partial" does not match.
    if (line.compare(b, 4, "part") != 0 || (b + 4 < line.size() && (unsigned char)line[b + 4] > 32)) return result;
    // The quoted text around the caret.
    const size_t caret = std::min(line.size(), size_t(std::max(0, itemInfo.CaretCol)));
    // The search starts just before the caret. In "part 'a.dart';" with the caret at 8, open is 5
    // and close is 12, which gives "a.dart"; with the caret after the closing quote, that quote
    // counts as the opening one, no partner follows, and the inherited result stands.
    const size_t open = line.find_last_of("\"'", caret == 0 ? 0 : caret - 1);
    if (open == std::string::npos || open < b + 4) return result;
    const size_t close = line.find(line[open], open + 1);
    if (close == std::string::npos || close < caret) return result;
    itemInfo.InString = true;
    itemInfo.Flags |= lifFileReference | lifModuleString;
    itemInfo.DirectiveText = line.substr(open + 1, close - open - 1);
    return result;
}

void RegisterDartLanguage() {
    // The library class goes first, because the TDartOpts constructor already asks the library
    // list for the Dart library.
    GetLangsLibList()->RegisterLibClass(LibClassOf<TDartLib>());
    GetLangsOptsList()->Add(std::make_unique<TDartOpts>());
}

}  // namespace orvik

/*
 * Turns a help request, given as a database name and a topic, into an address and hands it to a
 * viewer. Keywords and error codes are first mapped to topics, then ShowHelpTopic picks the
 * source, the page and the viewer. Viewers live in one registry and are made on first use, by a
 * class function or from a resolver's command line. The registry also holds the window factory and
 * the hooks, which must be set before the viewers that need them are used.
 */
#include "shell/help/help_system.h"

#include "codemodel/startup/shared_paths.h"
#include "documents/browsers/script_debugger_switches.h"
#include "documents/frames/frame_help.h"
#include "foundation/core/helpers.h"
#include "foundation/core/types.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/process.h"
#include "foundation/system/system_helpers.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/core/scope_guard.h"

#include <algorithm>
#include <map>
#include <vector>

namespace orvik {

namespace {

// Databases owns its viewers: the raw pointers given out below are good only until their entry is
// erased.
struct THelpRegistry {
    // By lower-cased name.
    std::map<std::string, std::unique_ptr<TCustomHelpDB>> Databases;
    std::vector<THelpResolver> Resolvers;
    THelpWindowFactory WindowFactory;
    TSharedHelpWindowHook SharedWindow;
    TFrameContextHelpHook FrameHelp;
};

// Built on the first call, so registration doesn't depend on the order of static initialisation.
THelpRegistry& Registry() {
    static THelpRegistry registry;
    return registry;
}

std::string Key(const std::string& name) { return LowerCaseUTF8(name); }

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && CompareTextUTF8(s.substr(0, prefix.size()), prefix) == 0;
}

std::string ReplaceChar(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

void ShowMissing(const std::string& file) { ShowErrorBoxFmt(rs_filenotexists, {file}); }

}  // namespace

// ---- viewers ----

bool TCommandLineHelpDB::IsAvailable() { return !FileName.empty() && CheckFileExists(FileName); }

// Without parameters the topic is the only argument; with them it is passed only where "%s"
// stands. The line is split before the topic is put in, so a topic with spaces stays one argument:
// "-t %s 100%%" with "a b" gives "-t", "a b" and "100%".
std::vector<std::string> TCommandLineHelpDB::BuildArguments(const std::string& params, const std::string& topic) {
    if (params.empty()) return {topic};
    std::vector<std::string> args = SplitCommandLine(params);
    for (std::string& a : args) {
        std::string out;
        // One pass from left to right: inserted text isn't scanned again, so a "%s" within the
        // topic stays as it is, and "%%s" gives a literal "%s".
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == 's') {
                out += topic;
                ++i;
            } else if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') {
                out += '%';
                ++i;
            } else {
                out += a[i];
            }
        }
        a = out;
    }
    return args;
}

void TCommandLineHelpDB::ShowTopic(const std::string& topic) {
    // A missing program is passed over without a message.
    if (!IsAvailable()) return;
    TSpawnOptions options;
    options.Program = FileName;
    options.Args = BuildArguments(Params, topic);
    options.NewGroup = true;
    SpawnProcess(options);
}

void TShellHelpDB::ShowTopic(const std::string& topic) { ShellOpen(topic, "", "", false); }

void TCHMHelpDB::ShowTopic(const std::string& topic) {
    // The topic arrives as file, "::/" and page. Without an installed hook the request is dropped.
    if (const auto& hook = Registry().SharedWindow) hook("ms-its:" + topic);
}

TIEHelpDB::TIEHelpDB(const std::string& name) : TCustomHelpDB(name) {
    // The window is requested only here. A viewer made before the factory was set never gets one,
    // and its ShowTopic does nothing.
    if (const auto& factory = Registry().WindowFactory) FWindow = factory(*this);
}

TIEHelpDB::~TIEHelpDB() = default;

void TIEHelpDB::ShowTopic(const std::string& topic) {
    if (!FWindow) return;
    SwitchIEScriptDebugger(false);
    // The guard undoes the switch on every way out, also when ShowUrl throws.
    TScopeGuard restore([] { RestoreIEScriptDebugger(); });
    FWindow->ShowUrl(topic);
}

void TIEHelpDB::Quit() {
    // Taking the viewer out of the registry without freeing it gives up the registry's ownership,
    // so the queued delete is the only one. A lookup made before the queue runs builds a new
    // viewer instead of finding this one.
    UnregisterHelpDatabase(this, false);
    // Not inside the window's own close: deleted from the main thread's queue.
    TThread::ForceQueue(nullptr, [this] { delete this; });
}

// These class functions return a reference to one static object, so that its address can be passed
// to FindHelpDatabase.
THelpDBClass& CommandLineHelpDBClass() {
    static THelpDBClass cls = [](const std::string& name) { return std::make_unique<TCommandLineHelpDB>(name); };
    return cls;
}
THelpDBClass& ShellHelpDBClass() {
    static THelpDBClass cls = [](const std::string& name) { return std::make_unique<TShellHelpDB>(name); };
    return cls;
}
THelpDBClass& CHMHelpDBClass() {
    static THelpDBClass cls = [](const std::string& name) { return std::make_unique<TCHMHelpDB>(name); };
    return cls;
}
THelpDBClass& IEHelpDBClass() {
    static THelpDBClass cls = [](const std::string& name) { return std::make_unique<TIEHelpDB>(name); };
    return cls;
}

void SetHelpWindowFactory(THelpWindowFactory factory) { Registry().WindowFactory = std::move(factory); }
void SetSharedHelpWindowHook(TSharedHelpWindowHook hook) { Registry().SharedWindow = std::move(hook); }

// ---- registry ----

TCustomHelpDB* FindHelpDatabase(const std::string& name, const THelpDBClass* dbClass) {
    // A registered viewer wins whatever its class; dbClass only matters when the name is unknown.
    // Without a class this is a plain lookup that returns null.
    THelpRegistry& r = Registry();
    auto it = r.Databases.find(Key(name));
    if (it != r.Databases.end()) return it->second.get();
    if (!dbClass || !*dbClass) return nullptr;
    std::unique_ptr<TCustomHelpDB> db = (*dbClass)(name);
    if (!db) return nullptr;
    TCustomHelpDB* raw = db.get();
    r.Databases[Key(name)] = std::move(db);
    return raw;
}

TCustomHelpDB* AddCommandLineHelpDatabase(const std::string& name, const std::string& fileName,
                                          const std::string& params) {
    // An existing entry is returned unchanged: the file name and parameters passed in are then
    // ignored.
    if (TCustomHelpDB* db = FindHelpDatabase(name)) return db;
    auto db = std::make_unique<TCommandLineHelpDB>(name);
    db->FileName = fileName;
    db->Params = params;
    TCustomHelpDB* raw = db.get();
    Registry().Databases[Key(name)] = std::move(db);
    return raw;
}

// Registered viewers come first, then the resolvers, and last a help window made under this name.
TCustomHelpDB* GetHelpDatabase(const std::string& name) {
    if (TCustomHelpDB* db = FindHelpDatabase(name)) return db;
    std::string fileName, params;
    if (ResolveHelpDatabase(name, fileName, params)) return AddCommandLineHelpDatabase(name, fileName, params);
    return FindHelpDatabase(name, &IEHelpDBClass());
}

bool ResolveHelpDatabase(const std::string& name, std::string& fileName, std::string& params) {
    // Resolvers are asked in the order of registration and the first to accept wins. Both strings
    // are cleared each time, so what one that refused has written can't reach the next.
    for (const THelpResolver& resolver : Registry().Resolvers) {
        fileName.clear();
        params.clear();
        if (resolver && resolver(name, fileName, params)) return true;
    }
    return false;
}

void RegisterHelpResolver(THelpResolver resolver) { Registry().Resolvers.push_back(std::move(resolver)); }

// The search goes by pointer, not by name. With freeIt false the object passes to the caller, as
// in TIEHelpDB::Quit.
void UnregisterHelpDatabase(TCustomHelpDB* db, bool freeIt) {
    auto& dbs = Registry().Databases;
    for (auto it = dbs.begin(); it != dbs.end(); ++it) {
        if (it->second.get() != db) continue;
        // Released before the erase, which would otherwise delete the viewer along with its entry.
        TCustomHelpDB* raw = it->second.release();
        dbs.erase(it);
        if (freeIt) delete raw;
        return;
    }
}

// Destroys the viewer too; an unknown name changes nothing.
void RemoveHelpDatabase(const std::string& name) { Registry().Databases.erase(Key(name)); }

// Resolvers go as well, so they must be registered again before further use. The window factory
// and the hooks stay.
void FreeHelpDatabases() {
    THelpRegistry& r = Registry();
    r.Databases.clear();
    r.Resolvers.clear();
}

int HelpDatabaseCount() { return int(Registry().Databases.size()); }

// ---- showing help ----

std::string OwnHelpFile() { return GetProgramFolder() + "Help/orvik.chm"; }

// Works in three steps: file and isChm describe the source, page the place in it, and the last
// step joins them for a viewer. An empty name means the program's own help, unless the topic
// starts with "http"; hdbShell skips the first two steps and passes the topic on as it came.
void ShowHelpTopic(const std::string& name, const std::string& topic) {
    std::string page = topic;
    std::string file;
    bool isChm = false;
    bool notFound = false;
    const std::string ownChm = OwnHelpFile();
    const std::string lname = Key(name);

    // The source.
    if (name.empty()) {
        if (topic.rfind("http", 0) != 0) {
            isChm = true;
            file = ownChm;
        }
    } else if (name != hdbShell) {
        // Other names need a setting that tells where their help lies. Without one, a page of the
        // program's own help is shown instead.
        if (ReadHelpSetting(name, file)) {
            isChm = HasFileExt(file, ".chm");
            // A setting that already starts with "ms-its:" is an address, not a path: it must
            // neither be looked for on disk nor get the "::/" added below.
            if (StartsWithNoCase(file, "ms-its:")) isChm = false;
            if (isChm && !CheckFileExists(file)) {
                ShowMissing(file);
                return;
            }
        } else {
            notFound = true;
            isChm = true;
            file = ownChm;
        }
    }

    // The page.
    if (name.empty()) {
        if (topic.rfind("http", 0) != 0 && page.empty()) page = std::string(HelpTopicFolder) + "/intro.htm";
    } else if (lname == hdbAsp) {
        // The address is always built on the server, so the file found above is replaced and isChm
        // cleared, even when no setting exists.
        isChm = false;
        page += ".htm";
        file = std::string(AspHelpServer) + "/iishelp/iis/htm/asp/";
    } else if (name != hdbShell) {
        // The requested topic is given up here. The three references below have their own variant
        // in a subfolder, such as "CSS21_W3/E_NoHelp.htm"; other names get the general page.
        if (notFound) page = "E_NoHelp.htm";
        if (lname == hdbHtml401) {
            if (notFound) page = "HTML41_W3/" + page;
            else if (page.empty()) page = "cover.html";
        } else if (lname == hdbCss21) {
            if (notFound) page = "CSS21_W3/" + page;
            else if (page.empty()) page = "cover.html";
        } else if (lname == hdbScript56) {
            if (notFound) page = "Script56/" + page;
            else page = "html/" + page + ".htm";
        }
    }

    // The viewer and the address.
    TCustomHelpDB* viewer = nullptr;
    std::string address;
    if (isChm) {
        // A configured .chm was checked above; the program's own is checked here, as both an empty
        // name and a missing setting lead to it.
        if (file == ownChm && !CheckFileExists(ownChm)) {
            ShowMissing(ownChm);
            return;
        }
        // All .chm files share the one viewer registered as hdbChm. A file "C:/css.chm" and the
        // page "cover.html" give "C:/css.chm::/cover.html".
        viewer = FindHelpDatabase(hdbChm, &CHMHelpDBClass());
        address = file + "::/" + page;
    } else if (StartsWithNoCase(file, "ms-help://")) {
        viewer = FindHelpDatabase(name, &IEHelpDBClass());
        address = file + page;
    } else if (name == hdbShell) {
        viewer = FindHelpDatabase(hdbShell, &ShellHelpDBClass());
        address = topic;
    } else {
        // A folder becomes an encoded file URL with the delimiter added. Anything else is joined
        // as it stands, so a setting that is a URL prefix must bring its own final slash.
        viewer = GetHelpDatabase(name);
        if (!file.empty() && CheckDirExists(file)) address = FileNameToEncodedUrl(IncludeTrailingPathDelimiter(file) + page);
        else address = ReplaceChar(file + page, '\\', '/');
    }
    if (viewer) viewer->ShowTopic(address);
}

void InstallFrameHelp() { SetFrameHelpHook(ShowHelpTopic); }

void SetFrameContextHelpHook(TFrameContextHelpHook hook) { Registry().FrameHelp = std::move(hook); }

void ShowKeywordTopic(const std::string& keyword) {
    if (keyword.empty()) {
        ShowHelpTopic("", "");
        return;
    }
    // These two keywords are offered to the frame first. If no hook is set or it returns false,
    // they are handled like the others.
    if (keyword == "taginsp" || keyword == "scpCode") {
        const auto& frameHelp = Registry().FrameHelp;
        if (frameHelp && frameHelp(keyword)) return;
    }
    std::string topic = keyword;
    // A keyword with "#" must already name its file, as nothing is added after an anchor. "editor"
    // becomes "editor.htm" in the topic folder, "editor.htm#keys" only gets the folder, and
    // "dbg/steps" only the extension.
    if (topic.find('#') == std::string::npos) topic += ".htm";
    if (topic.find('/') == std::string::npos) topic = std::string(HelpTopicFolder) + "/" + topic;
    ShowHelpTopic("", topic);
}

void ShowHelpForErrorCode(int code) {
    // Codes up to 5000 show nothing. Those above 5003 leave the page empty, which ShowHelpTopic
    // turns into the introduction.
    if (code <= 5000) return;
    std::string page;
    switch (code) {
    case 5001: page = "dbgerr.htm"; break;
    case 5002: page = "wsherr.htm"; break;
    case 5003: page = "ieerr.htm"; break;
    default: break;
    }
    ShowHelpTopic("", page.empty() ? page : std::string(HelpTopicFolder) + "/" + page);
}

// ---- scripting reference lookups ----

void IsScriptHelpFile(const TSearchRec& rec, const std::string& folder, int& stop, void* data) {
    // Called for each file of a folder search, which can be long, so it is given up as soon as the
    // program is terminating.
    if (AppState.load() & asTerminating) {
        stop = esStop;
        return;
    }
    if (rec.Attr & 16) return;
    if (!IsSameFileName(rec.Name, "script56.chm")) return;
    // The first match ends the search. Folder and name are joined directly, so folder must end
    // with its delimiter; without a search object the match only stops the enumeration.
    if (auto* search = static_cast<TScriptHelpSearch*>(data)) search->Result = folder + rec.Name;
    stop = esStop;
}

bool FindMsdnScriptHelp(std::string& url) {
    // Cleared first, so that a false result comes with an empty address.
    url.clear();
    const std::string base = "SOFTWARE\\Microsoft\\MSDN\\";
    // Reports false for a key that can't be opened and for one without subkeys, so after success
    // names.front() is valid.
    auto subKeys = [](const std::string& path, std::vector<std::string>& names) {
        HKEY key = 0;
        if (RegOpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ, key) != ERROR_SUCCESS) return false;
        RegEnumKeyNames(key, names);
        RegCloseKey(key);
        return !names.empty();
    };
    std::vector<std::string> qtr;
    if (!subKeys(base + "QTR", qtr)) return false;
    // Only the first subkey listed under QTR is looked at; others aren't tried if it has no match.
    const std::string helpKey = base + qtr.front() + "\\Help\\0x0409";
    std::vector<std::string> entries;
    if (!subKeys(helpKey, entries)) return false;
    for (const std::string& entry : entries) {
        const std::string value = RegReadStr(helpKey + "\\" + entry, "FileName", "", HKEY_LOCAL_MACHINE);
        if (!StartsWithNoCase(value, "ms-help://MS.MSDNQTR.")) continue;
        url = value.empty() || value.back() == '/' ? value : value + "/";
        return true;
    }
    return false;
}

}  // namespace orvik

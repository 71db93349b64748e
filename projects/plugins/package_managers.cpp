/*
 * Turns a package manager's menu into shell command lines, with npm and yarn as two modes of one
 * plug-in. Activation creates the root menu, then lets the base class call RebuildMenu, which adds
 * the dynamic entries. A click passes through the base class, which makes the command word from
 * the entry's caption and asks BuildCommands for the lines to run. For npm, the timer tick
 * compares the mode with the presence of "yarn.lock" and switches the plug-in off and on when they
 * differ. The wizard part supplies the generator, its parameter and its start folder.
 */
#include "projects/plugins/package_managers.h"

#include <set>

#include "documents/frames/main_form.h"
#include "documents/hooks/messages_window.h"
#include "foundation/core/helpers.h"
#include "foundation/core/types.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/runner.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"
#include "projects/model/custom_project.h"

namespace orvik {

namespace {

// Set by the first TNPMPlugin constructed and cleared by that same instance; a later instance
// never replaces it while it is set.
TNPMPlugin* gNpmPlugin = nullptr;

// Runs of blanks give no empty words: "-D  --exact" becomes "-D" and "--exact". Quotes have no
// meaning here.
std::vector<std::string> SplitBlanks(const std::string& s) {
    std::vector<std::string> words;
    std::string word;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// The prefix must be given in lower case, because only S is lowered. An S shorter than the prefix
// compares unequal.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    return LowerCase(s.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

}  // namespace

// ---- the package menu ----

void TCustomPackageManager::BuildPackageMenu() {
    // Without a host there is no menu, and the later AddMenuItem calls then return null. An
    // existing root menu is kept, so a repeated call adds nothing.
    IPluginMenuHost* host = PluginMenuHost();
    if (!host || RootMenu) return;
    RootMenu = host->CreateRootMenu(Name);
    if (!RootMenu) return;
    // The captions double as commands: a click strips the trailing dots and lowers the rest, so
    // "Install..." and "Install" both give "install". The tag decides whether the list dialog
    // comes first. Rewording a caption changes the command that is run.
    AddMenuItem("Install...", pmInstall, std::string(), -1, nullptr, false);
    AddMenuItem("Uninstall...", pmUninstall, std::string(), -1, nullptr, false);
    AddMenuItem("Update...", pmUpdate, std::string(), -1, nullptr, false);
    AddMenuItem("-", 0, std::string(), -1, nullptr, false);
    AddMenuItem("Install", pmInstallAll, "Install packages according to " + ConfigFileName, -1, nullptr, false);
    AddMenuItem("Update", pmUpdateAll,
                "Update installed packages to their newest version according to " + ConfigFileName, -1, nullptr,
                false);
    AddMenuItem("-", 0, std::string(), -1, nullptr, false);
    AddMenuItem("Favourites", pmFavourites, std::string(), -1, nullptr, false);
    AddMenuItem("Search", pmSearch, std::string(), -1, nullptr, false);
    AddMenuItem("Documentation", pmDocs, std::string(), -1, nullptr, false);
}

// The root menu has to exist before the base call, since that call runs RebuildMenu, which hangs
// its entries on RootMenu.
void TCustomPackageManager::ActiveChanged() {
    if (Active) BuildPackageMenu();
    else FreeRootMenu();
    TNpmCommandPlugin::ActiveChanged();
}

std::string TCustomPackageManager::GetFavouritesFileName() { return GetVendorCommonFolder(true) + FavouritesFile; }

void TCustomPackageManager::MenuItemClick(IPluginMenuItem* item) {
    if (!item) return;
    const auto open = [](const std::string& target) {
        if (!target.empty() && PluginUiHooks().ShellOpen) PluginUiHooks().ShellOpen(target);
    };
    // These three entries return before the base class checks for the tool, so they work without
    // it being installed.
    switch (item->Tag()) {
        case pmFavourites: open(GetFavouritesFileName()); return;
        case pmSearch: open(PackagesUrl); return;
        case pmDocs: open(DocsUrl); return;
        default: TNpmCommandPlugin::MenuItemClick(item);
    }
}

// Text that does not parse leaves the rows as they are. Example: "dependencies" holds a,
// "devDependencies" holds a and b, and the rows are b and c. For install, b is pinned and a is
// appended pinned with "--save"; for uninstall, c is hidden and a is appended unpinned.
void MarkPackageDialogRows(std::vector<TPackageDialogRow>& rows, int command, const std::string& packageJsonText) {
    IPtr<IJsonObject> obj;
    if (!JsonParseObject(packageJsonText, obj, false) || !obj) return;
    // Name and value of each dependency, "dependencies" first, each name once.
    std::vector<std::pair<std::string, std::string>> deps;
    std::set<std::string> seen;
    for (const auto& [member, value] : {std::pair<const char*, const char*>{"dependencies", "--save"},
                                        std::pair<const char*, const char*>{"devDependencies", "--save-dev"}}) {
        IPtr<IJsonObject> list;
        if (!obj->TryGetMemberObject(member, list) || !list) continue;
        for (int i = 0; i < list->Count(); ++i) {
            const std::string name = list->GetName(i);
            // The insert succeeds for the first sighting only, so a package in both lists keeps
            // "--save". The set also answers the lookups by row name below.
            if (seen.insert(name).second) deps.emplace_back(name, value);
        }
    }
    const bool install = command == 2;
    std::set<std::string> matched;
    for (TPackageDialogRow& row : rows) {
        const bool depends = seen.count(row.Name) != 0;
        if (depends) matched.insert(row.Name);
        if (install && depends) row.Pinned = true;
        if (!install && !depends) row.Hidden = true;
    }
    // Appending waits until the loop over the rows has ended, as push_back could invalidate its
    // iterators. A matched row keeps the value it came with.
    for (const auto& [name, value] : deps) {
        if (matched.count(name)) continue;
        TPackageDialogRow row;
        row.Name = name;
        row.Value = value;
        row.Pinned = install;
        rows.push_back(row);
    }
}

void TCustomPackageManager::MarkPackageRows(std::vector<TPackageDialogRow>& rows) {
    std::string text;
    ReadFileToString(GetConfigFileName(), text);
    // LastCommand is set by BuildCommands before it opens the dialog, so it holds the clicked
    // entry's tag when the dialog calls back.
    MarkPackageDialogRows(rows, LastCommand, text);
}

std::string PackageCommandLine(const std::string& toolCall, const std::string& command, const std::string& entry) {
    const size_t eq = entry.find('=');
    // The first "=" separates name and options: "lodash=--tag=next -E" gives the words "lodash",
    // "--tag=next" and "-E". Without "=", find returns npos and substr takes the whole entry as
    // the name.
    std::string line = toolCall + " " + ShellQuote(command) + " " + ShellQuote(entry.substr(0, eq));
    if (eq != std::string::npos)
        for (const std::string& word : SplitBlanks(entry.substr(eq + 1))) line += " " + ShellQuote(word);
    return line;
}

bool TCustomPackageManager::BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines,
                                          bool& redirect) {
    // Stored before anything else because MarkPackageRows reads it while the dialog is open. A
    // false return makes the caller run nothing.
    LastCommand = tag;
    switch (tag) {
        case pmInstallAll:
        // No package names are added, which leaves the choice of packages to the tool and its
        // configuration file.
        case pmUpdateAll: lines.push_back(GetToolCall() + " " + ShellQuote(command)); return true;
        case pmInstall:
        case pmUninstall:
        case pmUpdate: {
            if (!PluginUiHooks().EditValueListFile) return false;
            std::vector<std::string> entries;
            const std::string section = ExtractFileNameOnly(FavouritesFile);
            const bool ok = PluginUiHooks().EditValueListFile(
                command, GetFavouritesFileName(), entries,
                tag == pmInstall ? PackageInstallDialogFlags : PackageOtherDialogFlags,
                [this](std::vector<TPackageDialogRow>& rows) { MarkPackageRows(rows); }, section, DefaultOptions);
            // A cancelled dialog and an empty choice both end here without a command.
            if (!ok || entries.empty()) return false;
            // Each chosen entry gets a line of its own, so its options apply to that package
            // alone: three entries make three calls of the tool.
            for (const std::string& entry : entries) lines.push_back(PackageCommandLine(GetToolCall(), command, entry));
            return true;
        }
        default: return false;
    }
}

// ---- npm and yarn ----

TNPMPlugin::TNPMPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents)
    : TCustomPackageManager(name, project, persist, hookEvents) {
    // A non-empty InitCaption is what makes the base class add an entry to the "Init" submenu.
    InitCaption = Name;
    ConfigFileName = "package.json";
    FavouritesFile = "NpmPackages.txt";
    if (!gNpmPlugin) gNpmPlugin = this;
}

// Deactivation happens here while the object is still a TNPMPlugin: once the base destructor runs,
// virtual calls no longer reach this class's overrides.
TNPMPlugin::~TNPMPlugin() {
    FDestroying = true;
    UnregisterAppEventObject(this);
    SetActive(false);
    if (gNpmPlugin == this) gNpmPlugin = nullptr;
}

TNPMPlugin* NpmPlugin() { return gNpmPlugin; }

// Gives 1 for npm and 2 for yarn. Mode 0 means inactive and is never returned, so the first
// SetMode after activation always takes effect.
int TNPMPlugin::WantedMode() {
    if (!Project) return 1;
    return CheckFileExists(IncludeTrailingPathDelimiter(Project->WorkingDir) + "yarn.lock") ? 2 : 1;
}

// SetMode needs the root menu for its captions, so it follows the base call on activation. On
// deactivation, Mode goes to 0 first; otherwise SetMode would see no change next time and leave
// the new menu with its default captions.
void TNPMPlugin::ActiveChanged() {
    if (!Active) {
        SetMode(0);
        // Another project's file starts afresh.
        LastScripts.clear();
        ConfigError.clear();
    }
    TCustomPackageManager::ActiveChanged();
    if (Active) SetMode(WantedMode());
}

// Mode 0 changes no caption or address. Mode 1 does not undo yarn's item captions, so going from 2
// to 1 needs a new root menu, which TimerTick gets by deactivating in between.
void TNPMPlugin::SetMode(int mode) {
    if (mode == Mode) return;
    if (mode == 1) {
        GetNpmCmd(ToolPath, false);
        if (RootMenu) RootMenu->SetCaption(Name);
        DefaultOptions = "--save";
        PackagesUrl = "https://www.npmjs.com/";
        DocsUrl = "https://docs.npmjs.com/";
    } else if (mode == 2) {
        FindOrInstallNpmTool(AltToolName, ToolPath, false);
        if (RootMenu) RootMenu->SetCaption(AltToolName);
        DefaultOptions = "--save";
        PackagesUrl = "https://yarnpkg.com/";
        DocsUrl = "https://classic.yarnpkg.com/en/docs/";
        IPluginMenuItem* item = nullptr;
        // The new captions also change the commands: "Add..." runs "add" and "Upgrade" runs
        // "upgrade". The tags stay, so BuildCommands treats the entries as before.
        if (FindMenuItem(pmInstall, item)) item->SetCaption("Add...");
        if (FindMenuItem(pmUninstall, item)) item->SetCaption("Remove...");
        if (FindMenuItem(pmUpdate, item)) item->SetVisible(false);
        if (FindMenuItem(pmUpdateAll, item)) item->SetCaption("Upgrade");
    }
    Mode = mode;
    if (YarnInitItem) YarnInitItem->SetEnabled(!(Active && Mode == 2));
}

void TNPMPlugin::HandleEvent(void* data, int id) {
    // The window that held the item may be gone; the pointer is dropped so that the next opened
    // project makes a new entry.
    if (YarnInitItem && !YarnInitItem->Exists()) YarnInitItem = nullptr;
    if (id == AppEventProjectOpened && !YarnInitItem) {
        IPluginMenuHost* host = PluginMenuHost();
        if (IPluginMenuItem* init = host ? host->InitMenu() : nullptr) {
            YarnInitItem = AddMenuItem(AltToolName, pmYarnInit, std::string(), -1, init, false);
            if (YarnInitItem) YarnInitItem->SetEnabled(!(Active && Mode == 2));
        }
    }
    TCustomPackageManager::HandleEvent(data, id);
}

// The base tick runs first because it may itself change Active. If "yarn.lock" appears in mode 1,
// WantedMode gives 2; switching off frees the menu and sets mode 0, and switching on builds it
// again in mode 2.
void TNPMPlugin::TimerTick(const TConfigStat& stat) {
    TCustomPackageManager::TimerTick(stat);
    if (!Active || !Project || WantedMode() == Mode) return;
    SetActive(false);
    SetActive(true);
}

// Both modes need npm. In yarn mode a ToolPath equal to npm's path does not count as yarn and
// leads to a new lookup.
bool TNPMPlugin::CheckTool(bool install) {
    std::string npm;
    if (!GetNpmCmd(npm, install)) return false;
    if (Mode == 2) {
        if (!ToolPath.empty() && ToolPath != npm && CheckFileExists(ToolPath)) return true;
        return FindOrInstallNpmTool(AltToolName, ToolPath, install);
    }
    ToolPath = npm;
    return true;
}

// The base call removes the old dynamic entries first. A file that cannot be read ends the rebuild
// there, with LastScripts and ConfigError unchanged.
void TNPMPlugin::RebuildMenu() {
    TCustomPackageManager::RebuildMenu();
    IPtr<IJsonObject> obj;
    const std::string fileName = GetConfigFileName();
    std::string text, error;
    IPtr<TJsonValue> parsed;
    if (!ReadFileToString(fileName, text)) return;
    // The first parse supplies the error text and the kind of the root value, the second the
    // object interface used below. A valid document whose root is an array is reported as "not a
    // JSON object".
    if (!JsonParseDocument(text, parsed, &error) || !parsed || parsed->Kind() != jkObject ||
        !JsonParseObject(text, obj, false) || !obj) {
        // Said once per broken state, with its line; the menu keeps the scripts it had.
        if (error.empty()) error = "not a JSON object";
        if (error != ConfigError) {
            ConfigError = error;
            if (IMessagesWindow* messages = MessagesWindow())
                messages->SetFileMessages(fileName + ": " + error, nullptr, fileName, 0, true, true);
            if (IMainForm* form = MainForm()) form->SetStatusText(ConfigFileName + ": " + error);
        }
        if (!RootMenu || LastScripts.empty()) return;
        AddMenuItem("-", 0, std::string(), 0, nullptr, true);
        for (const std::string& name : LastScripts) AddMenuItem(name, DynamicMenuTag, rsRunScriptHint, 0, nullptr, true);
        return;
    }
    if (!ConfigError.empty()) {
        ConfigError.clear();
        if (IMessagesWindow* messages = MessagesWindow()) messages->ClearFileMessages(fileName, nullptr, false);
    }
    // Cordova settings may stand at the top level or inside a "cordova" object. The plug-in is
    // added only if its class is registered and the project does not have it yet.
    if (Project) {
        IPtr<IJsonObject> cordova;
        const bool namesCordova =
            obj->Exists("cordovaPlatforms") || obj->Exists("cordovaPlugins") ||
            (obj->TryGetMemberObject("cordova", cordova) && cordova &&
             (cordova->Exists("platforms") || cordova->Exists("plugins")));
        TProjectPluginClass cls;
        if (namesCordova && FindPluginClass("Cordova", cls) && !Project->FindPlugin(*cls.Type))
            Project->AddPluginClass(cls, false);
    }
    LastScripts.clear();
    IPtr<IJsonObject> scripts;
    if (obj->TryGetMemberObject("scripts", scripts) && scripts)
        for (int i = scripts->Count() - 1; i >= 0; --i) {
            const std::string name = scripts->GetName(i);
            // npm runs "pre" and "post" scripts around the script they belong to, so they get no
            // entries.
            if (StartsWithNoCase(name, "pre") || StartsWithNoCase(name, "post")) continue;
            LastScripts.push_back(name);
        }
    if (!RootMenu) return;
    AddMenuItem("-", 0, std::string(), 0, nullptr, true);
    for (const std::string& name : LastScripts) AddMenuItem(name, DynamicMenuTag, rsRunScriptHint, 0, nullptr, true);
}

void TNPMPlugin::AdjustCommand(int tag, std::string& command) {
    // Script names are case-sensitive, so they must not go through the base class, which lowers
    // the command.
    if (tag != DynamicMenuTag) TCustomPackageManager::AdjustCommand(tag, command);
}

void TNPMPlugin::MenuItemClick(IPluginMenuItem* item) {
    if (!item || item->Tag() != pmYarnInit) {
        TCustomPackageManager::MenuItemClick(item);
        return;
    }
    // For this tag the call amounts to the tool check: BuildCommands has no case for pmYarnInit
    // and returns false, so no command runs.
    TCustomPackageManager::MenuItemClick(item);
    if (!Project) return;
    if (InitMenuItem) {
        MenuItemClick(InitMenuItem);
    } else {
        // No window menu: the same as the "Init" entry.
        struct TInitItem : IPluginMenuItem {
            IPluginMenuItem* AddItem(const std::string&, int, const std::string&, int, bool,
                                     std::function<void(IPluginMenuItem*)>) override { return nullptr; }
            int Count() override { return 0; }
            IPluginMenuItem* Item(int) override { return nullptr; }
            void RemoveDynamic() override {}
            void RemoveTagged(int) override {}
            std::string Caption() override { return std::string(); }
            void SetCaption(const std::string&) override {}
            bool Visible() override { return true; }
            void SetVisible(bool) override {}
            bool Enabled() override { return true; }
            void SetEnabled(bool) override {}
            int Tag() override { return InitMenuTag; }
            std::string Hint() override { return std::string(); }
            bool Dynamic() override { return false; }
        } init;
        MenuItemClick(&init);
    }
    const std::string lock = IncludeTrailingPathDelimiter(Project->WorkingDir) + "yarn.lock";
    // The empty lock file makes WantedMode return 2, so a later tick switches an active plug-in to
    // yarn. It is written only once the configuration file exists, and an existing lock file is
    // left alone.
    if (CheckFileExists(GetConfigFileName()) && !CheckFileExists(lock)) SaveTextFile(lock, "", true);
}

bool TNPMPlugin::BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines, bool& redirect) {
    if (tag != DynamicMenuTag) return TCustomPackageManager::BuildCommands(command, tag, lines, redirect);
    // Scripts run in a terminal unless Shift is held; the other commands keep the caller's
    // default, which is redirected output.
    redirect = PluginUiHooks().ShiftPressed && PluginUiHooks().ShiftPressed();
    // In a terminal, the terminal waits for Enter after the script (one prompt, with the exit code).
    lines.push_back(GetToolCall() + " run " + ShellQuote(command));
    return true;
}

// ---- wizard ----

bool TNpmProjectWizard::GetCommand(std::string& exe, std::string& params, std::string& dir) {
    exe.clear();
    params.clear();
    if (ToolName.empty()) return false;
    // With a trailing delimiter left on, GetFileName would find no name after it.
    const std::string folder = ExcludeTrailingPathDelimiter(dir);
    const std::string name = GetFileName(folder);
    // Names are case-sensitive here: a generator given the lower-cased name would make a second folder.
    if (LowerCaseUTF8(name) != name) {
        ShowErrorBoxFmt(rsFolderNameLowerCase, {name});
        return false;
    }
    if (!FindOrInstallNpmTool(ToolName, exe, true, ToolPackage)) return false;
    // The name is wrapped in quotes and a quote inside it is doubled: my"app becomes "my""app".
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    params = quoted + "\"";
    // The generator gets the bare name and starts in the parent folder: for "/work/shop/" the
    // parameter is "shop" in quotes and Dir becomes "/work".
    dir = GetFileDir(folder);
    return true;
}

}  // namespace orvik

/*
 * Finds the programs of the known browsers, remembers them per kind and keeps the user's choice of
 * default browser. Lookups by kind end in DetectKind, which fills the shared slots under one lock;
 * loading the settings replaces the slots' paths and determines their versions. The TBrowsers
 * object is made at the first GetBrowsers call and uses the same detection to decide which items
 * are visible. RegisterBrowsersModule ties the loading to the settings event, and
 * UnregisterBrowsersModule drops the handler, the object and the cached slots.
 */
#include "documents/browsers/installed_browsers.h"

#include "documents/browsers/desktop_entries.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/system/versions.h"

#include <algorithm>
#include <mutex>

namespace orvik {

namespace {


// An empty Path means not found or not looked for yet. Version is determined in LoadBrowserPath
// and is 0 before that; DetectKind only passes it on.
struct TBrowserSlot {
    std::string Path;
    int Version = 0;
};

struct TBrowsersState {
    // Recursive because the calls nest: DetectBrowser holds it while DetectKind takes it again,
    // and a first request for the default browser builds TBrowsers inside it, which detects
    // browsers in turn. A plain mutex would deadlock.
    std::recursive_mutex Lock;
    TBrowserSlot Firefox, Chrome, Safari, Opera;
    int ChangedEvent = 0;
    bool Registered = false;
};

TBrowsersState& State() {
    static TBrowsersState state;
    return state;
}

std::unique_ptr<TBrowsers>& BrowsersObject() {
    static std::unique_ptr<TBrowsers> object;
    return object;
}

// Only its address matters: it is the owner under which the event handler is registered and later
// removed.
const char kModuleOwner = 0;

// Where each kind is looked for, in place of the registry keys nothing writes here.
struct TBrowserSearch {
    // Both lists are tried in order and the first hit wins, so the preferred name stands first.
    std::vector<const char*> Programs;
    std::vector<const char*> Entries;
};

const TBrowserSearch& SearchOf(int kind) {
    static const TBrowserSearch firefox{{"firefox", "firefox-esr"}, {"firefox.desktop", "firefox-esr.desktop"}};
    static const TBrowserSearch chrome{{"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"},
                                       {"google-chrome.desktop", "chromium.desktop", "chromium-browser.desktop"}};
    static const TBrowserSearch opera{{"opera"}, {"opera.desktop"}};
    static const TBrowserSearch safari{{"safari"}, {}};
    static const TBrowserSearch none{{}, {}};
    switch (kind) {
    case bkFirefox: return firefox;
    case bkChrome: return chrome;
    case bkOpera: return opera;
    case bkSafari: return safari;
    default: return none;
    }
}

// Kinds without a slot, such as Internet Explorer, give null, which callers have to check. The
// slots live in a static object, so the pointer stays valid.
TBrowserSlot* SlotOf(int kind) {
    TBrowsersState& s = State();
    switch (kind) {
    case bkFirefox: return &s.Firefox;
    case bkChrome: return &s.Chrome;
    case bkSafari: return &s.Safari;
    case bkOpera: return &s.Opera;
    default: return nullptr;
    }
}

// The cached path when it still exists; else the programs on PATH; else the desktop entries.
bool DetectKind(int kind, std::string& path, int& version) {
    std::lock_guard<std::recursive_mutex> lock(State().Lock);
    TBrowserSlot* slot = SlotOf(kind);
    path.clear();
    version = 0;
    if (!slot) return false;
    // The file is checked at each call, so a browser removed meanwhile leads to a new search
    // instead of a dead path.
    bool found = !slot->Path.empty() && CheckFileExists(slot->Path);
    if (!found) {
        slot->Path.clear();
        const TBrowserSearch& search = SearchOf(kind);
        for (const char* program : search.Programs) {
            std::string full;
            if (FindProgramFile(program, full)) {
                slot->Path = full;
                found = true;
                break;
            }
        }
        // The entries are read only when PATH gave nothing, and the first usable one ends the
        // loop.
        for (std::size_t i = 0; !found && i < search.Entries.size(); ++i) {
            TDesktopEntry entry;
            if (FindDesktopEntry(search.Entries[i], entry)) {
                slot->Path = entry.Program;
                found = true;
            }
        }
    }
    // After a failed search the slot was cleared above, so the path is empty whenever the answer
    // is false.
    path = slot->Path;
    version = slot->Version;
    return found;
}

}  // namespace

bool GetFirefoxPath(std::string& path, int& version) { return DetectKind(bkFirefox, path, version); }
bool GetChromePath(std::string& path, int& version) { return DetectKind(bkChrome, path, version); }
bool GetSafariPath(std::string& path, int& version) { return DetectKind(bkSafari, path, version); }
bool GetOperaPath(std::string& path, int& version) { return DetectKind(bkOpera, path, version); }

bool DetectBrowser(int kind, std::string& path, std::string& args) {
    std::lock_guard<std::recursive_mutex> lock(State().Lock);
    // Detection yields no arguments, so args is empty on return; saved ones come from
    // LoadBrowserPath.
    args.clear();
    path.clear();
    // May create the TBrowsers object, whose constructor calls back into this function. That ends
    // only because the constructor asks for particular kinds and never for bkDefault.
    if (kind == bkDefault) kind = GetBrowsers().DefaultBrowser();
    int version = 0;
    switch (kind) {
    case bkFirefox: return GetFirefoxPath(path, version);
    case bkChrome: return GetChromePath(path, version);
    case bkSafari: return GetSafariPath(path, version);
    case bkOpera: return GetOperaPath(path, version);
    default: return false;
    }
}

bool IsBrowserInstalled(int kind) {
    std::string path, args;
    return DetectBrowser(kind, path, args);
}

// These names are the keys of the saved paths in the settings, so renaming one would lose the path
// stored under it. An "A" appended gives the key of the arguments: "Chrome" and "ChromeA".
std::string BrowserPathKey(int kind) {
    switch (kind) {
    case bkFirefox: return "FireFox";
    case bkChrome: return "Chrome";
    case bkSafari: return "Safari";
    case bkOpera: return "Opera";
    default: return std::string();
    }
}

void LoadBrowserPath(int kind, std::string& path, std::string& args, IFPIniFileUTF8& settings) {
    TBrowserSlot* slot = SlotOf(kind);
    // A kind without a slot leaves path and args as the caller passed them.
    if (!slot) return;
    std::lock_guard<std::recursive_mutex> lock(State().Lock);
    const std::string key = BrowserPathKey(kind);
    slot->Path = settings.ReadString("Paths", key, "");
    if (!CheckFileExists(slot->Path)) {
        std::string detected, ignored;
        // Called for its effect on the slot, where DetectKind stores what it finds; the two
        // strings are not used.
        DetectBrowser(kind, detected, ignored);
    }
    path = slot->Path;
    slot->Version = path.empty() ? 0 : GetProgramMajorVersion(path, "");
    args = settings.ReadString("Paths", key + "A", "");
}

std::string BrowserIconName(int kind) {
    for (const char* name : SearchOf(kind).Entries) {
        TDesktopEntry entry;
        // The first usable entry decides, even if its icon is empty. The cached program path plays
        // no part.
        if (FindDesktopEntry(name, entry)) return entry.Icon;
    }
    return std::string();
}

int BrowsersChangedEvent() { return State().ChangedEvent; }

void BrowsersSettingsLoaded(IFPIniFileUTF8* settings) {
    if (!settings) return;
    for (int kind : {bkFirefox, bkChrome, bkOpera, bkSafari}) {
        std::string path, args;
        LoadBrowserPath(kind, path, args, *settings);
    }
    // Fired once after all four kinds are loaded, so a listener sees no half-loaded state. Before
    // registration there is no event id and nothing is fired.
    if (State().ChangedEvent > 0) FireAppEvent(State().ChangedEvent, nullptr);
}

void RegisterBrowsersModule() {
    TBrowsersState& s = State();
    if (s.Registered) return;
    s.Registered = true;
    // The id is kept when the module is unregistered, so registering again does not use up another
    // one.
    if (s.ChangedEvent == 0) s.ChangedEvent = AllocAppEventIds(1);
    RegisterAppEvent(AppEventSettingsLoaded,
                     AppEventProc(&kModuleOwner, "BrowsersSettingsLoaded",
                                  [](void* data, bool&, int&) {
                                      BrowsersSettingsLoaded(static_cast<IFPIniFileUTF8*>(data));
                                  }),
                     false);
}

void UnregisterBrowsersModule() {
    TBrowsersState& s = State();
    if (!s.Registered) return;
    s.Registered = false;
    // The handler goes first, so that settings loaded later cannot fill the cache again.
    UnregisterAppEventObject(&kModuleOwner);
    FreeBrowsers();
    ClearBrowserCache();
}

void ClearBrowserCache() {
    TBrowsersState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.Lock);
    s.Firefox = s.Chrome = s.Safari = s.Opera = TBrowserSlot();
}

// ---- TBrowsers ----

TBrowsers::TBrowsers() {
    // Keeps SetDefaultBrowser from writing the value just read from the ini file back to it.
    FLoading = true;
    // The check must stay off for this item: detecting the default browser calls GetBrowsers,
    // which has no object yet and would start another constructor.
    AddItem("Default", bkDefault, false);
    // Negative tags mark the items that stand for no browser.
    AddItem("Set Default", -1, false);
    AddItem("-", -2, false);
    // Internet Explorer cannot be installed here: it is hidden like a browser not found.
    AddItem("Internet Explorer", bkInternetExplorer, true);
    AddItem("FireFox", bkFirefox, true);
    AddItem("Google Chrome", bkChrome, true);
    AddItem("Safari", bkSafari, true);
    AddItem("Opera", bkOpera, true);
    SetDefaultBrowser(IniReadInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", 0));
    FLoading = false;
}

void TBrowsers::AddItem(const std::string& caption, int tag, bool checkInstalled) {
    TBrowserItem item;
    item.Caption = caption;
    item.Tag = tag;
    // Without the check the item is visible and no search is made. Otherwise the state at
    // construction counts, and a browser installed later does not change it here.
    item.Visible = !checkInstalled || IsBrowserInstalled(tag);
    FItems.push_back(item);
}

void TBrowsers::ValidateBrowserId(int& kind) {
    // The value may come from the ini file, so anything outside 0 to 6 becomes 0: both -1 and 7
    // do.
    if (kind < 0 || kind > 6) kind = 0;
}

void TBrowsers::SetDefaultBrowser(int kind) {
    ValidateBrowserId(kind);
    // The default is resolved before it is stored, so a concrete kind is kept and saved: Chrome
    // when it is installed, else Internet Explorer.
    if (kind == bkDefault) kind = IsBrowserInstalled(bkChrome) ? bkChrome : bkInternetExplorer;
    // An unchanged choice writes nothing and calls no listener.
    if (kind == FDefaultBrowser) return;
    FDefaultBrowser = kind;
    UpdateDefaultImage();
    if (!FLoading) IniWriteInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", kind);
    // A copy: a listener may add or remove listeners.
    const auto listeners = FListeners;
    for (const auto& [owner, listener] : listeners)
        if (listener) listener(*this);
}

void TBrowsers::AddChangeListener(const void* owner, TChangeListener listener) {
    // An owner has one listener at most and the first stays; to replace it, remove it before
    // adding another.
    for (const auto& l : FListeners)
        if (l.first == owner) return;
    FListeners.emplace_back(owner, std::move(listener));
}

void TBrowsers::RemoveChangeListener(const void* owner) {
    std::erase_if(FListeners, [owner](const auto& l) { return l.first == owner; });
}

void TBrowsers::UpdateDefaultImage() {
    if (OnUpdateDefaultImage) OnUpdateDefaultImage();
}

TBrowsers& GetBrowsers() {
    auto& object = BrowsersObject();
    // The object is stored only once its constructor has finished.
    if (!object) object = std::make_unique<TBrowsers>();
    return *object;
}

// References obtained from GetBrowsers are invalid after this, and the listeners are gone. The
// next GetBrowsers call builds a new object from the saved choice.
void FreeBrowsers() { BrowsersObject().reset(); }

}  // namespace orvik

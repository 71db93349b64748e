// The installed web browsers: where they are (the cached path, the program on PATH, then the
// desktop entries), their extra arguments from the settings file, the program's default browser
// and the listeners of its changes. The menu and its icons are attached by documents/gui.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class IFPIniFileUTF8;

// Browser kinds: also the menu items' tags and image indexes.
inline constexpr int bkDefault = 0;
inline constexpr int bkInternetExplorer = 1;
inline constexpr int bkFirefox = 2;
inline constexpr int bkChrome = 3;
inline constexpr int bkSafari = 4;
inline constexpr int bkOpera = 5;

// Each under the browsers lock; Version is the cached major version (0 here for program files).
bool GetFirefoxPath(std::string& path, int& version);
bool GetChromePath(std::string& path, int& version);  // Chrome's slot also holds Chromium
bool GetSafariPath(std::string& path, int& version);
bool GetOperaPath(std::string& path, int& version);

// Kind 0 is the default browser; 2 to 5 run their detection; anything else gives False. The
// arguments come back empty.
bool DetectBrowser(int kind, std::string& path, std::string& args);
bool IsBrowserInstalled(int kind);
// The settings file's "Paths" value of the kind (detected instead when it names no file), its
// version, and the arguments of the key + "A". Kinds 2 to 5; others do nothing.
void LoadBrowserPath(int kind, std::string& path, std::string& args, IFPIniFileUTF8& settings);
// The settings key of a kind's path ("FireFox", "Chrome", "Safari", "Opera"); empty for others.
std::string BrowserPathKey(int kind);
// The Icon of the kind's desktop entry (a theme name or a file), empty when none.
std::string BrowserIconName(int kind);

// The application event fired after the browser paths were loaded from the settings (0 before
// RegisterBrowsersModule).
int BrowsersChangedEvent();
// The handler of the settings-loaded event: kinds 2, 3, 5 and 4, then BrowsersChangedEvent.
void BrowsersSettingsLoaded(IFPIniFileUTF8* settings);
// Module start and end: the changed event and the settings-loaded handler (at the front).
void RegisterBrowsersModule();
void UnregisterBrowsersModule();
// Forgets the cached paths and versions (module end; tests).
void ClearBrowserCache();

struct TBrowserItem {
    std::string Caption;
    int Tag = 0;  // the kind; -1 for "Set Default", -2 for the separator
    bool Visible = true;
};

class TBrowsers {
public:
    using TChangeListener = std::function<void(TBrowsers& sender)>;

    TBrowsers();
    TBrowsers(const TBrowsers&) = delete;
    TBrowsers& operator=(const TBrowsers&) = delete;

    int DefaultBrowser() const { return FDefaultBrowser; }
    bool Loading() const { return FLoading; }
    int PopupX = 0;
    int PopupY = 0;
    // The menu's items in order, with the browsers not found (and Internet Explorer) hidden.
    const std::vector<TBrowserItem>& Items() const { return FItems; }

    // Validates Kind (0 becomes Chrome when found, else Internet Explorer); a change is stored in
    // "Common" / "DefaultBrowserId" of the user's settings (not while loading) and told to the
    // listeners in order.
    void SetDefaultBrowser(int kind);
    // A kind outside 0 to 6 becomes 0.
    static void ValidateBrowserId(int& kind);
    // One listener per Owner; adding it again keeps the first.
    void AddChangeListener(const void* owner, TChangeListener listener);
    void RemoveChangeListener(const void* owner);

    // The attached menu refreshes its "Default" image (documents/gui).
    std::function<void()> OnUpdateDefaultImage;
    void UpdateDefaultImage();

private:
    void AddItem(const std::string& caption, int tag, bool checkInstalled);

    std::vector<std::pair<const void*, TChangeListener>> FListeners;
    std::vector<TBrowserItem> FItems;
    int FDefaultBrowser = -1;
    bool FLoading = false;
};

// The one object, made on first use (main thread).
TBrowsers& GetBrowsers();
void FreeBrowsers();

}  // namespace orvik

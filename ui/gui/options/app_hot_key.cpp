/*
 * Keeps one application hot key grabbed under id 1 and tries out other combinations under id 2,
 * both through the grabber that Current() holds. That grabber is made on first use: the X11 one if
 * it can be created, else the Qt shortcut. RegisteredAppHotKey is the shared record of id 1; the
 * code here sets it after a successful grab and zeroes it after a successful release. A press goes
 * through HotKeyPressed to the hook, or to the main window when no hook is set.
 */
#include "ui/gui/options/app_hot_key.h"

#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include <map>

#include "documents/frames/main_form.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "ui/gui/options/x11_hot_keys.h"
#include "widgets/actions/action_list.h"
#include "widgets/core/qt_text.h"

namespace orvik {

int RegisteredAppHotKey = 0;
int DefaultAppHotKey = 0;

namespace {

constexpr int scMeta = 0x1000;

// The stand-in: an application-wide shortcut on the main window; works while the program has the
// focus. It never fails.
class TAppShortcutHotKeys : public IGlobalHotKeys {
public:
    bool Register(int id, int shortCut, std::string&) override {
        // A repeated id replaces its shortcut, so two shortcuts never answer for one id.
        Unregister(id);
        QWidget* window = dynamic_cast<QWidget*>(MainForm());
        if (!window) return true;
        auto* sc = new QShortcut(ShortCutToKeySequence(shortCut & ~scMeta), window);
        sc->setContext(Qt::ApplicationShortcut);
        QObject::connect(sc, &QShortcut::activated, [id] { HotKeyPressed(id); });
        FKeys[id] = sc;
        return true;
    }
    bool Unregister(int id) override {
        auto it = FKeys.find(id);
        if (it == FKeys.end()) return true;
        delete it->second.data();
        FKeys.erase(it);
        return true;
    }

private:
    // The main window owns the shortcuts as their Qt parent. If it is destroyed first, the
    // QPointer turns null and the delete in Unregister does nothing.
    std::map<int, QPointer<QShortcut>> FKeys;
};

std::unique_ptr<IGlobalHotKeys>& Current() {
    static std::unique_ptr<IGlobalHotKeys> current;
    return current;
}

// Its address alone matters: it is the key by which UnregisterAppEventObject finds the handler
// again.
const char kOwner = 0;

}  // namespace

IGlobalHotKeys& GlobalHotKeys() {
    auto& c = Current();
    if (!c) {
        c = CreateX11HotKeys();
        if (!c) c = std::make_unique<TAppShortcutHotKeys>();
    }
    return *c;
}

void SetGlobalHotKeys(std::unique_ptr<IGlobalHotKeys> hotKeys) { Current() = std::move(hotKeys); }

namespace {
std::function<void(int)>& PressedHook() {
    static std::function<void(int)> hook;
    return hook;
}
}  // namespace

void SetHotKeyPressedHook(std::function<void(int id)> hook) { PressedHook() = std::move(hook); }

void HotKeyPressed(int id) {
    if (PressedHook()) return PressedHook()(id);
    if (IMainForm* main = MainForm()) main->SendMessage(WM_HOTKEY, id, TMsgParam());
}

bool TestHotKey(int shortCut, bool message) {
    if (!shortCut) return false;
    if (shortCut == RegisteredAppHotKey) return true;
    std::string error;
    // Id 2 keeps the trial apart from the working key under id 1, which stays grabbed throughout.
    if (GlobalHotKeys().Register(2, shortCut, error)) {
        GlobalHotKeys().Unregister(2);
        return true;
    }
    if (message) ShowErrorBox(error);
    return false;
}

bool IsHotKeyTextValid(const std::string& text) {
    const int sc = KeySequenceToShortCut(QKeySequence::fromString(ToQString(text), QKeySequence::PortableText));
    return TestHotKey(sc, true);
}

// The old key goes before the new one is tried, so after a refused grab no key is registered.
bool RegisterAppHotKey(int shortCut) {
    if (shortCut == RegisteredAppHotKey && shortCut) return false;
    UnregisterAppHotKey();
    if (!shortCut) return false;
    std::string error;
    if (!GlobalHotKeys().Register(1, shortCut, error)) return false;
    RegisteredAppHotKey = shortCut;
    return true;
}

bool UnregisterAppHotKey() {
    if (!RegisteredAppHotKey) return true;
    if (!GlobalHotKeys().Unregister(1)) return false;
    RegisteredAppHotKey = 0;
    return true;
}

void RegisterAppHotKeyEvents() {
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(&kOwner, "AppHotKey", [](void* data, bool&, int&) {
        // An unusable default becomes 0 before the read, so a missing "AppHotKey" then means no
        // key at all.
        if (DefaultAppHotKey && !TestHotKey(DefaultAppHotKey, false)) DefaultAppHotKey = 0;
        auto* ini = static_cast<IFPIniFileUTF8*>(data);
        const int key = ini ? ini->ReadInteger("Common", "AppHotKey", DefaultAppHotKey) : DefaultAppHotKey;
        RegisterAppHotKey(key);
    }));
}

void UnregisterAppHotKeyEvents() {
    UnregisterAppEventObject(&kOwner);
    UnregisterAppHotKey();
}

}  // namespace orvik

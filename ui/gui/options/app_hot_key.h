// The application's global hot key: a key combination that brings the program forward from
// anywhere. IGlobalHotKeys grabs keys for the whole desktop where the platform lets a program do so
// (X11); elsewhere a stand-in makes an application-wide shortcut, which works while the program
// has the focus. A press of hot key Id reaches the main window as WM_HOTKEY with Id.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvik {

class IGlobalHotKeys {
public:
    virtual ~IGlobalHotKeys() = default;
    // Grabs ShortCut (the action lists' numbering; Meta is dropped) as hot key Id. False, with
    // Error saying why, when it cannot (another program holds the combination).
    virtual bool Register(int id, int shortCut, std::string& error) = 0;
    virtual bool Unregister(int id) = 0;
};

// The one in use: the X11 grab on the xcb platform, the stand-in elsewhere.
IGlobalHotKeys& GlobalHotKeys();
// Tests may put another in its place (none: the platform's again).
void SetGlobalHotKeys(std::unique_ptr<IGlobalHotKeys> hotKeys);
// What a grabbed key's press calls: WM_HOTKEY with Id to the main window (or the hook, when set:
// for programs without a main window, such as the hot-key test program).
void HotKeyPressed(int id);
void SetHotKeyPressedHook(std::function<void(int id)> hook);

// The hot key registered now (0 when none) and the default of "AppHotKey" (the main window sets it
// to Shift+F11 when it loads the desktop).
extern int RegisteredAppHotKey;
extern int DefaultAppHotKey;

// False for 0, True for the registered key; any other is grabbed as id 2 and released at once.
// With Message a failure shows why in an error box.
bool TestHotKey(int shortCut, bool message);
// TestHotKey of the combination the text names ("Ctrl+Alt+E"), with the message.
bool IsHotKeyTextValid(const std::string& text);
// The registered key again: False, nothing changed. Else the current key is released; 0 then
// gives False; else ShortCut is grabbed as id 1 and recorded on success.
bool RegisterAppHotKey(int shortCut);
// True when nothing is registered; else releases id 1.
bool UnregisterAppHotKey();

// The handler of "settings loaded" that registers the stored "AppHotKey" at start; removal also
// releases the key.
void RegisterAppHotKeyEvents();
void UnregisterAppHotKeyEvents();

}  // namespace orvik

/*
 * Holds system-wide key combinations on X11 and reports each press to HotKeyPressed on the main
 * thread. CreateX11HotKeys hands out the object when Qt runs on xcb, and it then shares Qt's
 * connection. Register turns a stored shortcut into a keycode and modifier bits, grabs them on the
 * root window and notes them in FGrabs. nativeEventFilter looks up incoming key presses there, and
 * Unregister uses the same entry to release the grabs.
 */
#include "ui/gui/options/x11_hot_keys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "ui/gui/options/app_hot_key.h"
#include "widgets/actions/action_list.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

// X keysyms of the keys a stored shortcut can name (virtual-key code -> keysym).
uint32_t KeySymOf(int vk) {
    // Latin-1 keysyms equal their character codes, and the unshifted letter is wanted: 'A' (65)
    // gives 'a' (97).
    if (vk >= 'A' && vk <= 'Z') return uint32_t(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return uint32_t(vk);
    // F1 to F24 are consecutive in both tables, so F3 gives 0xffbe + 2 = 0xffc0.
    if (vk >= vkF1 && vk <= vkF1 + 23) return 0xffbe + uint32_t(vk - vkF1);
    switch (vk) {
    case vkBack: return 0xff08;
    case vkTab: return 0xff09;
    case vkReturn: return 0xff0d;
    case vkEscape: return 0xff1b;
    case vkSpace: return 0x20;
    case vkPrior: return 0xff55;
    case vkNext: return 0xff56;
    case vkEnd: return 0xff57;
    case vkHome: return 0xff50;
    case vkLeft: return 0xff51;
    case vkUp: return 0xff52;
    case vkRight: return 0xff53;
    case vkDown: return 0xff54;
    case vkInsert: return 0xff63;
    case vkDelete: return 0xffff;
    case vkOemMinus: return 0x2d;
    case vkOemPlus: return 0x3d;
    // 0 means no keysym; Register then reports that the key is missing.
    default: return 0;
    }
}

// The modifiers compared on a press. An event's state also carries the lock bits: Ctrl with
// NumLock arrives as 0x14 and is cut to 0x04.
constexpr uint16_t kModMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

class TX11HotKeys : public IGlobalHotKeys, public QAbstractNativeEventFilter {
public:
    TX11HotKeys(xcb_connection_t* conn, xcb_window_t root) : FConn(conn), FRoot(root) {
        FSyms = xcb_key_symbols_alloc(conn);
        qApp->installNativeEventFilter(this);
    }
    ~TX11HotKeys() override {
        // Freed at exit after the application: its X connection, and the grabs with it, are gone.
        if (!qApp) return;
        qApp->removeNativeEventFilter(this);
        // Unregister erases from FGrabs, so the ids are copied first; erasing inside the loop over
        // the map would invalidate its iterator.
        std::vector<int> ids;
        for (auto& [id, g] : FGrabs) ids.push_back(id);
        for (int id : ids) Unregister(id);
        if (FSyms) xcb_key_symbols_free(FSyms);
    }

    bool Register(int id, int shortCut, std::string& error) override {
        // An id holds one combination at most. If the new one fails, the id is left with none.
        Unregister(id);
        const std::string text =
            ToStdString(ShortCutToKeySequence(shortCut & ~0x1000).toString(QKeySequence::PortableText));
        const uint32_t sym = KeySymOf(shortCut & 0xFF);
        // The returned array is allocated for the caller, ends with XCB_NO_SYMBOL, and must be
        // freed on both paths below.
        xcb_keycode_t* codes = sym && FSyms ? xcb_key_symbols_get_keycode(FSyms, sym) : nullptr;
        if (!codes || codes[0] == XCB_NO_SYMBOL) {
            std::free(codes);
            error = "The key combination " + text + " has no key on this keyboard.";
            return false;
        }
        const xcb_keycode_t code = codes[0];
        std::free(codes);
        uint16_t mods = 0;  // Meta is dropped
        if (shortCut & scShift) mods |= XCB_MOD_MASK_SHIFT;
        if (shortCut & scCtrl) mods |= XCB_MOD_MASK_CONTROL;
        if (shortCut & scAlt) mods |= XCB_MOD_MASK_1;
        // The key counts with NumLock and CapsLock on as well.
        std::vector<uint16_t> done;
        // X matches a grab's modifiers exactly, so each lock state needs its own grab. Ctrl (0x04)
        // is grabbed as 0x04, 0x06, 0x14 and 0x16.
        for (uint16_t extra : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), uint16_t(XCB_MOD_MASK_2),
                               uint16_t(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
            xcb_void_cookie_t c = xcb_grab_key_checked(FConn, 1, FRoot, uint16_t(mods | extra), code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's reply, so a refused grab is known here and not later as an
            // asynchronous error.
            if (xcb_generic_error_t* e = xcb_request_check(FConn, c)) {
                std::free(e);
                // Gives back the variants already grabbed, so a failed call holds nothing.
                for (uint16_t m : done) xcb_ungrab_key(FConn, code, FRoot, m);
                xcb_flush(FConn);
                error = "The key combination " + text + " is in use by another program.";
                return false;
            }
            done.push_back(uint16_t(mods | extra));
        }
        xcb_flush(FConn);
        // Stored without the lock bits, as the event filter compares and Unregister adds them
        // again.
        FGrabs[id] = {code, mods};
        return true;
    }

    // Releases the same four variants Register took. An unknown id counts as success, which lets
    // Register call this unconditionally.
    bool Unregister(int id) override {
        auto it = FGrabs.find(id);
        if (it == FGrabs.end()) return true;
        for (uint16_t extra : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), uint16_t(XCB_MOD_MASK_2),
                               uint16_t(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)})
            xcb_ungrab_key(FConn, it->second.Code, FRoot, uint16_t(it->second.Mods | extra));
        // XCB buffers requests; without the flush the keys could stay grabbed for a while.
        xcb_flush(FConn);
        FGrabs.erase(it);
        return true;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by a client and is not part of the type.
        if ((ev->response_type & ~0x80) != XCB_KEY_PRESS) return false;
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (k->event != FRoot) return false;
        const uint16_t mods = k->state & kModMask;
        for (const auto& [id, g] : FGrabs)
            if (g.Code == k->detail && g.Mods == mods) {
                // A copy, because the queued call runs after this loop and the map entry may be
                // gone by then.
                const int hit = id;
                // Out of the native event handling, on the main thread's loop.
                QMetaObject::invokeMethod(qApp, [hit] { HotKeyPressed(hit); }, Qt::QueuedConnection);
                // True keeps Qt from handling the key press as well.
                return true;
            }
        return false;
    }

private:
    struct TGrab {
        xcb_keycode_t Code = 0;
        uint16_t Mods = 0;
    };
    xcb_connection_t* FConn;
    xcb_window_t FRoot;
    xcb_key_symbols_t* FSyms = nullptr;
    std::map<int, TGrab> FGrabs;
};

}  // namespace

std::unique_ptr<IGlobalHotKeys> CreateX11HotKeys() {
    if (!qApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return nullptr;
    xcb_connection_t* conn = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(conn);
    // Takes the root window of the first screen the server lists.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem) return nullptr;
    return std::make_unique<TX11HotKeys>(conn, it.data->root);
}

}  // namespace orvik

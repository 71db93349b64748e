// The hot-key test program, run on a virtual X server (QT_QPA_PLATFORM=xcb):
//   hot_key_probe hold <shortcut>       grabs the key as another program would; prints "held"
//   hot_key_probe test <shortcut>       prints "test 1" or "test 0" (TestHotKey without a message)
//   hot_key_probe start <settings.ini>  registers the stored "AppHotKey" as the program's start does,
//                                       prints "registered <shortcut>", then "pressed <id>" at a press
// Each mode ends after 20 seconds at the latest.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/ini_files.h"
#include "ui/gui/options/app_hot_key.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    QTimer::singleShot(20000, &app, [] { QApplication::exit(3); });
    if (mode == "hold") {
        std::string error;
        const bool ok = orvik::GlobalHotKeys().Register(1, std::atoi(argv[2]), error);
        std::printf(ok ? "held\n" : "not held: %s\n", error.c_str());
        std::fflush(stdout);
        return ok ? app.exec() : 1;
    }
    if (mode == "test") {
        std::printf("test %d\n", orvik::TestHotKey(std::atoi(argv[2]), false) ? 1 : 0);
        return 0;
    }
    if (mode == "start") {
        orvik::TIniFileUTF8 ini(argv[2]);
        orvik::SetHotKeyPressedHook([](int id) {
            std::printf("pressed %d\n", id);
            std::fflush(stdout);
            QApplication::exit(0);
        });
        orvik::RegisterAppHotKeyEvents();
        orvik::FireAppEvent(orvik::AppEventSettingsLoaded, static_cast<orvik::IFPIniFileUTF8*>(&ini));
        std::printf("registered %d\n", orvik::RegisteredAppHotKey);
        std::fflush(stdout);
        const int r = app.exec();
        orvik::UnregisterAppHotKeyEvents();
        return r;
    }
    return 2;
}

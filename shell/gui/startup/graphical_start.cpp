#include "projects/gui/plugins/plugin_menus.h"
#include "shell/gui/startup/graphical_start.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QQuickWindow>

#include <cstdio>
#include <map>
#include <memory>

#include "codemodel/filetypes/file_types.h"
#include "debug/comserver/com_server.h"
#include "codemodel/projects/maintenance_hooks.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/lexer/multi_language_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/threads/thread.h"
#include "documents/frames/frame_classes.h"
#include "documents/gui/css/choose_style_dialog.h"
#include "documents/gui/css/css_child_frame.h"
#include "documents/gui/html/htm_child_frame.h"
#include "documents/gui/html/htm_prop_manager.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "widgets/dialogs/text_file_dialog.h"
#include "widgets/trees/two_combo_editor.h"
#include "widgets/dialogs/wait_form.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controlbar/control_bar.h"
#include "libmodels/gui/html_editor_routines.h"
#include "shell/gui/help/chm_scheme.h"
#include "shell/gui/help/help_window.h"
#include "shell/help/help_system.h"
#include "widgets/dialogs/hint_window.h"
#include "widgets/dialogs/message_dialogs.h"
#include "projects/model/app_timer.h"
#include "shell/gui/startup/text_frame_install.h"
#include "shell/startup/command_line.h"
#include "shell/gui/uiconfig/ui_menus.h"
#include "ui/gui/findinfiles/find_in_files_run.h"
#include "ui/gui/keymaps/key_map_lists.h"
#include "ui/gui/options/app_hot_key.h"
#include "ui/gui/options/program_option_pages.h"
#include "ui/gui/templates/code_templates_dialog.h"
#include "ui/gui/selftest/self_test_run.h"
#include "ui/selftest/self_test.h"

namespace orvik {

namespace {

std::unique_ptr<QCoreApplication> GOwnApp;
std::function<bool()> GCreateMainWindow;
std::map<const void*, int> GIdleIds;

}  // namespace

namespace {

// Calls queued for the main thread run on the Qt loop.
void InstallWakeHook() {
    SetWakeMainThreadHook([] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [] {
                try {
                    CheckSynchronize(0);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "orvik: %s\n", e.what());
                }
            },
            Qt::QueuedConnection);
    });
}

// The code model's idle work goes onto the editor's idle list.
void InstallCodeModelIdleHook() {
    TIdleHook hook;
    hook.Add = [](const void* key, TIdleProc proc) {
        auto it = GIdleIds.find(key);
        if (it != GIdleIds.end()) return;
        GIdleIds[key] = AddIdleHandler(TIdleHandler(std::move(proc)));
    };
    hook.Remove = [](const void* key) {
        auto it = GIdleIds.find(key);
        if (it == GIdleIds.end()) return;
        RemoveIdleHandler(it->second);
        GIdleIds.erase(it);
    };
    SetIdleHook(std::move(hook));
}

}  // namespace

void InstallSelfTestRunner() {
    InstallSelfTestHost();
    TSelfTestHooks& hooks = SelfTestHooks();
    hooks.Prepare = [] {
        TSelfTestHooks& h = SelfTestHooks();
        if (!InitTestDir(false)) return;
        h.TestProject = TestDir + "test.orvpr";
        h.LogFileName = TestResultFile;
    };
    hooks.RunAll = [] {
        if (RunTests("")) SelfTestHooks().LogFileName = TestResultFile;
    };
    hooks.CanRunFile = [](const std::string& file) { return CanRunSelfTestForFile(file); };
    hooks.RunFile = [](const std::string& file) {
        if (RunSelfTestForFile(file)) SelfTestHooks().LogFileName = TestResultFile;
    };
}

void StartUpGuiRegistration() {
    InstallMultiLanguageHooks();
    InstallUICfgWindowHooks();
    InstallTextFrameServices();
    InstallMessageBoxHooks();
    InstallWaitFormHook();
    InstallMemoValueDialogs();
    InstallTwoCmbEditDialog();
    InstallPlaceHintWindowHook();
    InstallHtmlDataGuiHooks();
    // HTML documents open in the frame with the design view.
    RegisterChildFrameClass(TfmeHtmChild::HtmFrameClass());
    // Style sheets open in the frame with the CSS designer.
    RegisterChildFrameClass(TfmeCssChild::CssFrameClass());
    InstallHtmPropManagerFactory();
    InstallChooseStyleDialog();
    // "Find In Files..." and "Replace In Files..." open the find-in-files dialog.
    InstallFindInFiles();
    // The stored application hot key is registered when the desktop's settings are loaded.
    RegisterAppHotKeyEvents();
    // The stored key-map scheme at the first idle moment, and every shortcut in the menus.
    RegisterKeyMapEvents();
    // The tool plug-ins' menus and dialogs.
    InstallPluginGuiHooks();
    // "Code Templates All..." opens the code templates dialog.
    InstallCodeTemplates();
    // The options dialog is the program's own, with its highlighter, editor, completion and help pages.
    InstallProgramOptionsDialog();
    // "-testAll" and "Run Self-Test".
    InstallSelfTestRunner();
}

void InstallConsoleLoop(int& argc, char** argv) {
    TConsoleLoopHooks hooks;
    hooks.Initialize = [&argc, argv] {
        if (!QCoreApplication::instance()) GOwnApp = std::make_unique<QCoreApplication>(argc, argv);
        InstallWakeHook();
    };
    hooks.Run = [] { return QCoreApplication::instance() ? QCoreApplication::exec() : 0; };
    hooks.Quit = [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    SetConsoleLoopHooks(std::move(hooks));
}

namespace {
bool GGlIntegrationSet = false;
}  // namespace

void BeforeGuiApplication() {
    // The help viewer's scheme must be known before the application exists.
    RegisterHelpUrlScheme();
    // Web views draw in software: the web engine would otherwise make an OpenGL context with the
    // application and so load the GL driver at every start (about 60 MiB and a few hundred ms with
    // a software driver) for views most sessions never open. A user's own choice of GL stands.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        GGlIntegrationSet = true;
    }
}

void AfterGuiApplication() {
    // Read while the application was made; the programs the editor starts must not inherit it.
    if (GGlIntegrationSet) qunsetenv("QT_XCB_GL_INTEGRATION");
    GGlIntegrationSet = false;
}

void UseSystemIconTheme() {
    const QString probe = QStringLiteral("document-open");
    if (QIcon::hasThemeIcon(probe)) return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!paths.contains(dir)) paths << dir;
    QIcon::setThemeSearchPaths(paths);
    const QString before = QIcon::themeName();
    for (const char* theme : {"default", "Adwaita"}) {
        QIcon::setThemeName(QString::fromLatin1(theme));
        if (QIcon::hasThemeIcon(probe)) return;
    }
    QIcon::setThemeName(before);
}

void SetCreateMainWindowHook(std::function<bool()> hook) { GCreateMainWindow = std::move(hook); }

int RunGraphicalStart(int& argc, char** argv, bool runLoop) {
    if (!QCoreApplication::instance()) {
        BeforeGuiApplication();
        GOwnApp = std::make_unique<QApplication>(argc, argv);
    }
    AfterGuiApplication();
    UseSystemIconTheme();
    InstallWakeHook();
    // A program started by COM ends with its last COM object: the loop is left as a quit message would.
    SetComServerEndRequest([] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    InstallCodeModelIdleHook();
    InstallHelpViewers();
    LoadFileTypes();
    // The parser's tool process is not started here: the definition files mostly come from their
    // cache, and the first parse that needs the tool starts it.
    FireAppEvent(AppEventStartupDone);
    if (!GCreateMainWindow) {
        std::printf("Pelmora Script Editor (orvik): the main window is not built yet.\n");
        return 0;
    }
    // The application timer starts at the first idle moment (event 11), with the projects module.
    if (!GCreateMainWindow()) return 0;
    return runLoop ? QCoreApplication::exec() : 0;
}

void ShutDownGraphical() {
    SetComServerEndRequest(nullptr);
    StopAppTimer();
    RemovePluginGuiHooks();
    RemoveUICfgWindowHooks();
    FreeHelpWindows();
    FreeHelpDatabases();
    // The help viewers' windows go with their pages before the web engine's profile does.
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetIdleHook({});
    for (auto& [key, id] : GIdleIds) RemoveIdleHandler(id);
    GIdleIds.clear();
    SetWakeMainThreadHook(nullptr);
    GOwnApp.reset();
}

}  // namespace orvik

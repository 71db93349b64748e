/*
 * Drives the start-up stages inside the test process, from identity and user environment through
 * registration to the graphical start, then asks the modules' registries and hook tables whether
 * the stages filled them. It ends with the shutdown in the opposite order and checks that the same
 * registries are empty again. What it looks at is process-wide, so the checks depend on their
 * place in the sequence, and whatever the test sets itself it also has to put back. A second,
 * separate test runs the real program with its help switch and no display to draw on.
 */
#include "projects/plugins/plugin_menu.h"
#include "projects/plugins/plugin_registration.h"
#include "debug/framework/debug_hooks.h"
#include "projects/items/project_item.h"
#include "projects/model/custom_project.h"
#include "projects/model/projects_module.h"
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>

#include <string>
#include <vector>

#include "codemodel/files/files_list_intf.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "debug/framework/debugger_manager.h"
#include "documents/frames/child_frame.h"
#include "documents/frames/frame_classes.h"
#include "documents/frames/help_hooks.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "documents/services/definitions_check_rules.h"
#include "documents/browsers/installed_browsers.h"
#include "documents/tidy/html_tidy.h"
#include "parsers/dart/dart_language.h"
#include "parsers/python/python_options.h"
#include "editor/choice/highlighter_choice.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/python_highlighter.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/config_files.h"
#include "foundation/system/process.h"
#include "foundation/tools/node_tool_client.h"
#include "documents/frames/frame_classes.h"
#include "libmodels/loaders/requirejs_model.h"
#include "libmodels/markup/markup_opts.h"
#include "libmodels/nodejs/node_environment.h"
#include "codemodel/libraries/lang_library.h"
#include "documents/hooks/code_explorer.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "platform/synedit/highlighter_class.h"
#include "shell/gui/startup/graphical_start.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/hints/window_hints.h"
#include "shell/startup/startup_stages.h"
#include "ui/selftest/self_test.h"
#include "debug/activescript/script_ui.h"
#include "debug/comserver/com_server.h"
#include "platform/com/com_runtime.h"
#include <sstream>

#include "foundation/settings/json_settings.h"
#include "foundation/system/app_environment.h"
#include "foundation/system/runner.h"
#include "projects/model/app_timer.h"
#include "shell/shell_fixture.h"
#include "ui/gui/options/app_hot_key.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_shortcut_text.h"

using namespace orvik;

namespace {

TEST(StartUpStagesTest, TheStagesRegisterOnceAndShutdownLeavesNoRegistry) {
    TShellUser s;
    // Written before the first stage, so whichever step loads the file types first finds a user
    // file that has no entries.
    TIsolatedUser::WriteFile(GetUserAppFolder(true) + "FileTypes.xml", "<Config/>");
    int fileTypeLoads = 0, event9 = 0, event9AtWindow = -1, windows = 0;
    // Both handlers are registered with this one pointer, which is how the single
    // UnregisterAppEventObject call at the end can remove them together.
    const char* tag = "stages test";
    RegisterAppEvent(FileTypesLoadedEvent(), AppEventProc(tag, "types", [&](void*, bool&, int&) { ++fileTypeLoads; }));
    RegisterAppEvent(9, AppEventProc(tag, "nine", [&](void*, bool&, int&) { ++event9; }));
    // Takes the place of the real main window: it makes none and reports success, and it copies
    // the count of event 9 at that moment, so the order of the two can still be checked after the
    // graphical start has returned.
    SetCreateMainWindowHook([&] {
        ++windows;
        event9AtWindow = event9;
        return true;
    });

    // A parser's tool process, were one started, would be the real program's.
    const std::string toolProgram = IpcToolHooks().Program;
    IpcToolHooks().Program = ORVIK_PROGRAM;
    StartUpIdentityAndSeeding();
    StartUpUserEnvironment();
    StartUpRegistration();
    StartUpGuiRegistration();
    // The program's COM class: its factory from the registration stage, its class object from
    // InitComServer, as the program's start calls it after these stages.
    ASSERT_NE(ComServer(), nullptr);
    {
        // False is the expected answer here, and the text in the error stream becomes the failure
        // message. The exit code is not checked; that the class object is really in place is shown
        // by the CoCreateInstance call that follows.
        int comExit = -1;
        std::ostringstream comErr;
        EXPECT_FALSE(InitComServer(comExit, comErr)) << comErr.str();
        // The pointer lives only in this block, so the test's reference to the COM object is gone
        // well before ShutDownRegistration takes the server down.
        std::shared_ptr<IComObject> scriptUI;
        EXPECT_EQ(CoCreateInstance(CLASS_PelmoraScriptUI, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, scriptUI), S_OK);
        EXPECT_NE(std::dynamic_pointer_cast<IScriptUIControl>(scriptUI), nullptr);
    }
    // These are locals of the whole test, not temporaries, because Qt's application object refers
    // to the argc and argv it is given for as long as it lives. The name is a writable array since
    // argv holds plain char pointers, and the list ends with a null as in main.
    int argc = 1;
    char name[] = "orvik";
    char* argv[] = {name, nullptr};
    // The call returns with the program still up, and the checks down to ShutDownGraphical need
    // that state. The test runs no event loop of its own afterwards, which is why the first idle
    // moment has to be fired by hand further down.
    EXPECT_EQ(RunGraphicalStart(argc, argv, false), 0);
    EXPECT_EQ(IpcToolJob(IpcToolKindParser), nullptr) << "the start leaves the parser's tool process to the first parse";

    struct Case {
        const char* file;
        const TSynHighlighterClass* cls;
    };
    // Highlighter classes are compared by the address of their descriptor, so a different class
    // fails even if it behaves alike.
    const Case cases[] = {{"a.js", &TqxSynJsxSyn::StaticClass()},
                          {"a.html", &TqxSynHtmlMultiSyn::StaticClass()},
                          {"a.css", &TSynCssSyn::StaticClass()},
                          {"a.py", &TSynPythonSyn::StaticClass()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = c.file;
        // The second argument is the extension with its dot: for "a.js" the dot is found at index
        // 1 and substr(1) gives ".js".
        EXPECT_EQ(GetHighlighterClassForFile(GetFileTypeByName(file, false), file.substr(file.find('.'))), c.cls);
    }
    // JavaScript is looked up here as TSynJScriptSyn, although "a.js" above resolves to
    // TqxSynJsxSyn: the class chosen for a file and the one in the placeable list are not the
    // same.
    const auto& placeable = GetPlaceableHighlighters();
    for (const TSynHighlighterClass* cls : {&TSynJScriptSyn::StaticClass(), &TqxSynHtmlMultiSyn::StaticClass(),
                                            &TSynCssSyn::StaticClass(), &TSynPythonSyn::StaticClass()})
        EXPECT_NE(std::find(placeable.begin(), placeable.end(), cls), placeable.end()) << cls->ClassName;
    EXPECT_TRUE(IsResolverStarted());
    // The jQuery and Ext JS models answer to their class names.
    TLangLibClass jqueryClass = nullptr;
    // The variable only receives the class that was found and is not compared, so one serves both
    // lookups.
    EXPECT_TRUE(GetLangsLibList()->FindLibClass(ExtJsLibClassName, jqueryClass) &&
                GetLangsLibList()->FindLibClass(JQueryUIPluginLibClassName, jqueryClass));
    EXPECT_TRUE(LangsScanInitialized());
    // The projects module: its item classes are known by name.
    EXPECT_TRUE(ProjectsModuleStarted());
    TCustomProjectItem::TItemClass itemClass = nullptr;
    for (const char* name : {"vfolder", "dir", "file"}) EXPECT_TRUE(FindProjectItemClass(name, itemClass)) << name;
    EXPECT_TRUE(PackageManagerPluginsRegistered()) << "the npm and bower plug-ins";
    // The self-test runner: its event-20 handler, its host and the window's "-testAll" and "Run Self-Test".
    EXPECT_TRUE(SelfTestEventsRegistered());
    EXPECT_TRUE(SelfTestHost().OpenProject && SelfTestHost().OpenFile);
    // Checks of this kind ask only whether a function has been set. The hooks are not called, so a
    // failure here means that a registration is missing, not that the function behind it works
    // wrongly.
    EXPECT_TRUE(SelfTestHooks().Prepare && SelfTestHooks().RunAll && SelfTestHooks().RunFile &&
                SelfTestHooks().CanRunFile);
    TLangLibClass bowerClass = nullptr;
    EXPECT_TRUE(GetLangsLibList()->FindLibClass("TBowerLib", bowerClass)) << "the bower components model";
    EXPECT_TRUE(PluginMenuHost() && PluginUiHooks().EditValueListFile) << "the plug-ins' menus in the window";
    // The user-interface configuration files are known, and "debug.xml" has its event.
    EXPECT_TRUE(ConfigManager().IsConfigFile("/x/debug.xml"));
    EXPECT_TRUE(ConfigManager().IsConfigFile("/x/.flowconfig"));
    EXPECT_GT(DebugConfigLoadedEventId, 0);
    // The text frame's hooks: frame classes by name, the window's editor hints, the help topic,
    // the global bookmarks, and the incremental search the services ask about.
    EXPECT_NE(FindChildFrameClass("TfmeConfigXmlChild"), nullptr);
    EXPECT_NE(FindChildFrameClass("TfmeChild"), nullptr);
    // The window's frame choice: a registered configuration file (as the debugger registers its
    // "debug.xml") gets the configuration frame, any other text file the text frame.
    TConfigFileInfo* debugConfig = nullptr;
    if (!ConfigManager().FindInfo("debug.xml", debugConfig)) ConfigManager().Register("debug.xml", "debug", 67);
    // Both names lie in the same folder and the test writes neither file, so the different frame
    // classes follow from the file name alone.
    EXPECT_EQ(ChildFrameClassForFile(GetUserAppFolder(true) + "debug.xml").Name, "TfmeConfigXmlChild");
    EXPECT_EQ(ChildFrameClassForFile(GetUserAppFolder(true) + "notes.txt").Name, "TfmeChild");
    EXPECT_TRUE(HintHooks().FillItemInfo && HintHooks().PrepareItemInfo);
    // The style chooser and the HTML commands.
    EXPECT_TRUE(ValueDialogHooks().ChooseStyleDialog);
    // The wait dialog behind the foundation's ConfirmAction, and the memo behind the value editors.
    EXPECT_TRUE(ConfirmActionHook);
    EXPECT_TRUE(ValueDialogHooks().EditTextDialog && ValueDialogHooks().EditTextFileDialog);
    EXPECT_TRUE(ValueDialogHooks().EditValueWithTwoLists) << "the two-list dialog";
    // The user's environment follows an opened project file's "Environment" array (event 19 with the
    // file's settings store), and saving writes the variables back (event 16).
    {
        // The variable makes a full circle: "ORVIK_STAGE_TEST=on" is read from env.prj, appears in
        // the process environment as "on", and is written out by the save. Saving under a second
        // name matters, because the array read back from env2.prj can then only come from the
        // save.
        const std::string file = s.User.Tmp.Path() + "/env.prj";
        TIsolatedUser::WriteFile(file, R"({"Environment":["ORVIK_STAGE_TEST=on"]})");
        ASSERT_TRUE(OpenProjectFile(file));
        // An empty store used just for its address: getting the same pointer back shows that the
        // hook hands on the event's own settings object and not a copy.
        TJSONConfig probe;
        ASSERT_TRUE(DebugHooks().ProjectConfigOf) << "the debugger reads its project settings from the events";
        EXPECT_EQ(DebugHooks().ProjectConfigOf(&probe), &probe);
        const char* value = std::getenv("ORVIK_STAGE_TEST");
        EXPECT_STREQ(value ? value : "", "on");
        ASSERT_TRUE(SaveProjectAs(s.User.Tmp.Path() + "/env2.prj"));
        TJSONConfig saved;
        saved.SetFilename(s.User.Tmp.Path() + "/env2.prj");
        std::vector<std::string> lines;
        // If the array is missing, lines stays empty and the comparison below fails, so no
        // separate check is needed.
        if (saved.OpenArray("/Environment", false)) saved.ReadArrayStrings(lines);
        EXPECT_EQ(lines, std::vector<std::string>{"ORVIK_STAGE_TEST=on"});
        FreeActiveProject();
        // The project changed the environment of the whole test process, and later tests would
        // otherwise inherit the variable.
        RestoreProcessEnvironment();
    }
    // The options: menus show every shortcut of an action, and "settings loaded" registers the
    // stored application hot key.
    EXPECT_TRUE(MenuShortCutTextHook());
    {
        TIniFileUTF8 ini(s.User.Tmp.Path() + "/hotkey.ini");
        ini.WriteInteger("Common", "AppHotKey", ShortCut('E', scCtrl | scAlt));
        // The event passes its argument as a void pointer, so the cast to the interface must
        // happen first. A handler casting back to IFPIniFileUTF8 gets a valid pointer only if
        // exactly that type went in.
        FireAppEvent(AppEventSettingsLoaded, static_cast<IFPIniFileUTF8*>(&ini));
        EXPECT_EQ(RegisteredAppHotKey, ShortCut('E', scCtrl | scAlt));
        UnregisterAppHotKey();
    }
    EXPECT_TRUE(HelpHooks().ShowHelpTopic);
    EXPECT_TRUE(TextFrameHooks().GotoGlobalBookmark && TextFrameHooks().ToggleGlobalBookmark);
    // Go to definition and the navigation history's site.
    EXPECT_TRUE(TextFrameHooks().CanGotoDefinition && TextFrameHooks().GotoDefinition);
    EXPECT_TRUE(NavigationSite().OpenFile && NavigationSite().GotoOffset);
    TLangsTextProvider textProvider;
    GetLangsFilesIntf()->GetTextProvider(textProvider);
    EXPECT_TRUE(textProvider) << "the code model reads the frames' texts";
    // The definitions check asks the window system whether the application is active.
    EXPECT_EQ(IsApplicationActive(), QGuiApplication::applicationState() == Qt::ApplicationActive);
    // The languages' readers and the document modules the registration stage brings in.
    EXPECT_TRUE(GetRegisteredJsFillerClass()) << "scripts read from the syntax tree";
    EXPECT_NE(GetPythonOpts(), nullptr);
    // The kind is converted to int for the message because a uint8_t would be printed as a
    // character.
    for (uint8_t kind : {uint8_t(17), uint8_t(18)}) EXPECT_NE(GetLangsOptsList()->GetLibOfKind(kind), nullptr) << int(kind);
    EXPECT_NE(GetDartLib(), nullptr);
    EXPECT_NE(TidyConsoleTool(), nullptr);
    EXPECT_NE(BrowsersChangedEvent(), 0);
    EXPECT_TRUE(NodeToolHooks().GetNodeExe) << "the tool client asks the environment for node";
    TLangLibClass hostModel = nullptr;
    EXPECT_TRUE(GetLangsLibList()->FindLibClass("TNodeJsGlobalLib", hostModel)) << "the Node.js models are registered";
    EXPECT_TRUE(NodeEnvironmentHooks().MonitorFile) << "node and .npmrc are watched by the files monitor";
    EXPECT_TRUE(NodeEnvironmentHooks().WatchFolderTree) << "node_modules is watched by a directory monitor";
    EXPECT_NE(CodeExplorer(), nullptr) << "the code explorer window behind the documents' hook";
    EXPECT_EQ(ChildFrameClassForFile("a.html").Name, "TfmeHtmChild");
    EXPECT_EQ(ChildFrameClassForFile("a.css").Name, "TfmeCssChild");
    // The cast gives null for a missing entry and also for one of another class, so passing means
    // that entry 1 really is a TXmlOpts.
    EXPECT_TRUE(dynamic_cast<TXmlOpts*>(GetLangsOptsList()->GetOpts(1))) << "the markup models are registered";
    EXPECT_NE(TRequireJsLib::Instance(), nullptr) << "the module-loader models are registered";
    // Asked for once more on purpose: types that are already loaded must not fire the loaded event
    // again, so the count has to stay at 1.
    LoadFileTypes();
    EXPECT_EQ(fileTypeLoads, 1) << "the file types are read once";
    EXPECT_EQ(event9, 1);
    EXPECT_EQ(windows, 1);
    // Event 9 fired first leaves 1 here; the opposite order would leave 0, and a window hook that
    // never ran would leave the initial -1.
    EXPECT_EQ(event9AtWindow, 1) << "event 9 comes before the window";
    EXPECT_FALSE(AppTimerRunning()) << "the application timer waits for the first idle moment";
    FireAppEvent(AppEventFirstIdle, nullptr);  // as the window's first idle moment does
    EXPECT_TRUE(AppTimerRunning()) << "the application timer runs from the first idle moment on";

    // The reset comes while the test's program path is still set, and only then does the saved
    // path return, so nothing set up with the one is carried over to the other.
    ResetIpcTool(1);
    IpcToolHooks().Program = toolProgram;
    // The graphical part goes down before the registrations it was started on, and its timer has
    // to be stopped by then.
    ShutDownGraphical();
    EXPECT_FALSE(AppTimerRunning());
    ShutDownRegistration();
    EXPECT_FALSE(SelfTestEventsRegistered());
    EXPECT_EQ(ComServer(), nullptr);
    {
        std::shared_ptr<IComObject> scriptUI;
        // The same call answered S_OK before the graphical start, so the error is the result of
        // the shutdown and not of a class that was never there.
        EXPECT_EQ(CoCreateInstance(CLASS_PelmoraScriptUI, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, scriptUI),
                  REGDB_E_CLASSNOTREG)
            << "the server's factory revoked its class object";
    }
    // Apart from the options list, which was only used through its getter, these were all seen set
    // after the start, so an empty answer now is the shutdown's doing.
    EXPECT_FALSE(GetRegisteredJsFillerClass());
    EXPECT_EQ(TidyConsoleTool(), nullptr);
    EXPECT_FALSE(IsResolverStarted());
    EXPECT_FALSE(LangsScanInitialized());
    EXPECT_FALSE(LangsOptsListExists());
    EXPECT_FALSE(PackageManagerPluginsRegistered());
    EXPECT_FALSE(PluginMenuHost());
    // The window hook and the event handlers hold references to this function's locals. Left
    // registered, they would write to variables that no longer exist when a later test starts the
    // program or fires an event.
    SetCreateMainWindowHook(nullptr);
    UnregisterAppEventObject(tag);
}

// The pre-pass needs no display: a console command never makes the application object.
TEST(StartUpProgramTest, HelpWorksWithoutADisplay) {
    TIsolatedUser user;
    // Wayland clients look for their default socket in the runtime folder, so a temporary one
    // keeps a running desktop session out of reach even with WAYLAND_DISPLAY unset.
    user.Env.Set("XDG_RUNTIME_DIR", user.Tmp.Path());
    // The xcb platform cannot start without an X display. Creating the application object would
    // therefore end the program with an error, and exit code 0 shows that help was answered before
    // that.
    user.Env.Set("QT_QPA_PLATFORM", "xcb");
    user.Env.Unset("DISPLAY");
    user.Env.Unset("WAYLAND_DISPLAY");
    std::string output;
    int code = RunProgramGetOutput(ORVIK_PROGRAM, "-h", output, 60, user.Tmp.Path(), true);
    EXPECT_EQ(code, 0) << output;
    // Searching backwards from position 0 is a prefix test: the version line must be the very
    // first output, with no warning before it.
    EXPECT_EQ(output.rfind("Pelmora Script Editor version 6.9.5", 0), 0u) << output;
    EXPECT_NE(output.find("  -newWin       open editor in new window"), std::string::npos);
}

}  // namespace

// The task-runner plug-ins in the real main window with the real tools: a project whose gulpfile
// defines "hello" and "default" shows both in the "Gulp" menu above the separator and the fixed
// entries once the definitions check has parsed the file; "hello" runs gulp in the (fake) terminal
// and its file appears; a task added to the saved file is listed after the next check. A project's
// npm script (Npm menu, Shift) starts the real webpack-dev-server, and the address the webpack
// plug-in mapped serves the mapped folder's files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "debug/common/common_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "documents/services/services_state.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/net/http.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "projects/gui/plugins/plugin_menus.h"
#include "projects/model/custom_project.h"
#include "projects/plugins/package_managers.h"
#include "projects/plugins/task_runners.h"
#include "projects/plugins/webpack_plugin.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/uiconfig/ui_menus.h"
#include "shell/layouts/layout_manager.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// The static local is filled by the first call and kept for the life of the process, so later
// changes to PATH cannot alter which node the tests use. The path is empty when the lookup finds
// nothing, which SetUp turns into a failed assertion.
const std::string& NodeProgram() {
    static const std::string path = ResolveProgramPath("node");
    return path;
}
// Makes that first call during static initialization, before a fixture exists and before SetUp
// replaces PATH. The value itself is not needed; the initializer is there for its side effect on
// the cached path.
const bool NodeLookedUp = !NodeProgram().empty();

std::string NpmTools() { return std::string(ORVIK_BINARY_DIR) + "/npm-tools/node_modules"; }

// A port of 127.0.0.1 that nothing listens on now.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port field is still zero from the initializer, which asks the kernel to pick an unused
    // port. getsockname then writes the chosen number back into the same structure, and needs the
    // length set beforehand.
    socklen_t len = sizeof(a);
    // Stays 0 when the socket, the bind or the name lookup fails, so 0 means that no port was
    // found.
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    // Closed before the number is returned, because the dev server has to bind the same port
    // itself and could not while this socket held it.
    if (fd >= 0) close(fd);
    return port;
}

// Builds the whole application state anew for each test: an isolated user folder, the tools on
// PATH, the code model, the registries, the window and the plug-ins. Tests write project files
// under Dir(), open the project, pump the definitions check and main-thread queue by hand, and
// compare menu captions. Much of this state is process-wide, so whatever SetUp installs must have
// its counterpart in TearDown.
class TaskRunnerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& node = NodeProgram();
        ASSERT_FALSE(node.empty()) << "node is needed for this test (Debian nodejs)";
        ASSERT_TRUE(CheckFileExists(NpmTools() + "/.bin/gulp"))
            << "build/npm-tools is missing: run scripts/install-deps (it installs the plug-in tests' npm tools)";
        // The links give the tools plain names in one folder. That folder comes first in the PATH
        // set below, so these win over a node or gulp installed in /usr/bin.
        std::filesystem::create_symlink(node, User.Bin + "/node");
        std::filesystem::create_symlink(NpmTools() + "/.bin/gulp", User.Bin + "/gulp");
        User.Env.Set("PATH", User.Bin + ":/usr/bin:/bin");
        // npm reads npm_config_ variables as settings: the cache and the global prefix move into
        // the temporary folder, and offline mode keeps it from fetching packages over the network.
        User.Env.Set("npm_config_cache", User.Tmp.Path() + "/npm-cache");
        User.Env.Set("npm_config_prefix", User.Tmp.Path() + "/npm-prefix");
        User.Env.Set("npm_config_offline", "true");
        User.Env.Set("CI", "true");
        ForceDirs(User.Tmp.Path() + "/npm-prefix/bin");
        TerminalLog = User.Tmp.Path() + "/terminal.log";
        TIsolatedUser::WriteFile(User.Bin + "/x-terminal-emulator",
                                 "#!/bin/sh\n[ \"$1\" = -e ] && shift\n\"$@\" < /dev/null >> '" + TerminalLog + "' 2>&1\n",
                                 0755);
        ResetNodeEnvironment();
        SetNodeExe(std::string());
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        // Remembers that the resolver was not up yet at this point. TearDown then shuts down one
        // that came up during the test, and leaves alone one that was already running.
        FResolverStarted = !IsResolverStarted();
        // Started only when no one has done it yet, and the flag makes TearDown undo just what
        // this fixture started. The editor services below follow the same rule.
        if (!LangsScanInitialized()) {
            InitLangsScan();
            FScanStarted = true;
        }
        if (!EditorServicesUnitStarted()) {
            InitEditorServicesUnit();
            FServicesStarted = true;
        }
        IpcToolHooks().Program = ORVIK_PROGRAM;
        RegisterIpcToolProcs();
        RegisterJsTreeReader();
        CreateProjectRegistries();
        RegisterStandardProjectItemClasses();
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        RegisterCommonDebugger();
        // Errors are collected instead of shown, because a modal box would block a test that has
        // nobody to close it. Tests check at their end that the list is empty. The lambda holds
        // this, so TearDown has to remove the hook before the fixture goes away.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        // A question is answered No at once and its text is recorded as an error, so an unexpected
        // prompt fails the tests that check Errors and shows its wording.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        if (FreshHome) {
            // A new user's start: the run commands come from the file types' loading alone.
            DebuggerManager().InstallHandlers();
            // Drops the types already in memory so that LoadFileTypes starts from nothing. The
            // assertion proves that the user has no saved file, without which the load would not
            // be that of a first start.
            FreeFileTypes();
            ASSERT_FALSE(CheckFileExists(GetFileTypesXmlPath()));
            LoadFileTypes();
        } else {
            // The ordinary tests put the commands together directly and so do not depend on what
            // loading the file types does; the branch above covers that path.
            TCommandInfoArray commands = DebuggerManager().GetCommands(true);
            int32_t next = 3000;
            CommonDebugger()->GetCommands(true, commands, next, pugi::xml_node(), nullptr);
            DebuggerManager().SetCommands(true, commands);
        }
        InstallPluginGuiHooks();
        // Reads the member at the time of the call, so a test can set Shift just before it
        // triggers a menu item, without a real key press.
        PluginUiHooks().ShiftPressed = [this] { return Shift; };
        Npm = std::make_unique<TNPMPlugin>("Npm", nullptr, false, true);
        CreateTaskRunnerPlugins();
        CreateWebpackPlugin();
    }
    // Also runs after a failed assertion in SetUp or in the test body, so it cannot assume that
    // everything was created; hence the null check on the debugger and the start flags. Work in
    // progress is stopped first, then the project, plug-ins and window go, and the registries and
    // services they were built on come last.
    void TearDown() override {
        // A test that ends early at an ASSERT may leave its script running, such as the dev
        // server, so the process is stopped here as well.
        if (TCommonDebugger* c = CommonDebugger())
            if (c->Running || c->Redirect) c->Stop(0);
        // The check must be over before the project and the plug-ins are freed, since it works on
        // the project's files and queues entries for the main thread.
        WaitForDefinitionsCheck(20000);
        FreeActiveProject();
        FreeWebpackPlugin();
        FreeTaskRunnerPlugins();
        Npm.reset();
        RemovePluginGuiHooks();
        Window.reset();
        // Runs what is still queued for the main thread, until nothing is left, so that no call of
        // this test is carried into the next one.
        while (CheckSynchronize()) {}
        UnregisterJsTreeReader();
        ReleaseParserTools();
        IpcToolHooks().Program.clear();
        RemoveUICfgWindowHooks();
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        NavigationSite() = TNavigationSite();
        ClearNavigationHistory();
        DoneUICfg();
        DebuggerManager().Clear();
        DefaultCommandOwner = nullptr;
        FreeProjectRegistries();
        FreeLangsFilesList();
        FreeFileTypes();
        if (FServicesStarted) DoneEditorServicesUnit();
        if (FScanStarted) DoneLangsScan();
        if (FResolverStarted) ResolverShutDown();
        TextFrameHooks() = TTextFrameHooks();
        GetLayoutManager().Reset();
        ClearIniCache();
        ResetNodeEnvironment();
        SetNodeExe(std::string());
        AppState.store(0);
    }
    std::string Dir() const { return User.Tmp.Path() + "/app"; }
    // Returns the full path, which lets a test hand the project file it just wrote straight to
    // OpenProjectFile.
    std::string Write(const std::string& name, const std::string& text) {
        TIsolatedUser::WriteFile(Dir() + "/" + name, text);
        return Dir() + "/" + name;
    }
    // Compares the whole caption and returns null when there is no such menu, which is how tests
    // see that a plug-in has not added its menu. The cast relies on the entries of the main menu
    // being TqxMenuItem objects.
    QMenu* RootMenu(const char* caption) {
        for (QAction* a : Window->GetMainMenu()->actions())
            if (a->text() == QLatin1String(caption)) return static_cast<TqxMenuItem*>(a)->SubMenu();
        return nullptr;
    }
    QMenu* GulpMenu() { return RootMenu("Gulp"); }
    QAction* MenuItem(const char* root, const char* caption) {
        if (QMenu* m = RootMenu(root))
            for (QAction* a : m->actions())
                if (a->text() == QLatin1String(caption)) return a;
        return nullptr;
    }
    // Separators become "-", so one comparison covers the captions, their order and the place of
    // the separator. Without a Gulp menu the list is empty.
    std::vector<std::string> GulpCaptions() {
        std::vector<std::string> r;
        if (QMenu* m = GulpMenu())
            for (QAction* a : m->actions()) r.push_back(a->isSeparator() ? "-" : ToStdString(a->text()));
        return r;
    }
    // One definitions check, and the entries it queued for the main thread.
    void Check() {
        // Forced, unlike the timer's check. The results reach the menu only when the main-thread
        // queue is drained, so the captions must not be read before the loop below ends. A timeout
        // fails the assertion, which leaves this method but not the calling test.
        StartDefinitionsCheck(true);
        ASSERT_TRUE(WaitForDefinitionsCheck(120000));
        while (CheckSynchronize()) {}
    }
    // Checks until the menu shows Want (the checker may first take a file queued before).
    bool CheckUntil(const std::vector<std::string>& want) {
        // The captions are compared before each round, so a menu that already matches costs no
        // check. It gives up after 20 rounds, and the final comparison then returns false.
        for (int i = 0; i < 20 && GulpCaptions() != want; ++i) {
            Check();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return GulpCaptions() == want;
    }

    // Declared before Window and Npm and therefore destroyed after them.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::unique_ptr<TNPMPlugin> Npm;
    bool Shift = false;
    std::vector<std::string> Errors;
    std::string TerminalLog;
    // What the fake terminal showed once the task's script ended (its closing prompt written).
    std::string TerminalAfterTheTask() {
        // Waits through up to 600 pauses of 50 ms, at least 30 seconds, while still serving the
        // main-thread queue. On a timeout it returns whatever was logged so far, so the caller's
        // failure message can show it.
        std::string shown;
        for (int i = 0; i < 600; ++i) {
            CheckSynchronize(10);
            shown = TIsolatedUser::ReadFile(TerminalLog);
            if (shown.find("Press Enter to close") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return shown;
    }
    // Searches for the short "Press Enter" rather than the full prompt, so a second prompt with
    // another ending is counted too. "[exit code 0] Press Enter to close" gives 1.
    static int PromptsIn(const std::string& text) {
        int n = 0;
        for (size_t at = text.find("Press Enter"); at != std::string::npos; at = text.find("Press Enter", at + 1)) ++n;
        return n;
    }
    bool FResolverStarted = false, FScanStarted = false, FServicesStarted = false;
    bool FreshHome = false;
};

// The flag is set in the constructor because the framework calls SetUp only after construction,
// and SetUp chooses its branch by it.
class TaskRunnerFreshHomeTest : public TaskRunnerWindowTest {
protected:
    TaskRunnerFreshHomeTest() { FreshHome = true; }
};

TEST_F(TaskRunnerWindowTest, TasksOfTheGulpfileRunInTheTerminal) {
    const std::string gulpfile =
        "var gulp = require('gulp');\nvar fs = require('fs');\n"
        "gulp.task('hello', function (done) { fs.writeFileSync('hello.txt', 'made by hello'); done(); });\n"
        "gulp.task('default', gulp.series('hello'));\n";
    Write("gulpfile.js", gulpfile);
    // Lets the gulpfile's require('gulp') resolve from the project folder. Creating a link does
    // not create missing parent folders, so a file must have been written to Dir() first.
    std::filesystem::create_directory_symlink(NpmTools(), Dir() + "/node_modules");
    const std::string project = Write("app.orvpr", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(project));
    ASSERT_TRUE(GulpMenu()) << "the Gulp menu comes with the gulpfile";
    EXPECT_TRUE(CheckUntil({"hello", "default", "-", "Search Plugins", "Documentation"}))
        << "menu: " << [&] {
               std::string s;
               for (auto& c : GulpCaptions()) s += c + "|";
               return s;
           }();

    QAction* hello = nullptr;
    for (QAction* a : GulpMenu()->actions())
        if (a->text() == QLatin1String("hello")) hello = a;
    ASSERT_TRUE(hello);
    hello->trigger();
    TGruntPlugin* gulp = GulpPlugin();
    // One menu click yields two commands: the change to the project folder, then the gulp call
    // with the task's name. Both paths are expected in shell quoting.
    ASSERT_EQ(gulp->Commands.size(), 2u);
    EXPECT_EQ(gulp->Commands[0], "cd " + ShellQuote(GetActiveCustomProject()->RealWorkingDir));
    EXPECT_EQ(gulp->Commands[1], ShellQuote(gulp->ToolPath) + " 'hello' --force");
    const std::string shown = TerminalAfterTheTask();
    // Two commands but a single prompt: they have to run as one script in one terminal, not as one
    // terminal each.
    EXPECT_EQ(PromptsIn(shown), 1) << "the terminal asks for Enter once, after the task:\n" << shown;
    EXPECT_NE(shown.find("[exit code 0] Press Enter to close"), std::string::npos) << shown;
    // The task writes a relative file name, so finding the file in the project folder also shows
    // that the task ran there.
    EXPECT_EQ(TIsolatedUser::ReadFile(Dir() + "/hello.txt"), "made by hello") << shown;

    // A task added and saved: listed after the next check.
    Write("gulpfile.js", gulpfile + "gulp.task('added', function (done) { done(); });\n");
    // Moves the file's time two seconds ahead. The rewrite may come so soon after the first
    // version that the times would be equal at a coarse resolution, and the change could go
    // unnoticed.
    std::filesystem::last_write_time(Dir() + "/gulpfile.js",
                                     std::filesystem::last_write_time(Dir() + "/gulpfile.js") + std::chrono::seconds(2));
    // The timer's event is fired by hand, so the test does not depend on when a real tick comes.
    FireAppEvent(AppEventTimerTick);
    while (CheckSynchronize()) {}
    EXPECT_TRUE(CheckUntil({"hello", "default", "added", "-", "Search Plugins", "Documentation"}));
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

// gulp 4's own form: tasks exported from the gulpfile. The menu lists what the real gulp lists
// with "--tasks-simple", in its order: the "gulp.task" ones, then the exports.
TEST_F(TaskRunnerWindowTest, ExportedGulpTasksAreListedAsGulpListsThem) {
    Write("gulpfile.js",
          "const { series } = require('gulp');\nconst gulp = require('gulp');\n"
          "function hello(cb) { cb(); }\nfunction build(cb) { cb(); }\n"
          "exports.hello = hello;\nexports.build = build;\n"
          "gulp.task('legacy', function (done) { done(); });\n"
          "module.exports.both = series(hello, build);\nexports.version = '1.0';\nexports.default = hello;\n");
    std::filesystem::create_directory_symlink(NpmTools(), Dir() + "/node_modules");
    std::string listed;
    {
        // Uses the same node and gulp as the fixture, so the expected list comes from the tool the
        // menu is compared with.
        const std::string command = "cd '" + Dir() + "' && PATH='" + User.Bin + ":/usr/bin:/bin' gulp --tasks-simple";
        FILE* out = popen(command.c_str(), "r");
        ASSERT_TRUE(out);
        char buf[256];
        while (fgets(buf, sizeof buf, out)) listed += buf;
        // pclose gives the command's wait status, which is 0 only when the shell command ended
        // normally with exit code 0.
        EXPECT_EQ(pclose(out), 0) << listed;
    }
    std::vector<std::string> want;
    for (const std::string& line : SplitToArray(Trim(listed), '\n'))
        if (!Trim(line).empty()) want.push_back(Trim(line));
    // Pins gulp's own answer first, so a difference in the tool shows up here and not as a menu
    // error. "version" is missing because its value is a string and not a function.
    EXPECT_EQ(want, (std::vector<std::string>{"legacy", "hello", "build", "both", "default"})) << listed;
    want.insert(want.end(), {"-", "Search Plugins", "Documentation"});
    const std::string project = Write("app.orvpr", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(project));
    ASSERT_TRUE(GulpMenu());
    EXPECT_TRUE(CheckUntil(want)) << "menu: " << [&] {
        std::string s;
        for (auto& c : GulpCaptions()) s += c + "|";
        return s;
    }();
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

// An existing project with open documents: the code model's fill of its gulpfile (the entries, the
// file's code items) runs at the first definitions check after the opening, ahead of the documents
// and the files queued for a recheck before it.
TEST_F(TaskRunnerWindowTest, TheGulpfileIsFilledByTheFirstCheckAfterTheProjectOpens) {
    Write("gulpfile.js", "const gulp = require('gulp');\nfunction hello(cb) { cb(); }\n"
                         "exports.hello = hello;\nexports.default = hello;\n");
    std::filesystem::create_directory_symlink(NpmTools(), Dir() + "/node_modules");
    // Each document requires the gulpfile, for example a.js holds "function a() { return
    // require('./gulpfile'); }", so the open documents and the gulpfile are linked in the code
    // model.
    for (const char* name : {"a.js", "b.js", "c.js", "d.js"})
        Write(name, std::string("function ") + name[0] + "() { return require('./gulpfile'); }\n");
    const std::string project = Write(
        "app.orvpr", R"({"showDirItems":false,"openedFiles":["a.js","b.js","c.js","d.js"],"activeFileIdx":2})");
    ASSERT_TRUE(OpenProjectFile(project));
    while (CheckSynchronize()) {}
    ASSERT_EQ(Window->GetChildCount(), 4);
    ASSERT_TRUE(GulpMenu());
    IPtr<ILangsFile> gulpfile = GulpPlugin()->ConfigFile;
    ASSERT_TRUE(gulpfile);
    // Needed for the later check to mean anything: had the file been filled already, finding it
    // unchanged afterwards would prove nothing about the order.
    ASSERT_TRUE(gulpfile->GetChanged()) << "due for its fill";
    // As the timer's tick starts it: not forced, so it takes the queued requests first.
    StartDefinitionsCheck(false);
    // An unforced start is not taken for granted, so the test makes sure that a check is really
    // under way before it waits for it.
    ASSERT_TRUE(RunningDefinitionsCheck()) << "the check starts";
    ASSERT_TRUE(WaitForDefinitionsCheck(120000));
    while (CheckSynchronize()) {}
    // Exactly one check has run. CheckUntil would not do here, because its repeated rounds would
    // hide a gulpfile that only got its turn in a later one.
    EXPECT_FALSE(gulpfile->GetChanged()) << "the gulpfile waited behind other files";
    EXPECT_EQ(GulpCaptions(), (std::vector<std::string>{"hello", "default", "-", "Search Plugins", "Documentation"}));
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

// The tasks come from the file's syntax tree at once, before any definitions check: the code
// model's fill, which first parses the whole module tree the file requires, is not waited for. Its
// later fill lists the same entries.
TEST_F(TaskRunnerWindowTest, GulpTasksAreListedFromTheTreeWithoutWaitingForTheCodeModel) {
    Write("gulpfile.js", "const gulp = require('gulp');\nconst { series } = require('gulp');\n"
                         "function hello(cb) { cb(); }\ngulp.task('legacy', function (done) { done(); });\n"
                         "exports.hello = hello;\nexports.both = series(hello);\nexports.version = '1.0';\n"
                         "exports.default = hello;\n");
    std::filesystem::create_directory_symlink(NpmTools(), Dir() + "/node_modules");
    const std::string project = Write("app.orvpr", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(project));
    ASSERT_TRUE(GulpMenu());
    // The task registered by gulp.task comes first, then the exports in file order. The string
    // export "version" is no task and must not appear.
    const std::vector<std::string> want{"legacy", "hello", "both", "default", "-", "Search Plugins", "Documentation"};
    bool checked = false;
    // Up to 6000 short rounds that only serve the queue and the window's events. No check is
    // started here, and any seen running is remembered, so the entries can be credited to the
    // syntax tree alone.
    for (int i = 0; i < 6000 && GulpCaptions() != want; ++i) {
        checked = checked || RunningDefinitionsCheck();
        CheckSynchronize(10);
        QApplication::processEvents();
    }
    EXPECT_EQ(GulpCaptions(), want);
    EXPECT_FALSE(checked) << "no definitions check ran";
    EXPECT_TRUE(CheckUntil(want)) << "the code model's fill lists the same";
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

// A Gruntfile registers its tasks inside the function it exports: those are listed from the tree
// as well, before any definitions check, and the fill lists the same.
TEST_F(TaskRunnerWindowTest, GruntTasksRegisteredInsideItsFunctionAreListedFromTheTree) {
    // The third call passes a variable where the others have a literal name, so there is no
    // caption to take from the tree and the entry is expected to be left out. "build" also has a
    // description, which must not be mistaken for its name.
    Write("Gruntfile.js", "module.exports = function (grunt) {\n"
                          "  grunt.initConfig({ concat: { dist: { src: ['a.js'], dest: 'b.js' } } });\n"
                          "  grunt.registerTask('build', 'Builds the site', function () {});\n"
                          "  grunt.registerTask(name, function () {});\n"
                          "  grunt.registerTask('default', ['build']);\n};\n");
    const std::string project = Write("app.orvpr", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(project));
    ASSERT_TRUE(RootMenu("Grunt"));
    // Same form as GulpCaptions, but for the Grunt menu. It uses the menu without a null check and
    // relies on the assertion above.
    auto captions = [&] {
        std::vector<std::string> r;
        for (QAction* a : RootMenu("Grunt")->actions()) r.push_back(a->isSeparator() ? "-" : ToStdString(a->text()));
        return r;
    };
    const std::vector<std::string> want{"build", "default", "-", "Search Plugins", "Documentation"};
    bool checked = false;
    for (int i = 0; i < 6000 && captions() != want; ++i) {
        checked = checked || RunningDefinitionsCheck();
        CheckSynchronize(10);
        QApplication::processEvents();
    }
    EXPECT_EQ(captions(), want);
    EXPECT_FALSE(checked) << "no definitions check ran";
    // The checks run regardless of the captions: these match already, so a loop that stops at a
    // match would run none and the code model's fill would go untested.
    for (int i = 0; i < 20; ++i) Check();
    EXPECT_EQ(captions(), want) << "the code model's fill lists the same";
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

// A new user's gulp task from the menu: the run commands of a fresh start run it in the project folder.
TEST_F(TaskRunnerFreshHomeTest, AGulpTaskFromTheMenuRuns) {
    Write("gulpfile.js", "var gulp = require('gulp');\nvar fs = require('fs');\n"
                         "gulp.task('hello', function (done) { fs.writeFileSync('hello.txt', 'made by hello'); done(); });\n");
    std::filesystem::create_directory_symlink(NpmTools(), Dir() + "/node_modules");
    const std::string project = Write("app.orvpr", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(project));
    ASSERT_TRUE(GulpMenu()) << "the Gulp menu comes with the gulpfile";
    // With no "default" in this gulpfile the menu must hold the one task only; a default entry is
    // not added on its own.
    ASSERT_TRUE(CheckUntil({"hello", "-", "Search Plugins", "Documentation"}));
    QAction* hello = MenuItem("Gulp", "hello");
    ASSERT_TRUE(hello);
    hello->trigger();
    const std::string shown = TerminalAfterTheTask();
    EXPECT_EQ(PromptsIn(shown), 1) << shown;
    EXPECT_EQ(TIsolatedUser::ReadFile(Dir() + "/hello.txt"), "made by hello") << shown;
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

TEST_F(TaskRunnerWindowTest, AnNpmScriptStartsTheWebpackDevServerThatTheMappingServes) {
    // npm is expected beside the node program that was found. Only this test needs it, so the link
    // is made here and not in SetUp.
    std::filesystem::create_symlink(GetFilePath(NodeProgram()) + "npm", User.Bin + "/npm");
    const std::string port = std::to_string(FreePort());
    Write("package.json", R"({"name":"app","version":"1.0.0","scripts":{"start":"webpack serve"}})");
    // The port goes in as a quoted string and the host is given too, so the plug-in has to read
    // both from the file. No static folder is named: "public" is the dev server's default.
    Write("webpack.config.js", "module.exports = {\n  mode: 'development',\n  entry: './src/index.js',\n"
                               "  devServer: { port: \"" + port + "\", host: \"127.0.0.1\" }\n};\n");
    Write("src/index.js", "console.log('app');\n");
    Write("public/index.html", "<!DOCTYPE html><title>served from public</title>\n");
    std::filesystem::create_directory_symlink(NpmTools(), Dir() + "/node_modules");
    const std::string project = Write("app.orvpr", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(project));
    TWebpackPlugin* webpack = WebpackPlugin();
    ASSERT_TRUE(webpack->Active);
    const std::string mapping = "http://127.0.0.1:" + port + "/=" + Dir() + "/public/";
    // The mapping is filled in by the definitions check, so it takes up to 20 rounds before the
    // test gives up.
    for (int i = 0; i < 20 && webpack->ServerPath != mapping; ++i) Check();
    ASSERT_EQ(webpack->ServerPath, mapping);

    // Has to be set before the trigger, because the hook reads it at the time of the call. The
    // script then runs under the common debugger, which the test checks and stops below.
    Shift = true;
    QAction* start = MenuItem("Npm", "start");
    ASSERT_TRUE(start) << "the package's script in the Npm menu";
    start->trigger();
    const std::string url = mapping.substr(0, mapping.find('=')) + "index.html";
    std::string page;
    // The request fails until the server has started and listens, so it is repeated through up to
    // 1200 pauses of 50 ms, at least a minute. The queue is served meanwhile, since the script's
    // process is handled by the application under test.
    for (int i = 0; i < 1200 && !HttpGetText(url, page); ++i) {
        CheckSynchronize(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(page, TIsolatedUser::ReadFile(Dir() + "/public/index.html"));
    // Shows that the page came while the script was still being run by the debugger, and so that
    // there is something for Stop to end.
    ASSERT_TRUE(CommonDebugger()->Redirect || CommonDebugger()->Running) << "the server runs under the script";
    CommonDebugger()->Stop(0);
    while (CheckSynchronize()) {}
}

}  // namespace
}  // namespace orvik::test

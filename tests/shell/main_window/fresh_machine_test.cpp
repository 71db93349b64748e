// The real program on a fresh machine (a fresh HOME, nothing seeded): offscreen it starts and
// closes leaving its seeded files and dock arrangement; under a virtual X server it shows its
// window, takes typed text and Ctrl+S from the keyboard, takes a second start's file as a tab,
// and ends on a log-off (SIGTERM) with its desktop written. Later steps of other commands join
// the X session part.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "foundation/system/process.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

template <class F>
bool WaitUntil(F done, int ms) {
    for (int i = 0; i < ms / 20 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// Ends a process still running when the test leaves.
struct TEndAtExit {
    std::vector<TProcessHandle*> Processes;
    ~TEndAtExit() {
        for (TProcessHandle* p : Processes)
            if (*p && (*p)->IsRunning()) {
                ::kill((*p)->Pid(), SIGKILL);
                (*p)->Wait(10000);
            }
    }
};

class FreshMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime = User.Tmp.Path() + "/run";
        std::filesystem::create_directories(Runtime);
        std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
        UserFolder = User.ConfigHome + "/PelmoraSoft/orvik/";
    }
    std::vector<std::string> Env(const std::string& platform) const {
        std::vector<std::string> env = {"HOME=" + User.Home,          "XDG_CONFIG_HOME=" + User.ConfigHome,
                                        "XDG_DATA_HOME=" + User.DataHome, "XDG_RUNTIME_DIR=" + Runtime,
                                        "TMPDIR=" + Runtime,           "QT_QPA_PLATFORM=" + platform,
                                        "PATH=/usr/bin:/bin"};
        if (!Display.empty()) env.push_back("DISPLAY=" + Display);
        return env;
    }
    TProcessHandle Spawn(const std::string& program, std::vector<std::string> args, const std::string& platform,
                         int stdOut = -1) {
        TSpawnOptions o;
        o.Program = program;
        o.Args = std::move(args);
        o.Env = Env(platform);
        o.StdOut = stdOut;
        std::string error;
        TProcessHandle p = SpawnProcess(o, &error);
        EXPECT_TRUE(p) << program << ": " << error;
        return p;
    }
    // Runs a helper to its end (its output to StdOut when given); its exit code (-1 when it did not
    // end in time).
    int RunTool(const std::string& program, std::vector<std::string> args, int ms = 30000, int stdOut = -1) {
        TProcessHandle p = Spawn(program, std::move(args), "xcb", stdOut);
        if (!p) return -1;
        if (!p->Wait(ms)) {
            ::kill(p->Pid(), SIGKILL);
            p->Wait(5000);
            return -1;
        }
        return p->ExitCode();
    }
    // The program's visible windows (a completion list is one of its own); -1 when xdotool fails.
    int VisibleWindows(const std::string& pid) {
        const std::string out = User.Tmp.Path() + "/windows.txt";
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return -1;
        const int code = RunTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", pid}, 30000, fd);
        ::close(fd);
        if (code < 0) return -1;
        const std::string list = TIsolatedUser::ReadFile(out);
        return int(std::count(list.begin(), list.end(), '\n'));
    }
    // Waits until the program shows a window. A search can fail at a window that goes away while it
    // looks (an X error), so it is asked again until the time is up.
    bool WaitForWindow(const std::string& pid, int ms = 90000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            if (RunTool("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--pid", pid}, left) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // A virtual X server on a display number nobody uses.
    bool StartXServer(TProcessHandle& server) {
        for (int n = 90 + int(::getpid() % 400); n < 1000; n += 7) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            server = Spawn("/usr/bin/Xvfb", {":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                           "xcb");
            if (!server) return false;
            // Tests run side by side: two of them can pick one number at once, and the socket then
            // belongs to the other's server. Ours holds the display only when the lock names its pid.
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const auto lockPid = [&] {
                try {
                    return std::stol(TIsolatedUser::ReadFile(lock));
                } catch (...) {
                    return 0L;
                }
            };
            const auto ours = [&] { return lockPid() == long(server->Pid()) && std::filesystem::exists(socket); };
            if (WaitUntil([&] { return ours() || !server->IsRunning(); }, 20000) && server->IsRunning() && ours()) {
                Display = ":" + std::to_string(n);
                return true;
            }
            if (server->IsRunning()) ::kill(server->Pid(), SIGKILL);
            server->Wait(5000);
        }
        return false;
    }

    TIsolatedUser User;
    std::string Runtime;
    std::string UserFolder;
    std::string Display;
};

TEST_F(FreshMachineTest, OffscreenStartAndCloseLeaveTheSeededFilesAndTheArrangement) {
    const std::string doc = User.Tmp.Path() + "/a.js";
    TIsolatedUser::WriteFile(doc, "function f() { return 1; }\n");
    TProcessHandle p = Spawn(ORVIK_PROGRAM, {doc, "-close"}, "offscreen");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Wait(120000)) << "the program did not end";
    EXPECT_EQ(p->ExitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(UserFolder + "orvik.ini"));
    const std::string arrangement = TIsolatedUser::ReadFile(UserFolder + "orvikDI_2.ini");
    for (const char* name : {"[CodeExp]", "[ObjInsp]", "[Output]", "[Messages]", "[Projects]"})
        EXPECT_NE(arrangement.find(name), std::string::npos) << name << "\n" << arrangement;
}

TEST_F(FreshMachineTest, UnderAnXServerTheWindowTakesKeysTabsAndTheLogOff) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/install-deps installs them)";
    TProcessHandle server, program;
    TEndAtExit end{{&program, &server}};
    ASSERT_TRUE(StartXServer(server));
    const std::string a = User.Tmp.Path() + "/a.js", b = User.Tmp.Path() + "/b.js";
    TIsolatedUser::WriteFile(a, "");
    TIsolatedUser::WriteFile(b, "var b = 2;\n");
    program = Spawn(ORVIK_PROGRAM, {a}, "xcb");
    ASSERT_TRUE(program);
    // The window is up once it can be found by the program's process id.
    ASSERT_TRUE(WaitForWindow(std::to_string(program->Pid())))
        << "no window";
    ASSERT_TRUE(program->IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first idle pass gives the editor the focus
    // No window manager: the window gets the keyboard focus from xdotool itself.
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", std::to_string(program->Pid()), "--name", ".",
                                           "windowfocus", "--sync", "%1"}),
              0);

    // Typed into the document (Escape closes a completion list the word may open) and saved with Ctrl+S.
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"type", "--delay", "30", "typedword"}), 0);
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "--delay", "100", "Escape", "ctrl+s"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return TIsolatedUser::ReadFile(a).find("typedword") != std::string::npos; }, 20000))
        << TIsolatedUser::ReadFile(a);

    // Ordinary lines typed at 40 ms a key come out as typed: the closers that auto-close put in
    // are stepped over, not doubled.
    const std::string lines = "var u = 'q';\nif (a[0]) { b(); }\nvar x = f(1, [2]);\n";
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "--delay", "100", "ctrl+a", "BackSpace"}), 0);
    for (const std::string line : {"var u = 'q';", "if (a[0]) { b(); }", "var x = f(1, [2]);"}) {
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"type", "--delay", "40", line}), 0);
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "--delay", "40", "Return"}), 0);
    }
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "--delay", "100", "Escape", "ctrl+s"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return TIsolatedUser::ReadFile(a) == lines; }, 20000)) << TIsolatedUser::ReadFile(a);

    // A second start hands its file to the running window and ends.
    TProcessHandle second = Spawn(ORVIK_PROGRAM, {b}, "xcb");
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Wait(60000));
    EXPECT_EQ(second->ExitCode(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The screen as a picture: more than one colour.
    const std::string shotFolder = std::string(ORVIK_BINARY_DIR) + "/test_artifacts";
    std::filesystem::create_directories(shotFolder);
    const std::string shot = shotFolder + "/fresh_machine_screen.png";
    std::filesystem::remove(shot);
    EXPECT_EQ(RunTool(ORVIK_SCREEN_GRABBER, {shot}), 0);
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    bool manyColours = false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height() && !manyColours; y += 7)
        for (int x = 0; x < image.width() && !manyColours; x += 7) manyColours = image.pixel(x, y) != first;
    EXPECT_TRUE(manyColours);

    // The log-off: SIGTERM ends it cleanly with the desktop written.
    ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
    ASSERT_TRUE(program->Wait(60000)) << "the program did not end on the log-off";
    EXPECT_EQ(program->ExitCode(), 0);
    const std::string ini = TIsolatedUser::ReadFile(UserFolder + "orvik.ini");
    const size_t open = ini.find("[OpenFiles]");
    ASSERT_NE(open, std::string::npos) << ini;
    EXPECT_NE(ini.find(a, open), std::string::npos) << ini;
    EXPECT_NE(ini.find(b, open), std::string::npos) << ini;
    const std::string layout = TIsolatedUser::ReadFile(UserFolder + "default.lyt");
    EXPECT_NE(layout.find("[ToolBarEdit]"), std::string::npos) << layout;
}

// The names of the files opened in a folder since the watch began.
class TOpenedFiles {
public:
    explicit TOpenedFiles(const std::string& folder) : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (FFd >= 0 && ::inotify_add_watch(FFd, folder.c_str(), IN_OPEN) < 0) {
            ::close(FFd);
            FFd = -1;
        }
    }
    ~TOpenedFiles() {
        if (FFd >= 0) ::close(FFd);
    }
    TOpenedFiles(const TOpenedFiles&) = delete;
    TOpenedFiles& operator=(const TOpenedFiles&) = delete;
    bool Watching() const { return FFd >= 0; }
    bool Opened(const std::string& name) {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; FFd >= 0 && (n = ::read(FFd, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len) FNames.insert(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        return FNames.count(name) > 0;
    }

private:
    int FFd;
    std::set<std::string> FNames;
};

TEST_F(FreshMachineTest, UnderAnXServerF1OnATagOpensItsHelpPage) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/install-deps installs them)";
    // The HTML reference is a local folder (a blank in its name): its pages are named by the tags' topics.
    const std::string reference = User.Tmp.Path() + "/html reference";
    TIsolatedUser::WriteFile(reference + "/div", "<!DOCTYPE html><title>div</title><p>The div element</p>\n");
    TIsolatedUser::WriteFile(reference + "/cover.html", "<!DOCTYPE html><title>HTML</title><p>Elements</p>\n");
    TIsolatedUser::WriteFile(User.ConfigHome + "/PelmoraSoft/Common/PelmoraSoft.ini",
                             "[Help]\nhtm4.01=" + reference + "\n");
    const std::string page = User.Tmp.Path() + "/page.html";
    TIsolatedUser::WriteFile(page, "<div>text</div>\n");
    TOpenedFiles opened(reference);
    ASSERT_TRUE(opened.Watching());

    TProcessHandle server, program;
    TEndAtExit end{{&program, &server}};
    ASSERT_TRUE(StartXServer(server));
    program = Spawn(ORVIK_PROGRAM, {page}, "xcb");
    ASSERT_TRUE(program);
    const std::string pid = std::to_string(program->Pid());
    ASSERT_TRUE(WaitForWindow(pid)) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first idle pass gives the editor the focus
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", ".", "windowfocus", "--sync",
                                           "%1"}),
              0);

    // The caret into "div" of the source view, then F1.
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "--delay", "150", "ctrl+Home", "Right", "Right", "F1"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return opened.Opened("div"); }, 60000)) << "div's page was not read";
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Help$"}, 30000),
              0)
        << "no help window";
    EXPECT_FALSE(opened.Opened("cover.html"));
    EXPECT_EQ(TIsolatedUser::ReadFile(page), "<div>text</div>\n");

    ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
    ASSERT_TRUE(program->Wait(60000)) << "the program did not end";
    EXPECT_EQ(program->ExitCode(), 0);
}

// The box of the screen's pixels of exactly Colour (empty when none).
QRect ColourBox(const std::string& shot, QRgb colour) {
    QImage image(QString::fromStdString(shot));
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) box |= QRect(x, y, 1, 1);
    return box;
}

// Whether a process maps an OpenGL driver (Mesa's drivers, its LLVM, the GLX vendor library).
bool MapsAGlDriver(long pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/dri/") != std::string::npos || line.find("libLLVM") != std::string::npos ||
            line.find("libGLX_") != std::string::npos)
            return true;
    return false;
}

// The environments of a process's children, one string of NUL-separated entries each.
std::vector<std::string> ChildEnvironments(long pid) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream children(task.path() / "children");
        long child = 0;
        while (children >> child) {
            std::ifstream env("/proc/" + std::to_string(child) + "/environ", std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(env), std::istreambuf_iterator<char>());
        }
    }
    return out;
}

// The web views draw in software: neither the start nor the design view loads a GL driver.
TEST_F(FreshMachineTest, UnderAnXServerAWordMadeBoldInTheDesignViewIsSaved) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/install-deps installs them)";
    TProcessHandle server, program;
    TEndAtExit end{{&program, &server}};
    ASSERT_TRUE(StartXServer(server));
    // The word in a colour of its own, so that the screen tells where the page shows it.
    const std::string before =
        "<!DOCTYPE html>\n<html>\n<head>\n<title>Page</title>\n"
        "<style>\nbody { margin: 0; background: #ff00ff; }\np { margin: 30px; font-size: 60px; color: #00ff00; }\n"
        "</style>\n</head>\n";
    const std::string after = "\n</html>\n";
    const std::string page = User.Tmp.Path() + "/page.html";
    TIsolatedUser::WriteFile(page, before + "<body>\n<p>Wordy</p>\n</body>" + after);
    program = Spawn(ORVIK_PROGRAM, {page}, "xcb");
    ASSERT_TRUE(program);
    ASSERT_TRUE(WaitForWindow(std::to_string(program->Pid())))
        << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(MapsAGlDriver(program->Pid())) << "the start loaded a GL driver";
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", std::to_string(program->Pid()), "--name", ".",
                                           "windowfocus", "--sync", "%1"}),
              0);

    // F4: the Design tab; the page is up once the word's colour is on the screen.
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "F4"}), 0);
    const std::string shotFolder = std::string(ORVIK_BINARY_DIR) + "/test_artifacts";
    std::filesystem::create_directories(shotFolder);
    const std::string shot = shotFolder + "/fresh_machine_design.png";
    QRect word;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (RunTool(ORVIK_SCREEN_GRABBER, {shot}) != 0) return false;
            word = ColourBox(shot, qRgb(0, 255, 0));
            return !word.isEmpty();
        },
        90000))
        << "the design view never showed the page (" << shot << ")";
    EXPECT_FALSE(MapsAGlDriver(program->Pid())) << "the design view loaded a GL driver";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // A double-click selects the word, Ctrl+B makes it bold, F4 goes back to the code, Ctrl+S saves.
    const QPoint at = word.center();
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())}), 0);
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"click", "--repeat", "2", "--delay", "80", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "ctrl+b"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "F4"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "ctrl+s"}), 0);
    auto bold = [&] {
        const std::string text = TIsolatedUser::ReadFile(page);
        return text.find("<b>Wordy</b>") != std::string::npos || text.find("<strong>Wordy</strong>") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil(bold, 20000)) << TIsolatedUser::ReadFile(page);
    const std::string saved = TIsolatedUser::ReadFile(page);
    const size_t body = saved.find("<body"), bodyEnd = saved.find("</body>");
    ASSERT_NE(body, std::string::npos) << saved;
    ASSERT_NE(bodyEnd, std::string::npos) << saved;
    EXPECT_EQ(saved.substr(0, body), before);
    EXPECT_EQ(saved.substr(bodyEnd + 7), after);

    ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
    ASSERT_TRUE(program->Wait(60000)) << "the program did not end on the log-off";
    EXPECT_EQ(program->ExitCode(), 0);
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

// A script of a page completes against the browser DOM: after "document." the list opens by
// itself, "getElementB" narrows it and Enter takes getElementById.
TEST_F(FreshMachineTest, UnderAnXServerAScriptCompletesAgainstTheDom) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/install-deps installs them)";
    TProcessHandle server, program;
    TEndAtExit end{{&program, &server}};
    ASSERT_TRUE(StartXServer(server));
    const std::string script = User.Tmp.Path() + "/page.js";
    TIsolatedUser::WriteFile(script, "var n = 1;\n");
    program = Spawn(ORVIK_PROGRAM, {script}, "xcb");
    ASSERT_TRUE(program);
    const std::string pid = std::to_string(program->Pid());
    ASSERT_TRUE(WaitForWindow(pid)) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first idle pass gives the editor the focus
    EXPECT_EQ(RunTool("/usr/bin/xdotool",
                      {"search", "--onlyvisible", "--pid", pid, "--name", ".", "windowfocus", "--sync", "%1"}),
              0);

    // The first list waits for the DOM definitions to be read (the tool process starts first). A dot
    // typed before they are in opens no list, and none opens later: on a busy machine the text is
    // taken back and typed again until a list shows, and the name is typed only then.
    auto completed = [&] {
        return TIsolatedUser::ReadFile(script).find("document.getElementById") != std::string::npos;
    };
    const int windows = VisibleWindows(pid);
    ASSERT_GT(windows, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    bool done = false;
    int attempts = 0, lists = 0;
    while (!done && program->IsRunning() && std::chrono::steady_clock::now() < deadline) {
        ++attempts;
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "Escape", "ctrl+a", "BackSpace"}), 0);
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"type", "--delay", "50", "document."}), 0);
        if (!WaitUntil([&] { return VisibleWindows(pid) > windows; }, 15000)) continue;
        ++lists;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"type", "--delay", "50", "getElementB"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "--delay", "200", "Return", "ctrl+s"}), 0);
        done = WaitUntil(completed, 10000);
    }
    if (!done) {
        // Saved once more, so that the message shows what the editor holds.
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "--delay", "200", "Escape", "ctrl+s"}), 0);
        done = WaitUntil(completed, 5000);
    }
    EXPECT_TRUE(done) << attempts << " attempts, " << lists << " lists shown; the file: " << TIsolatedUser::ReadFile(script);
    // The setting that keeps the window off OpenGL is not passed on to the programs it starts.
    const std::vector<std::string> environments = ChildEnvironments(program->Pid());
    EXPECT_FALSE(environments.empty()) << "the tool process is not running";
    for (const std::string& env : environments)
        EXPECT_EQ(env.find("QT_XCB_GL_INTEGRATION="), std::string::npos) << "a child inherited the window's GL setting";

    ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
    EXPECT_TRUE(program->Wait(60000)) << "the program did not end on the log-off";
}


// Closing the window while the opened script's checks run (the definitions check, then JSHint in the
// tool process) ends the program within 10 seconds, start after start.
TEST_F(FreshMachineTest, UnderAnXServerFiveStartsCloseWhileTheChecksRun) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/install-deps installs them)";
    TProcessHandle server, program;
    TEndAtExit end{{&program, &server}};
    ASSERT_TRUE(StartXServer(server));
    const std::string script = User.Tmp.Path() + "/checked.js";
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "var v" + std::to_string(i) + " = f" + std::to_string(i) + "(1)\nfunction f" + std::to_string(i) +
                "(a) { return a + v" + std::to_string(i) + " }\n";
    TIsolatedUser::WriteFile(script, text);
    for (int round = 1; round <= 5; ++round) {
        program = Spawn(ORVIK_PROGRAM, {script}, "xcb");
        ASSERT_TRUE(program);
        const std::string pid = std::to_string(program->Pid());
        ASSERT_TRUE(WaitForWindow(pid)) << "round " << round << ": no window";
        // The opened script's checks start at the first idle moment; the window is closed while they
        // run (Alt+F4 is the program's own Exit shortcut: there is no window manager).
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", ".", "windowfocus",
                                               "--sync", "%1"}),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "alt+F4"}), 0);
        const bool ended = program->Wait(10000);
        ASSERT_TRUE(ended) << "round " << round << ": the program did not end within 10 seconds of its closing";
        EXPECT_EQ(program->ExitCode(), 0) << "round " << round;
    }
    EXPECT_EQ(TIsolatedUser::ReadFile(script), text);
}

// Right after a start with no document and no window manager, the window has the keyboard:
// Ctrl+P opens Go to Anything without a click first.
TEST_F(FreshMachineTest, UnderAnXServerCtrlPWorksRightAfterAStartWithNoDocument) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/install-deps installs them)";
    TProcessHandle server, program;
    TEndAtExit end{{&program, &server}};
    ASSERT_TRUE(StartXServer(server));
    program = Spawn(ORVIK_PROGRAM, {}, "xcb");
    ASSERT_TRUE(program);
    const std::string pid = std::to_string(program->Pid());
    ASSERT_TRUE(WaitForWindow(pid)) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first idle pass
    // No click and no focus handed over: the pointer rests on the screen's corner, off the window.
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"mousemove", "1279", "1023"}), 0);
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "ctrl+p"}), 0);
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Goto Anything$"},
                      20000),
              0)
        << "Go to Anything did not open";
    ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
    ASSERT_TRUE(program->Wait(60000)) << "the program did not end";
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

// The first horizontal run of at least MinWidth near-black pixels with lighter ones on both ends (a
// line of full blocks the script printed, smoothed grey where two blocks meet; the bare screen
// around the window is black to its edge); empty when none.
QRect BlackRun(const std::string& shot, int minWidth) {
    QImage image(QString::fromStdString(shot));
    const auto dark = [](QRgb p) { return qRed(p) < 64 && qGreen(p) < 64 && qBlue(p) < 64; };
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (dark(image.pixel(x, y))) {
                ++run;
                continue;
            }
            if (run >= minWidth && x - run > 0) return QRect(x - run, y, run, 1);
            run = 0;
        }
    }
    return QRect();
}

// A new user opens a script and presses Ctrl+F9 with Redirect Output on: node runs it (no
// "FileTypes.xml" of the user's: the default run command) and the Output window shows what it
// printed and how it ended. The user's key map gives Redirect Output a key; the Output window's
// text is read through the clipboard (a click into it, Ctrl+A, Ctrl+C).
TEST_F(FreshMachineTest, UnderAnXServerCtrlF9RunsANewUsersScriptIntoTheOutputWindow) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/install-deps installs them)";
    if (!std::filesystem::exists("/usr/bin/node")) GTEST_SKIP() << "node missing (Debian nodejs)";
    TProcessHandle server, program;
    TEndAtExit end{{&program, &server}};
    ASSERT_TRUE(StartXServer(server));
    ASSERT_FALSE(std::filesystem::exists(UserFolder + "FileTypes.xml"));
    TIsolatedUser::WriteFile(UserFolder + "KeyMaps.ini", "[mine]\nactDebugRedirOutput=Ctrl+Alt+Shift+F5\n");
    TIsolatedUser::WriteFile(UserFolder + "orvik.ini", "[Common]\nKeyMaps=mine\n");
    const std::string script = User.Tmp.Path() + "/hello.js";
    TIsolatedUser::WriteFile(script,
                             "console.log('hello from ' + 'the script');\n"
                             "console.log('\\u2588'.repeat(60));\n"
                             "process.exitCode = 3;\n");
    program = Spawn(ORVIK_PROGRAM, {script}, "xcb");
    ASSERT_TRUE(program);
    const std::string pid = std::to_string(program->Pid());
    ASSERT_TRUE(WaitForWindow(pid)) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first idle pass gives the editor the focus
    EXPECT_EQ(RunTool("/usr/bin/xdotool",
                      {"search", "--onlyvisible", "--pid", pid, "--name", ".", "windowfocus", "--sync", "%1"}),
              0);
    EXPECT_EQ(RunTool("/usr/bin/xdotool", {"key", "--delay", "300", "ctrl+alt+shift+F5", "ctrl+F9"}), 0);

    // The printed line of blocks shows in the Output window, which the run brought to the front.
    // The screen into the test's own folder: runs side by side must not read each other's shots.
    const std::string shot = User.Tmp.Path() + "/screen.png";
    QRect blocks;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (RunTool(ORVIK_SCREEN_GRABBER, {shot}) != 0) return false;
            blocks = BlackRun(shot, 200);
            return !blocks.isEmpty();
        },
        60000))
        << "the script's output never showed (" << shot << ")";

    // Its whole text through the clipboard, once the end of the run is reported.
    const std::string copied = User.Tmp.Path() + "/copied.txt";
    std::string text;
    bool copiedAll = false;  // the selection hides the blocks: one success is kept
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (copiedAll) return true;
            if (RunTool(ORVIK_SCREEN_GRABBER, {shot}) != 0) return false;
            blocks = BlackRun(shot, 200);
            if (blocks.isEmpty()) return false;
            const QPoint at = blocks.center();
            RunTool("/usr/bin/xdotool", {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())});
            RunTool("/usr/bin/xdotool", {"click", "1"});
            RunTool("/usr/bin/xdotool", {"key", "--delay", "200", "ctrl+a", "ctrl+c"});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (RunTool(ORVIK_SCREEN_GRABBER, {"--clipboard", copied}) != 0) return false;
            text = TIsolatedUser::ReadFile(copied);
            return copiedAll = text.find("--- script") != std::string::npos;
        },
        60000))
        << text << " (" << shot << ")";
    // The run ended and the window went back to its own layout: the output stays in view (a click
    // takes the selection away).
    RunTool("/usr/bin/xdotool", {"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(RunTool(ORVIK_SCREEN_GRABBER, {shot}), 0);
    EXPECT_FALSE(BlackRun(shot, 200).isEmpty()) << "the output went out of view at the run's end (" << shot << ")";
    EXPECT_NE(text.find("node"), std::string::npos) << text;
    EXPECT_NE(text.find(script), std::string::npos) << text;
    EXPECT_NE(text.find("hello from the script"), std::string::npos) << text;
    EXPECT_NE(text.find("exit code 3"), std::string::npos) << text;
    EXPECT_NE(text.find("--- script failed ---"), std::string::npos) << text;

    ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
    ASSERT_TRUE(program->Wait(60000)) << "the program did not end";
    EXPECT_EQ(program->ExitCode(), 0);
}

}  // namespace
}  // namespace orvik::test

// The global hot key on a real (virtual) X server: the stored key is grabbed at start and a key
// press sent by xdotool reaches id 1; a key another X client holds is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"

namespace orvik::test {
namespace {

std::string RunScript(const std::string& script) {
    std::string output;
    // The script path goes into the shell command unquoted, so it must hold no spaces or shell
    // characters. xvfb-run's -a picks a free display number, and the error stream is folded into
    // the output so that a failed start shows in the messages below.
    FILE* p = ::popen(("PATH=/usr/bin:/bin /usr/bin/xvfb-run -a -s '-screen 0 640x480x24' /bin/sh " + script + " 2>&1").c_str(), "r");
    if (!p) return output;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) output.append(buf, n);
    ::pclose(p);
    // The exit status is dropped: a script that fails is noticed only by the lines missing from
    // its output, and a failed popen gives an empty string.
    return output;
}

TEST(HotKeyX11, StoredKeyGrabbedAtStartAndHeldKeyRefused) {
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/Xvfb", "/usr/bin/xdotool"})
        ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing (scripts/install-deps installs it)";
    TIsolatedUser user;
    const int pressed = ShortCut('E', scCtrl | scAlt);
    const int held = ShortCut('Q', scCtrl | scAlt);
    const int free = ShortCut('W', scCtrl | scAlt);
    const std::string dir = user.Tmp.Path();
    TIsolatedUser::WriteFile(dir + "/settings.ini", "[Common]\nAppHotKey=" + std::to_string(pressed) + "\n");
    const std::string probe = ORVIK_HOT_KEY_PROBE;
    // The order matters. The holder must own its key before the two tests run, and the starting
    // probe must have registered before the key press is sent, so each is polled for up to 100 x
    // 0.1 = 10 seconds. "wait $S" lets the starting probe finish before its file is printed, and
    // the holder is killed last.
    TIsolatedUser::WriteFile(dir + "/run.sh",
                             "export QT_QPA_PLATFORM=xcb\n"
                             "cd '" + dir + "'\n"
                             "'" + probe + "' hold " + std::to_string(held) + " > hold.out 2>&1 &\n"
                             "H=$!\n"
                             "for i in $(seq 100); do grep -q held hold.out && break; sleep 0.1; done\n"
                             "cat hold.out\n"
                             "'" + probe + "' test " + std::to_string(held) + " 2>/dev/null\n"
                             "'" + probe + "' test " + std::to_string(free) + " 2>/dev/null\n"
                             "'" + probe + "' start settings.ini > start.out 2>/dev/null &\n"
                             "S=$!\n"
                             "for i in $(seq 100); do grep -q registered start.out && break; sleep 0.1; done\n"
                             "/usr/bin/xdotool key ctrl+alt+e\n"
                             "wait $S\n"
                             "cat start.out\n"
                             "kill $H\n");
    const std::string out = RunScript(dir + "/run.sh");
    EXPECT_NE(out.find("held\n"), std::string::npos) << out;
    EXPECT_NE(out.find("test 0\n"), std::string::npos) << "a key another client holds: " << out;
    EXPECT_NE(out.find("test 1\n"), std::string::npos) << "a free key: " << out;
    // The key is stored and reported as the same decimal number.
    EXPECT_NE(out.find("registered " + std::to_string(pressed) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pressed 1\n"), std::string::npos) << "the press reached id 1: " << out;
}

}  // namespace
}  // namespace orvik::test

/*
 * Writes small ini sections and checks the window placement that LoadPlacementValues makes of them
 * and of a current placement.
 */
#include "widgets/core/form_placement.h"

#include <gtest/gtest.h>

#include "foundation/settings/ini_files.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

TEST(FormPlacementTest, LoadedValues) {
    TempDir tmp;
    struct TCase {
        const char* Text;
        TFormPlacement Expected;
    };
    // Supplies the values for keys that a section leaves out, so each case names just what it
    // changes.
    TFormPlacement current{100, 120, 500, 700, TWindowState::Normal};
    // Sizes below 200 are raised to 200, as with 50 and 40, and positions below 1 become 1, as
    // with -300 and 0. The unknown state -5 ends as Normal.
    const TCase cases[] = {
        {"Width=50\nHeight=40\n", {100, 120, 200, 200, TWindowState::Normal}},
        {"Top=-300\nLeft=0\n", {1, 1, 500, 700, TWindowState::Normal}},
        {"", current},
        {"WindowState=0\n", {100, 120, 500, 700, TWindowState::Minimized}},
        {"WindowState=2\n", {100, 120, 500, 700, TWindowState::Maximized}},
        {"WindowState=-5\n", {100, 120, 500, 700, TWindowState::Normal}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string file = tmp.Path() + "/p.ini";
        // Every case overwrites the same file, so the ini object is created after the write.
        TIsolatedUser::WriteFile(file, std::string("[W]\n") + c.Text);
        IPtr<IFPIniFileUTF8> ini = NewIniFile(file);
        TFormPlacement p = LoadPlacementValues(ini.get(), "W", current);
        EXPECT_EQ(p.Top, c.Expected.Top);
        EXPECT_EQ(p.Left, c.Expected.Left);
        EXPECT_EQ(p.Height, c.Expected.Height);
        EXPECT_EQ(p.Width, c.Expected.Width);
        EXPECT_EQ(p.State, c.Expected.State);
    }
}

}  // namespace
}  // namespace orvik::test

/*
 * Saves a toolbar's visibility and position to an ini section and loads them back; a section that
 * was never written yields the caller's defaults.
 */
#include "shell/desktop/toolbar_state.h"

#include <gtest/gtest.h>

#include "foundation/settings/ini_files.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

TEST(ToolBarStateTest, ToolBarKeys) {
    TempDir tmp;
    IPtr<IFPIniFileUTF8> ini = NewIniFile(tmp.Path() + "/t.ini");
    SaveToolBarStateValues(ini.get(), "ToolBarFile", {false, 130, 30});
    EXPECT_FALSE(ini->ReadBool("ToolBarFile", "Visible", true));
    // Saving takes 11 off Left and 2 off Top, so 130, 30 is stored as 119, 28; loading adds
    // nothing back.
    EXPECT_EQ(ini->ReadInteger("ToolBarFile", "Left", 0), 119);
    EXPECT_EQ(ini->ReadInteger("ToolBarFile", "Top", 0), 28);
    TToolBarState s = LoadToolBarStateValues(ini.get(), "ToolBarFile", {true, 5, 6});
    EXPECT_FALSE(s.Visible);
    EXPECT_EQ(s.Left, 119);
    EXPECT_EQ(s.Top, 28);
    s = LoadToolBarStateValues(ini.get(), "Other", {true, 5, 6});
    EXPECT_TRUE(s.Visible);
    EXPECT_EQ(s.Left, 5);
}

}  // namespace
}  // namespace orvik::test

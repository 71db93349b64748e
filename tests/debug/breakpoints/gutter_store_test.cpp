// The editor's breakpoint gutter over the installed debugger services and the real session store.
#include <gtest/gtest.h>

#include <Qsci/qsciscintillabase.h>

#include "debug/breakpoints/breakpoint_store.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/settings/ini_files.h"
#include "../framework/scripted_debugger.h"

namespace orvik::test {
namespace {

using Sci = QsciScintillaBase;

class GutterStoreTest : public TFrameworkFixture {
protected:
    void SetUp() override {
        TFrameworkFixture::SetUp();
        InstallDebuggerServices();
        File = Script("a.js", "one();\n  two();\nthree();\n");
        Ini = GetCachedIniFile(SessionBreakpointStoreName());
        Ini->EraseSection(File);
        Ed.SetText("one();\n  two();\nthree();\n");
    }
    void TearDown() override {
        Ini = nullptr;
        RemoveDebuggerServices();
        TFrameworkFixture::TearDown();
    }
    bool Marked(int line) const {
        const unsigned mask = unsigned(Ed.Sci(Sci::SCI_MARKERGET, line - 1));
        for (int i = 0; i < 5; ++i)
            if (mask & (1u << (kMarkerBreakpointFirst + i))) return true;
        return false;
    }
    std::string File;
    IPtr<IFPThreadIniFileUTF8> Ini;
    TSourceEditor Ed;
};

TEST_F(GutterStoreTest, ClicksEditsAndClearingReachTheStore) {
    // The plug-in saves (and tells the handler) when it goes, so the list must outlive it.
    std::vector<std::string> changed;
    RegisterAppEvent(BreakpointsChangedEvent(), AppEventProc(this, "bp", [&](void* d, bool&, int&) {
                         changed.push_back(*static_cast<std::string*>(d));
                     }));
    TDebugSupportPlugin plugin(Ed, File);
    plugin.GutterClick(2);
    EXPECT_EQ(Ini->ReadString(File, "2", ""), "1") << "without a session the click writes the store";
    EXPECT_EQ(changed, std::vector<std::string>{File});

    // Lines inserted above move the mark; saving moves the key.
    Ed.Sci(Sci::SCI_INSERTTEXT, 0, reinterpret_cast<long>("zero();\n"));
    EXPECT_TRUE(Marked(3));
    plugin.SaveBreakpoints();
    EXPECT_FALSE(Ini->ValueExists(File, "2"));
    EXPECT_EQ(Ini->ReadString(File, "3", ""), "1");

    // Marks follow the store.
    Ini->WriteString(File, "4", "1,2");
    plugin.RefreshBreakpointMarks();
    EXPECT_TRUE(Marked(3));
    EXPECT_TRUE(Marked(4));
    EXPECT_FALSE(Marked(1));

    plugin.ClearBreakpoints();
    EXPECT_FALSE(Ini->SectionExists(File));
    EXPECT_FALSE(Marked(3));
}

}  // namespace
}  // namespace orvik::test

// Breakpoints set in the sources of a generated file reach the back-end at the generated positions:
// a TypeScript file compiled with its map and a webpack bundle, read through the JavaScript file
// model with the program's own source-map class (the tool process started from the built program).
#include <filesystem>

#include <gtest/gtest.h>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "foundation/settings/ini_files.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/sourcemaps/ipc_source_map.h"
#include "../framework/scripted_debugger.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

class SourceMapBreakpointsTest : public TFrameworkFixture {
protected:
    void SetUp() override {
        TFrameworkFixture::SetUp();
        FSavedHooks = IpcToolHooks();
        IpcToolHooks().Program = ORVIK_PROGRAM;
        CodeModelStartUp();
        InitLangsScan();
        CreateLangsFilesList();
        InstallIpcSourceMapClass();
        Store = GetCachedIniFile(SessionBreakpointStoreName());
        IPtr<IFPStringListUTF8> sections = Store->ReadSections();
        for (int i = 0; sections && i < sections->GetCount(); ++i) Store->EraseSection(sections->Get(i));
        fs::copy(std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/debugmaps", Dir(), fs::copy_options::recursive);
    }
    void TearDown() override {
        TFrameworkFixture::TearDown();
        for (auto& f : Models) f->GetObject()->Close();
        Models.clear();
        FreeLangsFilesList();
        Store = nullptr;
        RegisterSourceMapClass(nullptr);
        for (uint8_t k = 1; k <= IpcToolKindLast; ++k) ResetIpcTool(k);
        IpcToolHooks() = FSavedHooks;
    }
    std::string Dir() { return User.Tmp.Path() + "/maps/"; }
    // The code model's file of a generated script, with its map.
    void Model(const std::string& file) {
        IPtr<ILangsFile> f;
        GetLangsFilesList()->GetFile(file, 0, f, true);
        ASSERT_TRUE(f);
        // A script of no particular host: the shared JavaScript library, as a page's scripts get it.
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        ASSERT_TRUE(items);
        items->GetObject()->AddLib(GetSharedJsLib(), true);
        f->SetSourceMapFile(file + ".map");
        Models.push_back(f);
        IPtr<ILangsFile> found;
        ASSERT_TRUE(GetLangsFilesList()->FindFile(file, found));
        TCustomSourceMap* map = nullptr;
        ASSERT_TRUE(f->GetSourceMap(map));
        ASSERT_TRUE(map && map->Refresh());
    }
    // The generated file's entries as "line:column" with an "m" for the mapped ones.
    std::vector<std::string> Entries(const std::string& file) {
        TDebugFileRec rec;
        std::vector<std::string> out;
        if (!Debugger->GetDebugFileRecByName(file, rec, false)) return out;
        for (const auto& e : rec.Lines)
            out.push_back(std::to_string(e.Line) + ":" + std::to_string(e.Column) + (e.Mapped ? "m" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> SetCalls() {
        std::vector<std::string> out;
        for (const auto& c : Calls)
            if (c.rfind("DoSetBreakpoint", 0) == 0) out.push_back(c);
        return out;
    }

    IPtr<IFPThreadIniFileUTF8> Store;
    std::vector<IPtr<ILangsFile>> Models;
    TIpcToolHooks FSavedHooks;
};

TEST_F(SourceMapBreakpointsTest, TypeScriptBreakpointsProjectOntoTheCompiledFile) {
    const std::string js = Dir() + "ts/greet.js", ts = Dir() + "ts/greet.ts";
    Model(js);
    Store->WriteString(ts, "7", "1");   // const words = ... -> var words, line 5
    Store->WriteString(ts, "14", "1");  // console.log(...) -> line 12
    Store->WriteString(ts, "2", "1");   // an interface member has no generated code
    ASSERT_TRUE(Debug(js));
    Debugger->ResendAllFileBreakpoints();
    EXPECT_EQ(Entries(js), (std::vector<std::string>{"12:8m", "5:4m"}));
    TDebugFileRec source;
    ASSERT_TRUE(Debugger->GetDebugFileRecByName(ts, source, false));
    TDebugFileRec generated;
    ASSERT_TRUE(Debugger->GetDebugFileRecByName(js, generated, false));
    EXPECT_EQ(source.SourceOf, generated.Index);
    EXPECT_EQ(source.SourceName, "greet.ts");

    // Sending: the generated file's mapped entries; nothing for the source itself.
    Calls.clear();
    Debugger->SendFileBreakpoints(source.Index);
    EXPECT_TRUE(SetCalls().empty());
    Debugger->SendFileBreakpoints(generated.Index);
    std::vector<std::string> sent = SetCalls();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"DoSetBreakpoint " + js + ":12:8 on", "DoSetBreakpoint " + js + ":5:4 on"}));

    // A toggle in the source during the session goes to the generated position...
    Calls.clear();
    Debugger->ToggleBreakpoint(ts, 8, 4);  // return words.join -> line 6
    EXPECT_EQ(SetCalls(), (std::vector<std::string>{"DoSetBreakpoint " + js + ":6:4 on"}));
    EXPECT_EQ(Entries(js), (std::vector<std::string>{"12:8m", "5:4m", "6:4m"}));
    // ...and one the map cannot place sends nothing.
    Calls.clear();
    Debugger->ToggleBreakpoint(ts, 3, 4);
    EXPECT_TRUE(SetCalls().empty());
}

TEST_F(SourceMapBreakpointsTest, BreakpointsAreProjectedWhenTheSessionStarts) {
    const std::string js = Dir() + "ts/greet.js", ts = Dir() + "ts/greet.ts";
    Model(js);
    Store->WriteString(ts, "14", "1");
    ASSERT_TRUE(Debug(js));
    EXPECT_EQ(Entries(js), (std::vector<std::string>{"12:8m"})) << "FillDebugFiles alone plants the source's breakpoint";
}

TEST_F(SourceMapBreakpointsTest, WebpackSourcesResolveUnderThePackageFolder) {
    const std::string bundle = Dir() + "webpack/dist/bundle.js", source = Dir() + "webpack/src/a.ts";
    Model(bundle);
    Store->WriteString(source, "2", "1");  // "    return 1;" -> line 3, column 4
    ASSERT_TRUE(Debug(bundle));
    Debugger->ResendAllFileBreakpoints();
    EXPECT_EQ(Entries(bundle), (std::vector<std::string>{"3:4m"}));
    TDebugFileRec rec;
    ASSERT_TRUE(Debugger->GetDebugFileRecByName(source, rec, false));
    EXPECT_EQ(rec.SourceName, "webpack:///src/a.ts") << "the name as the map's library gives it";
    EXPECT_FALSE(Debugger->GetDebugFileRecByName(Dir() + "webpack/webpack/bootstrap", rec, false))
        << "a source with no local file is not listed";
}

}  // namespace
}  // namespace orvik::test

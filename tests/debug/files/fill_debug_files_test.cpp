// The files of a session: the main file, an HTML page's own scripts and every file with breakpoints
// in the session store, in that order.
#include <gtest/gtest.h>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_type_tables.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "foundation/settings/ini_files.h"
#include "../framework/scripted_debugger.h"

namespace orvik::test {
namespace {

// Builds a session's file list from code models and breakpoint sections, then compares it as
// "index name" texts. SetUp starts the code model and empties the breakpoint store, so that the
// sections a test writes are the only ones. Page links script models into an HTML page's model,
// Fill runs FillDebugFiles for that page and Files reads the records back. Links, library marks
// and sections have to be in place before Fill.
class FillDebugFilesTest : public TFrameworkFixture {
protected:
    void SetUp() override {
        TFrameworkFixture::SetUp();
        CodeModelStartUp();
        InitLangsScan();
        CreateLangsFilesList();
        Store = GetCachedIniFile(SessionBreakpointStoreName());
        IPtr<IFPStringListUTF8> sections = Store->ReadSections();
        // A section left by an earlier test would count as one more file with breakpoints; a null
        // list skips the loop.
        for (int i = 0; sections && i < sections->GetCount(); ++i) Store->EraseSection(sections->Get(i));
    }
    void TearDown() override {
        TFrameworkFixture::TearDown();
        // The models are closed before the list that handed them out is freed.
        for (auto& f : Models) f->GetObject()->Close();
        Models.clear();
        FreeLangsFilesList();
        Store = nullptr;
    }
    IPtr<ILangsFile> Model(const std::string& file) {
        IPtr<ILangsFile> f;
        GetLangsFilesList()->GetFile(file, 0, f);
        Models.push_back(f);
        return f;
    }
    // A page whose model links Scripts in this order (as its parse links them).
    std::string Page(const std::string& name, const std::vector<std::string>& scripts) {
        const std::string page = Script(name, "<html></html>\n");
        IPtr<ILangsFile> model = Model(page);
        EXPECT_EQ(model->GetFileType(), ftHtml);
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        for (const std::string& s : scripts) items->LinkFile(Model(s), true);
        return page;
    }
    void Fill(const std::string& mainFile) {
        Debugger->MainFile = mainFile;
        Debugger->FillDebugFiles();
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (int i : Debugger->GetDebugFileIndexes()) {
            TDebugFileRec rec;
            Debugger->GetDebugFileRec(i, rec);
            // The folder is cut off so the expected lists need no path; without a slash, npos + 1
            // is 0 and the whole name stays.
            names.push_back(std::to_string(rec.Index) + " " + rec.FileName.substr(rec.FileName.rfind('/') + 1));
        }
        // Sorted as text: "10 x" would come before "2 x", so the expected lists hold for one-digit
        // indexes.
        std::sort(names.begin(), names.end());
        return names;
    }

    IPtr<IFPThreadIniFileUTF8> Store;
    std::vector<IPtr<ILangsFile>> Models;
};

TEST_F(FillDebugFilesTest, PageScriptsFromTheSecondOnThenTheStoresFiles) {
    const std::string first = Script("first.js"), lib = Script("lib.js"), a = Script("a.js"), b = Script("b.ts");
    const std::string style = Script("style.css", "p {}\n"), stored = Script("stored.js");
    const std::string page = Page("page.html", {first, style, lib, a, b});
    // Marked after Page has linked it: the link stays and the mark alone keeps lib.js out, so a.js
    // gets 1 and b.ts gets 2.
    Model(lib)->SetLibraryDefinition(true);  // lib.js: a library's definitions, not debugged
    Store->WriteString(stored, "1", "1");
    Store->WriteString(a, "1", "1");  // already listed as the page's script: keeps its index
    Fill(page);
    EXPECT_EQ(Files(), (std::vector<std::string>{"0 page.html", "1 a.js", "2 b.ts", "3 stored.js"}));
}

// The only script is also the first one, so just the page is left, at index 0.
TEST_F(FillDebugFilesTest, APageWithOneScriptAddsNone) {
    const std::string only = Script("only.js");
    const std::string page = Page("single.html", {only});
    Fill(page);
    EXPECT_EQ(Files(), (std::vector<std::string>{"0 single.html"}));
}

}  // namespace
}  // namespace orvik::test

/*
 * Exercises how a text at the caret becomes the name of an existing file, either through the
 * library data of the items or relative to the folder of the caret's file. The tests write real
 * files, build items for a caret file and go through Resolve, which fills a TLangsItemInfo and
 * hands it to ResolveFileAtCaret. TModuleLib supplies TModuleData, whose static Answer and Asked
 * carry the reply in and the number of questions out.
 */
#include "codemodel/valueeditors/file_at_caret.h"

#include "../cache/cache_fixture.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace orvik;
using namespace orvik::test;

namespace {

// Library data that maps the module name "mod:<name>" to a file it was told about.
class TModuleData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
    // Static, because the library creates the data itself in CreateLibData; SetUp resets both, so
    // no test sees another's answer or count.
    static inline std::string Answer;
    static inline int Asked = 0;
    bool FindModuleFile(const std::string& moduleName, const std::string&, void*, std::string& fileName) override {
        ++Asked;
        fileName = moduleName.rfind("mod:", 0) == 0 ? Answer : std::string();
        return !fileName.empty();
    }
};

class TModuleLib : public TCustomLangLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TModuleData>(items);
    }
};

class TJsExtOpts : public TCustomLangOpts {
public:
    TJsExtOpts() {
        LangKind = 6;
        DefaultExt = ".js";
    }
};

class FileAtCaretTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        TModuleData::Asked = 0;
        TModuleData::Answer.clear();
    }
    std::string Resolve(const IPtr<ILangsFileItems>& items, const std::string& text, bool* ok = nullptr,
                        const IPtr<ILangsFileItems>& located = nullptr) {
        TLangsItemInfo info;
        info.SetFileItems(items);
        if (located) info.Locate.Items = located;
        info.Opts = &Opts;
        info.DirectiveText = text;
        // A stale name goes in, so a failed lookup passes only if ResolveFileAtCaret empties it.
        std::string fileName = "old";
        bool r = ResolveFileAtCaret(info, fileName);
        if (ok) *ok = r;
        return fileName;
    }
    TJsExtOpts Opts;
};

TEST_F(FileAtCaretTest, ResolvesAgainstTheCaretFilesFolder) {
    IPtr<ILangsFileItems> items = Items(Get(Write("app/main.js", "")));
    std::string util = Write("app/lib/util.js", "");
    std::string min = Write("app/lib/jquery.min.js", "");
    std::string plain = Write("app/data.json", "");
    // The default extension .js is tried too: "lib/jquery.min" finds jquery.min.js although ".min"
    // looks like an extension, while "data" finds nothing because only data.json exists.
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {"lib/util", util},
        {"lib/util.js", util},
        {"./lib/../lib/util", util},
        {"lib/jquery.min", min},
        {"data.json", plain},
        {"data", ""},
        {"lib/missing", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(Resolve(items, c.text, &ok), c.expected) << c.text;
        EXPECT_EQ(ok, !c.expected.empty()) << c.text;
    }
    EXPECT_EQ(Resolve(items, "file://" + util), util);
    EXPECT_EQ(Resolve(items, util), util);
}

TEST_F(FileAtCaretTest, AsksTheLibraryDataFirst) {
    IPtr<ILangsFileItems> items = Items(Get(Write("src/index.js", "")));
    TModuleLib lib;
    items->AddLib(&lib, true);
    ASSERT_TRUE(dynamic_cast<TModuleData*>(items->GetLibData()));
    TModuleData::Answer = Write("node_modules/pkg/main.js", "");
    EXPECT_EQ(Resolve(items, "mod:pkg"), TModuleData::Answer);
    EXPECT_EQ(TModuleData::Asked, 1);
    // a name the data do not know falls back to the folder
    std::string local = Write("src/local.js", "");
    EXPECT_EQ(Resolve(items, "local"), local);
    EXPECT_EQ(TModuleData::Asked, 2);
    // lib is declared after items and so is destroyed before it; the items are cleared while the
    // library still exists.
    items->Clear();
}

TEST_F(FileAtCaretTest, AsksTheLocatedItemsLibraryDataNext) {
    IPtr<ILangsFileItems> caret = Items(Get(Write("src/app.js", "")));
    IPtr<ILangsFileItems> located = Items(Get(Write("src/other.js", "")));
    TModuleLib lib;
    located->AddLib(&lib, true);
    TModuleData::Answer = Write("node_modules/dep/index.js", "");
    EXPECT_EQ(Resolve(caret, "mod:dep", nullptr, located), TModuleData::Answer);
    EXPECT_EQ(TModuleData::Asked, 1);
    // the same library data is asked once
    caret->AddLib(&lib, true);
    located = caret;
    TModuleData::Answer = Write("node_modules/none.txt", "");
    // The data answer with a path that was just deleted, so the result must be empty. Asked goes
    // from 1 to 2, not 3, although caret and located now lead to the same data.
    std::remove(TModuleData::Answer.c_str());
    bool ok = true;
    EXPECT_EQ(Resolve(caret, "mod:none", &ok, located), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(TModuleData::Asked, 2);
    caret->Clear();
    located->Clear();
}

}  // namespace

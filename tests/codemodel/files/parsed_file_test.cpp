#include "codemodel/files/parsed_file.h"

#include "codemodel/libraries/lang_library.h"
#include "foundation/core/active_project.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

class ParsedFileTest : public CodeModelTest {
protected:
    void TearDown() override {
        SetActiveProjectDir(std::string());
        CodeModelTest::TearDown();
    }
};

TEST_F(ParsedFileTest, PortableNames) {
    SetActiveProjectDir("/proj/");
    struct Case {
        const char* what;
        const char* file;
        uint8_t flag;
        const char* name;
    } cases[] = {
        {"inside the project", "/proj/src/a.js", 4, "src/a.js"},
        {"inside the project root", "/proj/b.js", 5, "b.js"},
        {"elsewhere", "/other/dir/c.js", 0, "c.js"},
    };
    for (const Case& c : cases) {
        IPtr<ILangsFile> f = NewFile(c.file);
        if (c.flag) f->SetFlag(c.flag, true);
        std::string name;
        GetFilePortableName(f, name);
        EXPECT_EQ(name, c.name) << c.what;
    }
}

TEST_F(ParsedFileTest, LiveModelsListAndStoreBelongToTheirFile) {
    IPtr<ILangsFile> f = NewFile("/nowhere/live.js");
    EXPECT_TRUE(IsFileModelAlive(f->GetObject()));
    EXPECT_FALSE(IsFileModelAlive(nullptr));
    IPtr<ILangsFile> found;
    ASSERT_TRUE(FindLiveFileById(f->GetId(), found));
    EXPECT_EQ(found.get(), f.get());
    IPtr<ILangsFileItems> items = Items(f);
    EXPECT_EQ(items->GetFile().get(), f.get());
    EXPECT_EQ(items->GetFileName(), "/nowhere/live.js");
    EXPECT_EQ(items->GetFileObject(), f->GetDataObject());
    bool listed = false;
    for (auto& m : GetAllFileModels()) listed |= m.get() == f.get();
    EXPECT_TRUE(listed);
}

TEST_F(ParsedFileTest, SourceTextChangeBumpsTheFileVersion) {
    IPtr<ILangsFile> f = NewFile("/nowhere/v.js");
    IPtr<ILangsFileItems> items = Items(f);
    items->SetSourceText("abc");
    EXPECT_EQ(f->GetVersion(), 1);
    items->SetSourceText("abc");
    EXPECT_EQ(f->GetVersion(), 1);
    items->SetSourceText("abd");
    EXPECT_EQ(f->GetVersion(), 2);
    EXPECT_STREQ(items->GetSourceChars(), "abd");
}

TEST_F(ParsedFileTest, OwnerIndexFromTheNearestOwningAncestor) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/o.js"));
    int32_t owner = items->AddItem("o", -1, CaseOpts(), ikVar);
    int32_t mid = items->AddItem("m", owner, CaseOpts(), ikVar);
    int32_t leaf = items->AddItem("l", mid, CaseOpts(), ikVar);
    items->GetItem(owner)->OwnerIndex = 3;
    items->GetItem(mid)->OwnerIndex = -1;
    items->GetItem(leaf)->OwnerIndex = -1;
    EXPECT_TRUE(ItemHasOwnerIndex(*items->GetItem(leaf), items.get()));
    items->GetItem(owner)->OwnerIndex = 0;
    EXPECT_FALSE(ItemHasOwnerIndex(*items->GetItem(leaf), items.get()));
    items->GetItem(leaf)->OwnerIndex = -2;
    EXPECT_FALSE(ItemHasOwnerIndex(*items->GetItem(leaf), items.get()));
    items->GetLibData()->SetEnabled(true);
    EXPECT_TRUE(ItemHasOwnerIndex(*items->GetItem(leaf), items.get()));
}

}  // namespace

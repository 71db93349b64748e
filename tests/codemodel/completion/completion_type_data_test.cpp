/*
 * Checks who owns what in the data behind completion types. List lines hold counted references to
 * files, which the test follows through the file's reference count, and a path wrapper keeps the
 * path object it is handed.
 */
#include "codemodel/completion/completion_type_data.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/member_access_paths.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

class CompletionTypeDataTest : public CodeModelTest {};

TEST_F(CompletionTypeDataTest, LinesHoldTheirFileUntilDeletedOrFreed) {
    IPtr<ILangsFile> f = NewFile("/nowhere/c.js");
    WaitForPostedEvents();  // the new file's state event holds a reference until it is delivered
    int before = f->GetObject()->RefCount();
    {
        TCodeCompletionTypeDataList list;
        int a = list.AddObject("alpha", nullptr);
        int b = list.AddObject("Beta", nullptr);
        EXPECT_EQ(list.TypeData(a)->Kind, 0);
        EXPECT_FALSE(list.TypeData(a)->File);
        list.TypeData(a)->File = f;
        list.TypeData(a)->Kind = 1;
        list.TypeData(a)->TypeLibIndex = 3;
        list.TypeData(b)->File = f;
        EXPECT_EQ(f->GetObject()->RefCount(), before + 2);
        EXPECT_EQ(list.IndexOf("BETA"), b);  // case-insensitive, unsorted
        EXPECT_EQ(list.Get(0), "alpha");
        // Deleting line a releases its reference and shifts the later line, so the index in b is
        // stale from here on.
        list.Delete(a);
        EXPECT_EQ(f->GetObject()->RefCount(), before + 1);
    }
    // The list has gone out of scope and given back the reference of its remaining line.
    EXPECT_EQ(f->GetObject()->RefCount(), before);
    TCodeCompletionTypeData data{1, f, 7};
    // Clearing leaves the library index at 0, not at -1.
    ClearCodeCompletionTypeData(data);
    EXPECT_EQ(data.Kind, 0);
    EXPECT_FALSE(data.File);
    EXPECT_EQ(data.TypeLibIndex, 0);
}

TEST(PathWrapper, TakesOverAGivenPathOrMakesAnEmptyOne) {
    auto* path = new TLangsPathInfo();
    path->InsertSegment("a", "", -1, 0);
    // The wrapper takes the raw pointer, so the test must not delete path.
    IPtr<ILangsPathInfo> given(new TILangsPathInfo(path));
    EXPECT_EQ(given->GetPathInfo(), path);
    EXPECT_EQ(given->GetPathInfo()->SegmentCount(), 1);
    IPtr<ILangsPathInfo> empty(new TILangsPathInfo(nullptr));
    ASSERT_NE(empty->GetPathInfo(), nullptr);
    EXPECT_EQ(empty->GetPathInfo()->SegmentCount(), 0);
}

}  // namespace

/*
 * Tests the mapping from a tag to its element type name and the list that records which id belongs
 * to which element type. Ids are added per file; closing the project empties the visible list but
 * keeps the held file models, and opening one brings back the ids of files that carry the right
 * flags. A second set of files waits for its fill and is released by the fill state event. The
 * last test adds ids from two threads while a third reads them.
 */
#include "libmodels/dom/element_ids.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/app_events.h"
#include "support/code_model_fixture.h"

namespace orvik {
namespace {

// Many names cannot be had by capitalising the tag: div does give HTMLDivElement, but br gives
// HTMLBRElement and both ins and del give HTMLModElement. An upper-case tag maps like its
// lower-case form, and the prefixed svg:rect falls back to HTMLElement.
TEST(ElementTypeName, EveryTagOfTheTableAndTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {"a", "HTMLAnchorElement"},        {"basefont", "HTMLBaseFontElement"}, {"br", "HTMLBRElement"},
        {"caption", "HTMLTableCaptionElement"}, {"col", "HTMLTableColElement"}, {"datalist", "HTMLDataListElement"},
        {"del", "HTMLModElement"},         {"dl", "HTMLDListElement"},        {"fieldset", "HTMLFieldSetElement"},
        {"frameset", "HTMLFrameSetElement"}, {"h1", "HTMLHeadingElement"},  {"h2", "HTMLHeadingElement"},
        {"h3", "HTMLHeadingElement"},      {"h4", "HTMLHeadingElement"},    {"h5", "HTMLHeadingElement"},
        {"h6", "HTMLHeadingElement"},      {"hr", "HTMLHRElement"},         {"iframe", "HTMLIFrameElement"},
        {"img", "HTMLImageElement"},       {"ins", "HTMLModElement"},       {"isindex", "HTMLIsIndexElement"},
        {"ol", "HTMLOListElement"},        {"optgroup", "HTMLOptGroupElement"}, {"p", "HTMLParagraphElement"},
        {"textarea", "HTMLTextAreaElement"}, {"tfoot", "HTMLTableSectionElement"},
        {"thead", "HTMLTableSectionElement"}, {"tr", "HTMLTableRowElement"}, {"ul", "HTMLUListElement"},
        {"TEXTAREA", "HTMLTextAreaElement"}, {"div", "HTMLDivElement"},     {"svg:rect", "HTMLElement"},
    };
    for (const auto& [tag, type] : cases) {
        std::string name;
        GetHtmlElementTypeName(tag, name);
        EXPECT_EQ(name, type) << tag;
    }
}

class ElementIdsTest : public test::CodeModelTest {
protected:
    // The list must listen to application events, since the project and fill steps below reach it
    // only that way.
    void SetUp() override { Ids.RegisterEvents(); }
    TElementByIdList Ids;
};

TEST_F(ElementIdsTest, ProjectEventsAndWaitingList) {
    IPtr<ILangsFile> page = NewFile("/p/page.html", 1);
    // 0x90 sets both 0x10 and 0x80 and keeps the other flags. The second file is left as created,
    // so the two differ when the project opens again.
    page->SetFlags(page->GetFlags() | 0x90);
    IPtr<ILangsFile> other = NewFile("/p/other.html", 1);
    IPtr<ILangsFileItems> items = Items(page);
    const int32_t id = items->AddItem("main", -5, GetLangsOptsList()->GetOpts(24), ikId);
    // The stored item carries the same id and type as the AddId call below, so the model and the
    // list agree.
    items->GetItem(id)->TypeName = "HTMLDivElement";
    Ids.AddId(page, "main", "HTMLDivElement");
    Ids.AddId(other, "side", "HTMLAsideElement");
    Ids.WatchFile(page);
    EXPECT_EQ(Ids.Count(), 2);
    EXPECT_TRUE(Ids.IsWaiting(page));

    // Closing drops the ids, the file lookup and the waiting entry together.
    FireAppEvent(AppEventProjectClosing);
    EXPECT_EQ(Ids.Count(), 0);
    EXPECT_FALSE(Ids.IsWaiting(page));
    TElementByIdFileRec fileRec;
    EXPECT_FALSE(Ids.FindFile("/p/page.html", fileRec));
    EXPECT_EQ(Ids.HeldCount(), 2);  // the models stay

    FireAppEvent(AppEventProjectOpened);
    TElementByIdRec rec;
    ASSERT_TRUE(Ids.FindId("main", rec));  // flagged 0x10 and 0x80
    EXPECT_EQ(rec.TypeName, "HTMLDivElement");
    EXPECT_FALSE(Ids.FindId("side", rec));  // not flagged

    // Closing cleared the waiting entry, so the page has to be watched again before the fill
    // events are tried.
    Ids.WatchFile(page);
    TLangsFillFileItemsRec request;
    request.Items = items;
    TLangsFillFileItems filler(request);
    filler.File = page;
    // State 3 must leave the page waiting and state 1 must release it, so the order of the two
    // events matters.
    filler.FillState = 3;
    FireAppEvent(LangsFillStateEvent(), &filler);
    EXPECT_TRUE(Ids.IsWaiting(page));
    filler.FillState = 1;
    FireAppEvent(LangsFillStateEvent(), &filler);
    EXPECT_FALSE(Ids.IsWaiting(page));

    // Removing the file takes its ids away, yet the file record itself can still be found.
    Ids.RemoveFile("/p/page.html");
    EXPECT_FALSE(Ids.FindId("main", rec));
    EXPECT_TRUE(Ids.FindFile("/p/page.html", fileRec));
}

// Each writer has its own file and id prefix, so no two adds clash and the final count is exact.
TEST_F(ElementIdsTest, ParseThreadsAddWhileTheMainThreadReads) {
    IPtr<ILangsFile> a = NewFile("/p/a.html", 1), b = NewFile("/p/b.html", 1);
    constexpr int kPerThread = 2000;
    std::atomic<bool> done{false};
    std::thread t1([&] {
        for (int i = 0; i < kPerThread; ++i) Ids.AddId(a, "a" + std::to_string(i), "HTMLDivElement");
    });
    std::thread t2([&] {
        for (int i = 0; i < kPerThread; ++i) Ids.AddId(b, "b" + std::to_string(i), "HTMLSpanElement");
    });
    // The reader goes over the whole list again and again until both writers are done; an empty id
    // would mean it saw an entry half written.
    std::thread watcher([&] {
        while (!done) {
            for (const std::string& id : Ids.GetIds()) ASSERT_FALSE(id.empty());
        }
    });
    t1.join();
    t2.join();
    // The flag is set only after both writers have joined, so reading overlaps all their work, and
    // before the reader is joined, which would otherwise never return.
    done = true;
    watcher.join();
    // Two threads with 2000 ids each must give 4000; a lost add would lower the count. The id
    // b1999 is the last one the second thread adds.
    EXPECT_EQ(Ids.Count(), 2 * kPerThread);
    TElementByIdRec rec;
    ASSERT_TRUE(Ids.FindId("b1999", rec));
    EXPECT_EQ(rec.TypeName, "HTMLSpanElement");
}

}  // namespace
}  // namespace orvik

#include "widgets/actions/action_list.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvik {
namespace {

TAction* Named(TActionList& list, const std::string& name) {
    auto* a = new TAction(&list);
    a->SetName(name);
    return list.Add(a);
}

// Repeated lookups stay right while actions are renamed, deleted and made again.
TEST(ActionListTest, FindFollowsRenamesDeletesAndOtherLists) {
    TActionList list, other;
    TAction* open = Named(list, "actOpen");
    TAction* save = Named(list, "actSave");
    Named(other, "actOpen");
    EXPECT_EQ(list.Find("actOpen"), open);
    EXPECT_EQ(list.Find("actOpen"), open);
    EXPECT_EQ(list.Find("actSave"), save);
    EXPECT_EQ(list.Find("actNone"), nullptr);

    open->SetName("actOpenFile");
    EXPECT_EQ(list.Find("actOpen"), nullptr);
    EXPECT_EQ(list.Find("actOpenFile"), open);

    delete save;
    EXPECT_EQ(list.Find("actSave"), nullptr);
    TAction* again = Named(list, "actSave");
    EXPECT_EQ(list.Find("actSave"), again);

    // the first of two with one name, as before
    TAction* second = Named(list, "actOpenFile");
    EXPECT_EQ(list.Find("actOpenFile"), open);
    delete open;
    EXPECT_EQ(list.Find("actOpenFile"), second);

    // a list made where a freed one was finds only its own actions
    auto gone = std::make_unique<TActionList>();
    Named(*gone, "actGone");
    EXPECT_NE(gone->Find("actGone"), nullptr);
    gone.reset();
    TActionList fresh;
    EXPECT_EQ(fresh.Find("actGone"), nullptr);
}

}  // namespace
}  // namespace orvik

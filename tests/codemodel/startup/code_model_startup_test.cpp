#include "codemodel/startup/code_model_startup.h"

#include "foundation/core/app_events.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

TEST(CodeModelStartUpTest, FiveEventNumbersReservedTogetherInTheirOrder) {
    CodeModelStartUp();
    int first = LangsFillStateEvent();
    EXPECT_GE(first, FirstRunTimeAppEventId);
    EXPECT_EQ(LangsFillStateMainEvent(), first + 1);
    EXPECT_EQ(LangsModuleNamesEvent(), first + 2);
    EXPECT_EQ(LangsFileStateEvent(), first + 3);
    EXPECT_EQ(LangsFileFromModuleEvent(), first + 4);
    CodeModelStartUp();  // a second start-up reserves nothing more
    EXPECT_EQ(LangsFileStateEvent(), first + 3);
    EXPECT_GT(AllocAppEventIds(1), first + 4);
}

}  // namespace

/*
 * Pins the application event numbers in two ways: a static_assert stops the build when a constant
 * differs from its expected number, and a runtime test then names the pair that differs and checks
 * that no number appears twice. Both walk the same table, so a row added there is covered by both
 * checks at once.
 */
#include "foundation/core/app_event_ids.h"

#include <gtest/gtest.h>

namespace orvik::test {
namespace {

// The fixed event numbers every layer relies on, as the program's modules announce them.
struct TEventCase {
    int Id;
    int Value;
};

constexpr TEventCase kEvents[] = {
    {AppEventWindowClosing, 4},
    {AppEventTerminating, 6},
    {AppEventStartupDone, 9},
    {AppEventSettingsLoaded, 10},
    {AppEventFirstIdle, 11},
    {AppEventSettingsSaved, 13},
    {AppEventOptionsApplied, 14},
    {AppEventProjectSaving, 16},
    {AppEventProjectClosing, 17},
    {AppEventProjectOpening, 18},
    {AppEventProjectSettingsLoaded, 19},
    {AppEventProjectOpened, 20},
    {AppEventChildOpened, 21},
    {AppEventChildClosed, 22},
    {AppEventBeforeSave, 23},
    {AppEventAfterSave, 24},
    {AppEventChildReloaded, 25},
    {AppEventChildDeactivating, 26},
    {AppEventChildActivated, 27},
    {AppEventProjectItemAdded, 28},
    {AppEventProjectItemRemoved, 29},
    {AppEventProjectScanStep, 30},
    {AppEventProjectFilesChanged, 31},
    {AppEventTimerTick, 32},
    {FirstRunTimeAppEventId, 10001},
};

constexpr bool AllEqual() {
    for (const TEventCase& c : kEvents)
        if (c.Id != c.Value) return false;
    return true;
}
static_assert(AllEqual(), "an application event number moved");

TEST(AppEventIdsTest, NumbersAreTheFixedOnesAndDistinct) {
    for (const TEventCase& c : kEvents) {
        EXPECT_EQ(c.Id, c.Value);
        int same = 0;
        // The row also meets itself in this inner walk, so 1 means unique; two rows sharing 20
        // would each count 2.
        for (const TEventCase& d : kEvents) same += d.Id == c.Id;
        EXPECT_EQ(same, 1) << c.Id;
    }
}

}  // namespace
}  // namespace orvik::test

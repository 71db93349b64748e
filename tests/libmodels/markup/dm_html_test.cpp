#include "libmodels/markup/dm_html.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

TEST(DmHtmlDocType, KeepsTheChosenTypeAndStyle) {
    TdmHtml dm;
    EXPECT_EQ(dm.DocType(), 10);
    EXPECT_FALSE(dm.XmlStyle());
    dm.SetDocType(14);
    EXPECT_EQ(dm.DocType(), 14);
    EXPECT_TRUE(dm.XmlStyle());
    dm.SetDocType(0);
    EXPECT_EQ(dm.DocType(), 0);
    EXPECT_FALSE(dm.XmlStyle());
    EXPECT_TRUE(dm.CaseInsensitive());
    dm.SetDocTypeTables("Cfg");
    EXPECT_EQ(dm.DocType(), 10001);
    EXPECT_TRUE(dm.XmlStyle());
}

TEST(DmHtmlDocType, BusyMainWindowKeepsTheType) {
    TdmHtml dm;
    SetHtmlDataBusyHook([] { return true; });
    dm.SetDocType(14);
    SetHtmlDataBusyHook(nullptr);
    EXPECT_EQ(dm.DocType(), 10);
}

}  // namespace
}  // namespace orvik

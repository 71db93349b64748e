// The JSON member writer: values escaped so that a parser reads back exactly what was written, and
// the spacing each caller asks for.
#include <gtest/gtest.h>

#include "foundation/text/json.h"
#include "foundation/text/json_writer.h"

namespace orvik {
namespace {

TEST(JsonMembers, SpacingAsAsked) {
    EXPECT_EQ(TJsonMembers().String("a", "x").Integer("b", -3).Object(), "{\"a\":\"x\",\"b\":-3}");
    EXPECT_EQ(TJsonMembers(true, true).Boolean("a", true).Raw("p", "{}").Text(), "\"a\": true, \"p\": {}");
    EXPECT_EQ(TJsonMembers(false, true).Integer("l", 1).ColonBlank(true).Url("url", "file:///a b").Text(),
              "\"l\":1, \"url\": \"file:///a b\"");
    EXPECT_TRUE(TJsonMembers().Empty());
}

TEST(JsonMembers, HostileTextsReadBackExactly) {
    const std::string cases[] = {"o\"b\\", "\\", "\"", "a\"}, \"x\": {\"", "line\nbreak\ttab\x01", "/a/\\/b", ""};
    for (const std::string& value : cases) {
        for (bool url : {false, true}) {
            TJsonMembers m;
            if (url) m.Url("v", value);
            else m.String("v", value);
            IPtr<IJsonObject> obj;
            ASSERT_TRUE(JsonParseObject(m.Object(), obj, false)) << m.Object();
            EXPECT_EQ(obj->Count(), 1);
            EXPECT_EQ(obj->ReadString("v", "?"), value) << m.Object();
        }
    }
}

}  // namespace
}  // namespace orvik

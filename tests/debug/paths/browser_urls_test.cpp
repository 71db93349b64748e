// File URLs as browsers report a page's scripts, and back.
#include <gtest/gtest.h>

#include "debug/paths/paths_manager.h"

namespace orvik::test {
namespace {

TEST(BrowserUrls, EncodedAsBrowsersDoAndReadBack) {
    // Escapes are made per UTF-8 byte: the two bytes C3 A9 become "%C3%A9". A bare "#" or "?"
    // would begin a fragment or a query and cut the path short, so both are escaped too.
    struct Case {
        std::string File, Url;
    } cases[] = {
        {"/tmp/a b\xC3\xA9.js", "file:///tmp/a%20b%C3%A9.js"},
        {"/srv/x-y_z.~/m.js", "file:///srv/x-y_z.~/m.js"},
        {"/p/#?.js", "file:///p/%23%3F.js"},
    };
    TCustomPathsManager paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        std::string url, back;
        paths.FileNameToUrl(c.File, url);
        EXPECT_EQ(url, c.Url);
        paths.UrlToFileName(url, back);
        EXPECT_EQ(back, c.File);
    }
}

}  // namespace
}  // namespace orvik::test

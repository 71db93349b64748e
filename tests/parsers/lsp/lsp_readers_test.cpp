// Reading the server's answers: locations, location links, ranges against a text, file URIs and
// hover contents; and the conversion of protocol positions.
#include "parsers/lsp/lsp_session.h"

#include "foundation/text/json.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// A text that does not parse is reported with its content, but the test goes on with whatever
// value was left.
IPtr<IJSONData> Json(const std::string& text) {
    IPtr<TJsonValue> value;
    EXPECT_TRUE(JsonParseDocument(text, value, nullptr)) << text;
    return JsonDataOf(value);
}

TEST(LspReaders, Locations) {
    const std::string text = "first line\nsécond = 1\n";
    const std::string range = "{\"start\":{\"line\":1,\"character\":0},\"end\":{\"line\":1,\"character\":6}}";
    struct Case {
        std::string Answer;
        bool Ok;
        size_t Count;
        std::string File;
        int32_t Start, End;
    };
    // The link row has two different ranges, and its expected 0 to 5 shows that
    // targetSelectionRange wins over targetRange. The last row has no range and so gives no
    // location.
    const Case cases[] = {
        {"{\"uri\":\"file:///src/my%20file.py\",\"range\":" + range + "}", true, 1, "/src/my file.py", 11, 18},
        {"[{\"uri\":\"file:///a.py\",\"range\":" + range + "},{\"uri\":\"file:///b.py\",\"range\":" + range + "}]", true,
         2, "/a.py", 11, 18},
        {"[]", false, 0, "", -1, -1},
        {"null", false, 0, "", -1, -1},
        {"[{\"targetUri\":\"file:///t.py\",\"targetRange\":" + range + ",\"targetSelectionRange\":" +
             "{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":0,\"character\":5}}}]",
         true, 1, "/t.py", 0, 5},
        {"{\"uri\":\"file:///a.py\"}", false, 0, "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer);
        TLspLocationArray locations;
        EXPECT_EQ(LspReadLocations(Json(c.Answer), text, locations), c.Ok);
        ASSERT_EQ(locations.size(), c.Count);
        // Rows without a location have no first element to look at.
        if (!c.Count) continue;
        EXPECT_EQ(locations[0].FileName, c.File);
        EXPECT_EQ(locations[0].Range.StartPos, c.Start);
        EXPECT_EQ(locations[0].Range.EndPos, c.End);
    }
    // Lines and columns count from 1, columns in bytes.
    TLspLocationArray locations;
    LspReadLocations(Json(cases[0].Answer), text, locations);
    EXPECT_EQ(locations[0].Range.Start.Line, 2);
    EXPECT_EQ(locations[0].Range.Start.Column, 1);
    // Byte 7 of the line, counted from 1.
    EXPECT_EQ(locations[0].Range.End.Column, 8);
}

TEST(LspReaders, PositionsOutsideTheDocumentAreRefused) {
    const std::string text = "first line\nsecond = 1\n";
    auto location = [](const std::string& line, const std::string& character) {
        return "{\"uri\":\"file:///a.py\",\"range\":{\"start\":{\"line\":" + line + ",\"character\":" + character +
               "},\"end\":{\"line\":" + line + ",\"character\":" + character + "}}}";
    };
    const std::pair<const char*, const char*> bad[] = {
        {"2147483647", "0"}, {"0", "2147483647"}, {"4294967296", "0"}, {"0", "4294967297"},
        {"-1", "0"},         {"0", "-5"},         {"9", "0"},          {"1e300", "0"},
    };
    for (const auto& [line, character] : bad) {
        SCOPED_TRACE(std::string(line) + ":" + character);
        TLspLocationArray locations;
        EXPECT_FALSE(LspReadLocations(Json(location(line, character)), text, locations));
        EXPECT_TRUE(locations.empty());
        // In a list the bad location is dropped, the good one kept.
        ASSERT_TRUE(LspReadLocations(Json("[" + location(line, character) + "," + location("1", "2") + "]"), text,
                                     locations));
        ASSERT_EQ(locations.size(), 1u);
        EXPECT_EQ(locations[0].Range.StartPos, 13);
    }
}

TEST(LspReaders, PositionsCountUtf16UnitsOfTheLine) {
    const std::string text = "a\r\nxé𝄞y = 1\n";
    struct Case {
        int32_t Line, Character, Offset;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 3}, {1, 1, 4}, {1, 2, 6}, {1, 4, 10}, {1, 99, 15}, {2, 0, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Line) + ":" + std::to_string(c.Character));
        EXPECT_EQ(LspOffsetOf(text, c.Line, c.Character), c.Offset);
        // A cut-back position does not convert back to 99: offset 15 is character 9 of the line.
        if (c.Character == 99) continue;
        int32_t line, character;
        LspPositionOf(text, c.Offset, line, character);
        EXPECT_EQ(line, c.Line);
        EXPECT_EQ(character, c.Character);
    }
    // A line that does not exist gives -1, unlike a character past the end of its line.
    EXPECT_EQ(LspOffsetOf(text, 9, 0), -1);
}

TEST(LspReaders, UrisAndHoverContents) {
    // Slashes stay, while the space and the two UTF-8 bytes of é are percent-encoded.
    EXPECT_EQ(LspFileUri("/src/my file é.py"), "file:///src/my%20file%20%C3%A9.py");
    std::string name;
    LspUriToFileName("file:///src/my%20file%20%C3%A9.py", name);
    EXPECT_EQ(name, "/src/my file é.py");
    // The name still holds the path from above, so this shows that an empty URI clears it.
    LspUriToFileName("", name);
    EXPECT_TRUE(name.empty());
    struct Case {
        const char* Contents;
        const char* Text;
    };
    const Case cases[] = {
        {"\"plain text\"", "plain text"},
        {"{\"kind\":\"markdown\",\"value\":\"**doc**\"}", "**doc**"},
        {"{\"language\":\"python\",\"value\":\"def f()\"}", "def f()"},
        {"[\"one\",{\"language\":\"python\",\"value\":\"two\"}]", "one\n\ntwo"},
        {"{\"other\":1}", ""},
    };
    // Strings and objects with a value give their text as it is, and the parts of an array are
    // joined by a blank line. An object without a value gives an empty text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Contents);
        std::string text;
        LspHoverText(Json(c.Contents), text);
        EXPECT_EQ(text, c.Text);
    }
}

}  // namespace

/*
 * Checks how XML files are loaded, saved and searched, and how the shared JSON state object is
 * kept and replaced. The fixture tests write exact bytes into a temporary directory, load them
 * through LoadXmlDocument and look at the pugixml tree that comes back. Error messages that would
 * be shown to the user are caught by a hook and gathered in Errors, so a test can also tell
 * whether a failure was reported.
 */
#include "foundation/settings/xml_files.h"

#include <gtest/gtest.h>

#include "foundation/core/helpers.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/shared_state.h"
#include "foundation/text/strings.h"
#include "support/user_env_fixture.h"

using namespace orvik;

namespace {

// Builds the bytes of a UTF-16 file: the mark FF FE, then each 16-bit unit with its low byte
// first. U+00E9 becomes E9 00. The bytes go in one at a time because ASCII text has a zero high
// byte, which would end a C string.
std::string Utf16LeWithMark(const std::string& utf8) {
    std::u16string wide = UTF8ToWide(utf8);
    std::string bytes = "\xFF\xFE";
    for (char16_t c : wide) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

class XmlFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda holds this, so TearDown has to remove the hook before the fixture is
        // destroyed; a later error would otherwise write into a dead Errors.
        SetErrorBoxHook([this](const std::string& message, const std::string&) { Errors.push_back(message); });
    }
    void TearDown() override { SetErrorBoxHook(nullptr); }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = Tmp.Path() + "/" + name;
        TIsolatedUser::WriteFile(path, bytes);
        return path;
    }
    // Each call overwrites the same p.xml, and a failed load is recorded without stopping the
    // test, so the result can be null.
    std::unique_ptr<pugi::xml_document> Parse(const std::string& text) {
        std::unique_ptr<pugi::xml_document> doc;
        EXPECT_TRUE(LoadXmlDocument(doc, Write("p.xml", text), XmlParseKeepAll, true));
        return doc;
    }

    TempDir Tmp;
    std::vector<std::string> Errors;
};

}  // namespace

TEST_F(XmlFilesTest, Utf16FileLoadsAndKeepsTheOtherDeclarationAttributes) {
    // The name attribute is C3 A9 in the UTF-8 literal but the single unit E9 00 in the file, so
    // reading C3 A9 back proves the conversion ran.
    const std::string path = Write(
        "u16.xml", Utf16LeWithMark("<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\n"
                                   "<!-- kept -->\n<Config><type name=\"caf\xC3\xA9\"/></Config>\n"));
    std::unique_ptr<pugi::xml_document> doc;
    ASSERT_TRUE(LoadXmlDocument(doc, path, XmlParseKeepAll, true));
    pugi::xml_node decl = doc->first_child();
    ASSERT_EQ(decl.type(), pugi::node_declaration);
    // The file said UTF-16, but the tree holds converted text, so the encoding attribute has to
    // follow while standalone is left alone.
    EXPECT_STREQ(decl.attribute("encoding").value(), "utf-8");
    EXPECT_STREQ(decl.attribute("standalone").value(), "yes");
    EXPECT_STREQ(doc->child("Config").child("type").attribute("name").value(), "caf\xC3\xA9");

    // Written back it is UTF-8 and loses neither the comment nor the standalone attribute.
    ASSERT_TRUE(SaveXmlDocument(*doc, path, true));
    const std::string saved = TIsolatedUser::ReadFile(path);
    // With start position 0, rfind can match only at the very beginning, so a result of 0 also
    // shows that no byte order mark precedes the declaration.
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>", 0), 0u) << saved;
    EXPECT_NE(saved.find("<!-- kept -->"), std::string::npos);
    EXPECT_NE(saved.find("caf\xC3\xA9"), std::string::npos);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(XmlFilesTest, ConvertedTextWithoutDeclarationKeepsItsText) {
    // The text looks like an encoding attribute and a later instruction supplies a "?>". A rewrite
    // that did not first require a leading declaration would replace "latin" here.
    const std::string path =
        Write("nodecl.xml", Utf16LeWithMark("<r><t>encoding = \"latin\" x</t><?pi y?></r>"));
    std::unique_ptr<pugi::xml_document> doc;
    ASSERT_TRUE(LoadXmlDocument(doc, path, XmlParseKeepAll, true));
    EXPECT_STREQ(doc->child("r").child("t").text().get(), "encoding = \"latin\" x");
}

TEST(XmlDeclarationTest, OnlyTheEncodingValueOfALeadingDeclarationChanges) {
    // The rewrite keeps the quote style and the spaces around the equals sign. Without an encoding
    // in the declaration, a lookalike in the element text stays as it is, and a single space
    // before "<?xml" is enough for the text to be returned unchanged.
    struct Case {
        const char* In;
        const char* Out;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><a/>",
         "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><a/>"},
        {"<?xml version='1.0' encoding = 'windows-1251'?><a/>", "<?xml version='1.0' encoding = 'utf-8'?><a/>"},
        {"<?xml version=\"1.0\"?><a>encoding=\"x\"</a><?p q?>", "<?xml version=\"1.0\"?><a>encoding=\"x\"</a><?p q?>"},
        {"<a>encoding=\"x\"</a><?p q?>", "<a>encoding=\"x\"</a><?p q?>"},
        {" <?xml version=\"1.0\" encoding=\"x\"?>", " <?xml version=\"1.0\" encoding=\"x\"?>"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SetXmlDeclarationUTF8(c.In), c.Out) << c.In;
}

TEST_F(XmlFilesTest, Utf8WithoutMarkIsParsedAsWritten) {
    // With no mark the bytes are taken as UTF-8 whatever the declaration says. Had ISO-8859-1 been
    // obeyed, C3 A9 would have been read as two characters and come back as four bytes.
    auto doc = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xC3\xA9t\xC3\xA9\"/>");
    ASSERT_TRUE(doc);
    EXPECT_STREQ(doc->first_child().attribute("encoding").value(), "ISO-8859-1");
    EXPECT_STREQ(doc->child("a").attribute("v").value(), "\xC3\xA9t\xC3\xA9");
}

TEST_F(XmlFilesTest, DamagedOrMissingFileGivesFalseAndIsReported) {
    struct Case {
        const char* Name;
        const char* Text;
    } cases[] = {{"bad.xml", "<Config><type></Config>"}, {"empty.xml", ""}, {"missing.xml", nullptr}};
    for (const Case& c : cases) {
        Errors.clear();
        // A null Text means the file is never created, while an empty one still writes a file of
        // zero bytes.
        std::string path = c.Text ? Write(c.Name, c.Text) : Tmp.Path() + "/" + c.Name;
        // Starts with a real document so that the null check after the load proves a failure
        // clears the caller's pointer.
        auto doc = std::make_unique<pugi::xml_document>();
        std::string error;
        EXPECT_FALSE(LoadXmlDocument(doc, path, XmlParseKeepAll, true, &error)) << c.Name;
        EXPECT_EQ(doc, nullptr);
        ASSERT_EQ(Errors.size(), 1u) << c.Name;
        EXPECT_EQ(Errors[0], error);
        EXPECT_NE(error.find(c.Name), std::string::npos) << error;
        // The same failure with reporting off must leave the count at the one message from the
        // first load.
        EXPECT_FALSE(LoadXmlDocument(doc, path, XmlParseKeepAll, false));
        EXPECT_EQ(Errors.size(), 1u) << "not shown without ReportError";
    }
}

TEST_F(XmlFilesTest, AddChildElementSkipsEmptyValues) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("r");
    // Names and values are paired by position, and an empty value creates no attribute at all,
    // rather than one with an empty value.
    pugi::xml_node el = XmlAddChildElement(root, "e", {"a", "b"}, {"x", ""});
    EXPECT_EQ(root.last_child(), el);
    EXPECT_STREQ(el.attribute("a").value(), "x");
    EXPECT_FALSE(el.attribute("b"));
    // With fewer values than names, the names left over are treated like those with empty values.
    pugi::xml_node shorter = XmlAddChildElement(root, "f", {"a", "b", "c"}, {"1", "2"});
    EXPECT_STREQ(shorter.attribute("b").value(), "2");
    EXPECT_FALSE(shorter.attribute("c"));
}

TEST_F(XmlFilesTest, CollectAttributeValuesOnceSortedCaseIgnored) {
    auto doc = Parse("<r v=\"x\"><a v=\"B\"><b v=\"x\"/><c v=\"\"/></a><d v=\"a\"/><e w=\"z\"/></r>");
    IPtr<IFPStringListUTF8> list;
    ASSERT_TRUE(CollectXmlAttributeValues("v", list, doc->child("r")));
    // "x" occurs on two elements but is listed once, and the empty value is left out. Ignoring
    // case puts "a" before "B"; plain byte order would put "B" (42 hex) first.
    EXPECT_EQ(list->ToArray(), (TStringDynArray{"a", "B", "x"}));
    // Without a match the list from the previous call is not kept: the pointer comes back null, so
    // callers must check the result before using it.
    EXPECT_FALSE(CollectXmlAttributeValues("none", list, doc->child("r")));
    EXPECT_FALSE(list);
}

TEST_F(XmlFilesTest, FindElementByAttributeSearchesOnlyIntoElementFirstChildren) {
    // A recursive search enters a child only if that child's own first node is an element. That
    // holds for group, but note begins with text and box with a comment, which XmlParseKeepAll
    // keeps in the tree.
    auto doc = Parse(
        "<r><group><item key=\"deep\"/></group><note>text<item key=\"hidden\"/></note>"
        "<item key=\"Top\"/><!-- c --><box><!-- c --><item key=\"after-comment\"/></box></r>");
    pugi::xml_node root = doc->child("r"), found;
    struct Case {
        const char* Value;
        bool Recursive;
        bool Found;
    } cases[] = {
        {"Top", false, true},   {"top", true, false},    {"deep", true, true},
        {"deep", false, false}, {"hidden", true, false}, {"after-comment", true, false},
    };
    // The value is compared with case, so "top" misses "Top". As found is shared by all the cases,
    // a miss must also clear the node left by an earlier hit.
    for (const Case& c : cases) {
        EXPECT_EQ(FindElementByAttribute(root, "item", "key", c.Recursive, found, c.Value), c.Found) << c.Value;
        if (c.Found) EXPECT_STREQ(found.attribute("key").value(), c.Value);
        else EXPECT_FALSE(found);
    }
}

TEST_F(XmlFilesTest, ChildElementsByExactName) {
    auto doc = Parse("<r><?item pi?><item n=\"1\"/><Item/><item n=\"2\"/><x/></r>");
    pugi::xml_node root = doc->child("r"), el;
    std::vector<pugi::xml_node> items;
    // The instruction named item and the element Item are both passed over, which leaves the two
    // lowercase elements in document order.
    ASSERT_TRUE(GetChildElements(root, "item", items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[1].attribute("n").value(), "2");
    EXPECT_FALSE(GetChildElements(root, "none", items));
    EXPECT_FALSE(FindChildElement(root, "item", el)) << "the first child named item is an instruction";
    EXPECT_TRUE(FindChildElement(root, "x", el));
    EXPECT_STREQ(el.name(), "x");
}

TEST(SharedStateTest, OneObjectUntilReplaced) {
    IPtr<IJsonObject> first = SharedStateObject();
    first->SetMemberInteger("NextRunCmdId", 1234);
    EXPECT_EQ(SharedStateObject()->GetMemberInteger("NextRunCmdId"), 1234);
    IPtr<IJsonObject> own = NewJsonObject();
    SetSharedStateObject(own);
    EXPECT_EQ(SharedStateObject(), own);
    // Passing null drops the replacement, and the next call supplies a usable object without the
    // number stored at the start.
    SetSharedStateObject(nullptr);
    EXPECT_FALSE(SharedStateObject()->Exists("NextRunCmdId"));
}

// Completion at the caret in page scripts over the definition files the build generates: a script
// of a project completes against the DOM and the ECMAScript built-ins, the element that
// getElementById and createElement give, and the ids and tags offered inside those calls. The
// project's files are real files parsed through the cache by the real parser tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/caret_context.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/dom/element_ids.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/loaders/loader_fixture.h"
#include "libmodels/markup/dm_html.h"

namespace orvik {
namespace {

// Fixture that gives every test its own data folder filled with the generated definition files and
// the tag tables. A test writes a file, parses it and asks Complete for the names at an offset, so
// the statement being completed never has to be in the parsed text.
class DomCaretTest : public test::LoaderTest {
protected:
    // Everything is copied into the data folder before the models are registered and the project
    // opens. The tests work on these copies, so one of them can delete a definition file without
    // touching the build's output.
    void SetUp() override {
        LoaderTest::SetUp();
        for (const char* name : {"EcmaScript.js", "DOM.js", "HTML.js"}) {
            const std::string generated = std::string(ORVIK_BINARY_DIR) + "/data/" + name;
            // A fatal failure here leaves SetUp at once and gtest skips the test body, but
            // TearDown still runs, so it has to cope with models that were never registered.
            ASSERT_TRUE(CheckFileExists(generated)) << "the build generates " << generated;
            test::WriteText(GetDataFolder() + name, test::ReadText(generated));
        }
        // The tag tables that the tags offered inside createElement come from.
        for (const auto& entry : std::filesystem::directory_iterator(std::string(ORVIK_SOURCE_DIR) + "/data")) {
            const std::string name = entry.path().filename().string();
            // Calling rfind with position 0 can match only at the start of the name, which makes
            // it a prefix test: a name like TagsX.dbf passes and MyTags.dbf does not. The copy
            // throws if the target already exists, so the data folder must not hold these tables
            // beforehand.
            if (entry.path().extension() == ".dbf" &&
                (name.rfind("Tags", 0) == 0 || name.rfind("Params", 0) == 0 || name.rfind("Values", 0) == 0))
                std::filesystem::copy_file(entry.path(), GetDataFolder() + name);
        }
        RegisterMarkupModels();
        OpenProject();
    }
    // The base teardown goes first, and the models and tag tables are released after it, mirroring
    // SetUp, where the base comes first.
    void TearDown() override {
        LoaderTest::TearDown();
        FinalizeMarkupModels();
        FreeDmHtml();
    }
    // The names the completion list offers at the end of Items' text for the statement before the
    // caret.
    static std::vector<std::string> Complete(const IPtr<ILangsFileItems>& items, int32_t pos,
                                             const std::string& statement, bool* handled = nullptr) {
        // The statement is passed in LineText and pretends to end at pos, so LineStart plus
        // CaretCol is always pos. LineStart may fall below zero: with the 11 characters of "var n
        // = 1;\n" and the 29 of document.createElement("td"). it is 11 - 29 = -18.
        TLangsItemInfo ii;
        ii.SetFileItems(items);
        ii.MoveTo(pos);
        ii.LineText = statement;
        ii.LineStart = pos - int32_t(statement.size());
        ii.CaretCol = int32_t(statement.size());
        ClearDefInfo(ii.DefInfo);
        // The scan gets nothing but the item info, so the position, the line text and the caret
        // column must be set before it, and the completion is filled from what it leaves there.
        ScanCaretContext(ii);
        TCodeCompletionRec request;
        FillResolverCompletion(ii, request);
        // Only callers that complete inside a call's arguments ask for this flag; the others leave
        // the pointer null.
        if (handled) *handled = request.Handled;
        std::vector<std::string> names;
        // List entries hold more than a bare name in some cases, so the name is extracted before
        // comparing.
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(GetCompletionItemName(request.List().Get(i)));
        return names;
    }
    // The match is exact and case-sensitive, which the check that TD is not offered relies on.
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // Gives the file names of the linked files and skips link records that have no file.
    static std::vector<std::string> LinkedNames(const IPtr<ILangsFileItems>& items) {
        std::vector<std::string> names;
        for (const TLangsLinkedFileRec& rec : items->GetLinkedFiles())
            if (rec.File) names.push_back(GetFileName(rec.File->GetFileName()));
        return names;
    }
};

TEST_F(DomCaretTest, PageScriptCompletesAgainstTheDom) {
    const std::string script = "var n = 1;\n";
    IPtr<ILangsFileItems> items = Parse(Write("app.js", script));
    ASSERT_TRUE(items);
    // The definitions reach a script as linked files. Checking the links first names the file that
    // is absent, where the cases below would only show absent members.
    const std::vector<std::string> links = LinkedNames(items);
    for (const char* name : {"EcmaScript.js", "DOM.js", "HTML.js"})
        EXPECT_TRUE(Has(links, name)) << name << " in " << testing::PrintToString(links);
    // The caret sits at the very end of the script, after the declaration of n.
    const int32_t end = int32_t(script.size());

    // Offered is a sample that must be present, not the whole list, so new members in the
    // definition files do not break a case.
    struct Case {
        const char* Statement;
        std::vector<const char*> Offered;
    };
    const Case cases[] = {
        {"document.", {"getElementById", "createElement", "body"}},
        {"document.createElement(\"td\").", {"cellIndex", "colSpan", "rowSpan"}},
        {"document.createElement(\"h3\").", {"align"}},
        {"document.createElement(\"del\").", {"cite", "dateTime"}},
        {"this.", {"alert", "document", "setTimeout"}},
        {"window.document.", {"getElementById"}},
        {"Object.", {"create", "defineProperty", "defineProperties"}},
        {"\"text\".", {"charAt", "padStart"}},
        // Members of a member: through the declared type of the member.
        {"document.body.", {"appendChild", "innerHTML", "style"}},
        {"document.body.style.", {"color", "setProperty"}},
        {"window.location.", {"href", "reload"}},
        {"document.location.", {"href", "reload"}},
        {"document.getElementById(\"x\").", {"innerHTML", "getAttribute"}},
        {"document.body.firstChild.", {"nodeName"}},
    };
    // The script is parsed once, and Complete builds a fresh item info and request for each case,
    // so no case can affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Statement);
        const std::vector<std::string> names = Complete(items, end, c.Statement);
        for (const char* name : c.Offered)
            EXPECT_TRUE(Has(names, name)) << name << " in " << testing::PrintToString(names);
    }
    // A cell is no heading: the element types stay apart.
    EXPECT_FALSE(Has(Complete(items, end, "document.createElement(\"h3\")."), "cellIndex"));
}

// The variable has no type of its own, only the initializer 'abc', so the string members offered
// after s. have to come from that literal.
TEST_F(DomCaretTest, AStringVariablesMembers) {
    const std::string script = "var s = 'abc';\nvar n = s.length;\n";
    IPtr<ILangsFileItems> items = Parse(Write("str.js", script));
    ASSERT_TRUE(items);
    const std::vector<std::string> names = Complete(items, int32_t(script.size()), "s.");
    for (const char* name : {"charAt", "toUpperCase", "length"}) EXPECT_TRUE(Has(names, name)) << name;
}

TEST_F(DomCaretTest, ElementByIdTypedByAnotherPageOfTheProject) {
    // The parse result is dropped because only its side effect matters: the ids of the page enter
    // the shared element list. This must happen before the script asks for them.
    Parse(Write("pages/form.html",
                "<html><body><form action=\"go\"><input id=\"userName\" type=\"text\"></form>\n"
                "<canvas id=\"chart\"></canvas><div id=\"note\"></div></body></html>\n"));
    TElementByIdRec rec;
    // Looking in the list directly separates an id that was not collected from one that completion
    // fails to use.
    ASSERT_TRUE(GetElementByIdList()->FindId("chart", rec));
    EXPECT_EQ(rec.TypeName, "HTMLCanvasElement");

    const std::string script = "var n = 1;\n";
    IPtr<ILangsFileItems> items = Parse(Write("js/app.js", script));
    ASSERT_TRUE(items);
    const int32_t end = int32_t(script.size());
    // The script and the page are in different folders and neither names the other, so the canvas
    // type can reach the script only through the id list.
    const std::vector<std::string> canvas = Complete(items, end, "document.getElementById(\"chart\").");
    EXPECT_TRUE(Has(canvas, "getContext")) << canvas.size() << " names";
    EXPECT_TRUE(Has(canvas, "toDataURL"));
    // Each element is also checked for a member of the other one, since a list that mixed all
    // element types would pass the positive checks alone.
    EXPECT_FALSE(Has(canvas, "checked"));
    // Single quotes here and double quotes above: both forms of the argument must lead to the id.
    const std::vector<std::string> input = Complete(items, end, "document.getElementById('userName').");
    EXPECT_TRUE(Has(input, "checked"));
    EXPECT_TRUE(Has(input, "value"));
    EXPECT_FALSE(Has(input, "getContext"));

    // Inside the arguments: every known id, every tag in lower case.
    bool handled = false;
    // The string is left open, so the caret is inside the argument and the ids themselves are
    // offered instead of members.
    std::vector<std::string> ids = Complete(items, end, "document.getElementById(\"", &handled);
    EXPECT_TRUE(handled);
    // Sorting keeps the order of the offered ids out of the test, while the comparison still
    // demands exactly the three ids of the form page.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"chart", "note", "userName"}));
    // Complete writes the flag on every call, so the value left by the id request cannot satisfy
    // the check that follows.
    const std::vector<std::string> tags = Complete(items, end, "document.createElement(\"", &handled);
    EXPECT_TRUE(handled);
    for (const char* tag : {"td", "div", "canvas", "h3"}) EXPECT_TRUE(Has(tags, tag)) << tag;
    EXPECT_FALSE(Has(tags, "TD"));
}

TEST_F(DomCaretTest, ScriptBlockOfAPage) {
    // The page is built in two parts so that the length of the first is the caret offset: an empty
    // line inside the script block, just after the declaration of cell.
    const std::string head = "<html><body><p id=\"intro\">Hi</p>\n<script>\nvar cell = document.createElement(\"td\");\n";
    const std::string page = head + "\n</script></body></html>\n";
    IPtr<ILangsFileItems> items = Parse(Write("index.html", page));
    ASSERT_TRUE(items);
    const int32_t pos = int32_t(head.size());
    const std::vector<std::string> doc = Complete(items, pos, "document.");
    EXPECT_TRUE(Has(doc, "getElementById")) << doc.size() << " names";
    EXPECT_TRUE(Has(Complete(items, pos, "document.createElement(\"td\")."), "cellIndex"));
    // A variable takes the declared result of the call.
    EXPECT_TRUE(Has(Complete(items, pos, "cell."), "click"));
    // The id belongs to the same page here, and align shows that the paragraph's own type was
    // used.
    EXPECT_TRUE(Has(Complete(items, pos, "document.getElementById(\"intro\")."), "align"));
}

TEST_F(DomCaretTest, MissingDefinitionFilesLeaveTheModelEmpty) {
    // The files go after SetUp but before the first parse, so the script is parsed with only
    // EcmaScript.js left in the data folder.
    std::filesystem::remove(GetDataFolder() + "DOM.js");
    std::filesystem::remove(GetDataFolder() + "HTML.js");
    const std::string script = "var n = 1;\n";
    IPtr<ILangsFileItems> items = Parse(Write("app.js", script));
    ASSERT_TRUE(items);
    // An unresolved document must give an empty list rather than unrelated names, and the
    // built-ins must keep working without the DOM files.
    EXPECT_TRUE(Complete(items, int32_t(script.size()), "document.").empty());
    EXPECT_TRUE(Has(Complete(items, int32_t(script.size()), "Object."), "create")) << "ECMAScript stays";
}

}  // namespace
}  // namespace orvik

/*
 * Exercises the markup option classes: what they find at the caret, which help topic they name,
 * which filler they create, and which categories they add to the outline. Open creates a document
 * and binds a new Info to it; FindDeclaration and GetHelpTopic then work from Info, and the lookup
 * leaves its results there. The classes have to be registered before the option objects can be
 * fetched. The shared dmHtml object, the scanners, the program folder and the filler factory
 * outlast a single test, so TearDown releases or resets them.
 */
#include "libmodels/markup/markup_opts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codemodel/completion/completion_request.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/valueeditors/file_at_caret.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/markup_libs.h"
#include "libmodels/markup/markup_scanners.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// Documents in a fresh folder, with the markup classes registered and the generated tables.
class MarkupOptsTest : public test::CodeModelTest {
protected:
    void SetUp() override {
        UseTables(ORVIK_BINARY_DIR "/data");
        RegisterMarkupOpts();
        Xml = dynamic_cast<TXmlOpts*>(GetLangsOptsList()->GetOpts(1));
        Css = dynamic_cast<TCssOpts*>(GetLangsOptsList()->GetOpts(4));
        // A fatal failure in SetUp keeps the test body from running, so the tests use both
        // pointers without checking them.
        ASSERT_TRUE(Xml && Css);
    }
    void TearDown() override {
        FreeDmHtml();
        FreeSharedMarkupScanners();
        SetProgramFolder("");
        SetMarkupFillerFactory(nullptr);
        // The base class is torn down last, after the state this class added on top of it.
        test::CodeModelTest::TearDown();
    }
    void UseTables(const std::string& dataFolder) {
        // The shared object is dropped first, so that tables read from the old folder are not used
        // after the switch.
        FreeDmHtml();
        // Removes the link itself, not the folder it points to. On the first call there is no
        // link, and remove then just returns false.
        std::filesystem::remove(Dir.Path() + "/data");
        std::filesystem::create_directory_symlink(dataFolder, Dir.Path() + "/data");
        SetProgramFolder(Dir.Path() + "/");
    }
    // A document named Name whose text is Marked without its "|", the caret there, bound to Info.
    void Open(const std::string& name, const std::string& marked, TCustomLangLib* lib = nullptr) {
        std::string text = marked;
        // The marker is optional here: without it the text stays whole and the caret goes to 0,
        // and a test can set CaretPos afterwards.
        const size_t caret = text.find('|');
        if (caret != std::string::npos) text.erase(caret, 1);
        File = NewFile(Dir.Path() + "/" + name, 1);
        Store = Items(File);
        Store->SetSourceText(text);
        // Without an explicit library the document is treated as HTML, whatever its name.
        Store->AddLib(lib ? lib : GetLangsLibList()->GetLib<THtmlLib>(), true);
        // A new object for each document, so flags and positions of an earlier lookup cannot
        // satisfy a later check.
        Info = std::make_unique<TLangsItemInfo>();
        Info->SetFileItems(Store);
        Info->File = File;
        Info->CaretPos = int32_t(caret == std::string::npos ? 0 : caret);
    }
    TempDir Dir;
    TXmlOpts* Xml = nullptr;
    TCssOpts* Css = nullptr;
    IPtr<ILangsFile> File;
    IPtr<ILangsFileItems> Store;
    std::unique_ptr<TLangsItemInfo> Info;
};

TEST_F(MarkupOptsTest, HtmlCaretLookups) {
    struct Case {
        const char* Text;
        const char* Name;
        uint32_t Flags;
        // Columns start at 1 and give the start of the name, not the caret: "<table></" has 9
        // characters, so both closing-tag rows expect 10. For a quoted file value it is the first
        // character after the quote, 13 for "sub/p2.html".
        int32_t Col;  // caret point, 0: not checked
    };
    const Case cases[] = {
        {"<table></|table>", "table", mlfHasHelp, 10},  // column after the "/"
        {"<table></ta|ble>", "table", mlfHasHelp, 10},
        {"<d|iv></div>", "div", mlfHasHelp, 2},
        {"<p><a href=\"sub/p2.h|tml\">x</a>", "sub/p2.html", mlfHasHelp | mlfFileReference, 13},
        {"<img src='i.p|ng'>", "i.png", mlfHasHelp | mlfFileReference, 11},
        {"<script data-main=js/ma|in></script>", "js/main", mlfHasHelp | mlfFileReference, 19},
        {"<a title=\"x|\">", "", mlfHasHelp, 0},
        {"<my-tag a|b>", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Open("page.html", c.Text);
        // The lookup also succeeds where it has no name to give: an ordinary value reports only
        // that help exists, an unknown tag not even that.
        ASSERT_TRUE(Xml->FindDeclaration(*Info));
        EXPECT_EQ(Info->CurLocate->Text, c.Name);
        // Other flags may be set as well, so only these two are compared.
        EXPECT_EQ(Info->Flags & (mlfHasHelp | mlfFileReference), c.Flags);
        if (c.Col) {
            EXPECT_EQ(Info->DeclCaretCol, c.Col);
        }
        // Even for a file reference this is the document holding the caret, not the file referred
        // to.
        EXPECT_EQ(Info->DeclFile, Dir.Path() + "/page.html");
    }
    // A tag's hint is its table hint; an attribute's its own.
    Open("page.html", "<ta|ble>");
    Xml->FindDeclaration(*Info);
    EXPECT_NE(Info->HintDescription.find("table"), std::string::npos);
    Open("page.html", "<a hr|ef=x>");
    Xml->FindDeclaration(*Info);
    EXPECT_NE(Info->HintDescription.find("URL"), std::string::npos);
    // The attribute lookup points at its tag: 1 is the "a" right after "<".
    EXPECT_EQ(Info->DeclPos, 1);
    // Outside a tag: the enclosing element's start.
    Open("page.html", "<body>\n<div>te|xt</div>");
    ASSERT_TRUE(Xml->FindDeclaration(*Info));
    // "<body>" fills 0 to 5 and the line feed is 6, so 7 is the "<" of the div. Within a tag the
    // position is that of the name instead.
    EXPECT_EQ(Info->DeclPos, 7);
}

TEST_F(MarkupOptsTest, FileReferenceOpensTheFile) {
    std::filesystem::create_directories(Dir.Path() + "/sub");
    std::ofstream(Dir.Path() + "/sub/p2.html") << "<p>";
    Open("page.html", "<p>\n  <a href=\"sub/p|2.html\">x</a>");
    ASSERT_TRUE(Xml->FindDeclaration(*Info));
    EXPECT_EQ(Info->DirectiveText, "sub/p2.html");
    EXPECT_EQ(Info->DirectiveStart, 15);
    EXPECT_EQ(Info->DirectiveLine, 2);
    EXPECT_EQ(Info->DirectiveCol, 12);
    std::string fileName;
    // The reference is relative, and it is resolved against the folder of the document.
    ASSERT_TRUE(ResolveFileAtCaret(*Info, fileName));
    EXPECT_EQ(fileName, Dir.Path() + "/sub/p2.html");
}

TEST_F(MarkupOptsTest, MultiByteColumns) {
    Open("page.html", "<p>\u00e9\u00e9</|p>");
    ASSERT_TRUE(Xml->FindDeclaration(*Info));
    EXPECT_EQ(Info->CurLocate->Text, "p");
    // The caret is at byte 9, but each accented letter takes two bytes and counts as one column,
    // so 7 characters precede it.
    EXPECT_EQ(Info->DeclCaretCol, 8);  // "<p>", two characters, "<", the "/" passed
}

TEST_F(MarkupOptsTest, XmlCaretLookup) {
    Open("data.xml", "<root><item a=\"1\"/></ro|ot>", GetLangsLibList()->GetLib<TXmlLib>());
    // Makes sure the lookups below take the XML path and not the HTML one.
    ASSERT_FALSE(IsHtmlLikeFileType(File->GetFileType()));
    ASSERT_TRUE(Xml->FindDeclaration(*Info));
    EXPECT_EQ(Info->CurLocate->Text, "root");
    EXPECT_EQ(Info->DeclPos, -1);  // a closing tag has no position
    // "<root>" has 6 characters and the item element 13, so "</" are the 20th and 21st and the
    // name starts in column 22.
    EXPECT_EQ(Info->DeclCaretCol, 22);  // after the "/" of "</root>"
    Open("data.xml", "<root><it|em a=\"1\"/></root>", GetLangsLibList()->GetLib<TXmlLib>());
    ASSERT_TRUE(Xml->FindDeclaration(*Info));
    EXPECT_EQ(Info->CurLocate->Text, "item");
    EXPECT_EQ(Info->DeclPos, 7);
    Open("data.xml", "<root><item a=\"|1\"/></root>", GetLangsLibList()->GetLib<TXmlLib>());
    ASSERT_TRUE(Xml->FindDeclaration(*Info));
    // From inside an attribute value the position is again that of the tag name, 7, the same as
    // with the caret on "item".
    EXPECT_EQ(Info->DeclPos, 7);
    EXPECT_FALSE(Xml->IsKeywordAtCaret(*Info));
}

TEST_F(MarkupOptsTest, HelpTopics) {
    std::string topic, helpFile;
    Open("page.html", "<body><d|iv>");
    Xml->GetHelpTopic(*Info, topic, helpFile);
    EXPECT_EQ(helpFile, "htm4.01");
    EXPECT_EQ(topic, "div");
    EXPECT_TRUE(Xml->IsKeywordAtCaret(*Info));
    for (int docType : {dtWsf, dtWsc}) {
        // The document type lives in the shared object and not in the file, so it is set before
        // the lookup and put to dtHtml5 again after the loop.
        dmHtml().SetDocType(docType);
        Open("job.wsf", "<job><scr|ipt>");
        ASSERT_TRUE(IsHtmlLikeFileType(File->GetFileType()));
        Xml->GetHelpTopic(*Info, topic, helpFile);
        EXPECT_EQ(helpFile, "script56");
    }
    dmHtml().SetDocType(dtHtml5);
    Open("page.html", "<body>te|xt");
    Xml->GetHelpTopic(*Info, topic, helpFile);
    // The caret is in text, outside a tag, so the topic from the loop must be cleared.
    EXPECT_TRUE(topic.empty());
    EXPECT_FALSE(Xml->IsKeywordAtCaret(*Info));

    // Style sheets: a selector asks the tag help, a property "css2.1".
    Open("site.css", "di|v { color: red; }");
    Css->GetHelpTopic(*Info, topic, helpFile);
    EXPECT_EQ(helpFile, "htm4.01");
    EXPECT_EQ(topic, "div");
    ASSERT_TRUE(Css->FindDeclaration(*Info));
    EXPECT_TRUE(Info->Flags & mlfHasHelp);
    Open("site.css", "div { col|or: red; }");
    Css->GetHelpTopic(*Info, topic, helpFile);
    EXPECT_EQ(helpFile, "css2.1");
    std::string expected;
    // The expected topic is read from the same tables, so the test holds whatever text they
    // contain; the check that it is not empty keeps two empty strings from passing.
    dmHtml().GetCssPropertyHelp("color", -1, expected);
    EXPECT_EQ(topic, expected);
    EXPECT_FALSE(topic.empty());
    ASSERT_TRUE(Css->FindDeclaration(*Info));
    EXPECT_TRUE(Info->Flags & mlfHasHelp);
    // "color" covers 6 to 10 in the sheet, and ContextEnd is one past it.
    EXPECT_EQ(Info->ContextPos, 6);
    EXPECT_EQ(Info->ContextEnd, 11);
    Open("site.css", "@import \"ba|se.css\";\ndiv {}");
    ASSERT_TRUE(Css->FindDeclaration(*Info));
    EXPECT_TRUE(Info->Flags & mlfFileReference);
    EXPECT_EQ(Info->CurLocate->Text, "base.css");
    // The quote is at 8, so the name starts at 9, which is column 10 on the first line.
    EXPECT_EQ(Info->DirectiveStart, 9);
    EXPECT_EQ(Info->DeclCaretCol, 10);
}

TEST_F(MarkupOptsTest, AttributeHintsShowPercent) {
    TempDir tables;
    // The tables are generated into a separate folder, which then takes the place of the built
    // ones. The path is in single quotes for the shell.
    const std::string cmd = "node " ORVIK_SOURCE_DIR "/data/generators/write_fixture_tables.js " ORVIK_SOURCE_DIR
                            "/tests/fixtures/markup_tables/hint_tables.json '" + tables.Path() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "node must be installed";
    UseTables(tables.Path());
    dmHtml().SetDocTypeTables("Hint");
    Open("page.html", "<a wid|th=10>");
    ASSERT_TRUE(Xml->FindDeclaration(*Info));
    // The percent sign has to reach the hint as a single character.
    EXPECT_EQ(Info->HintDescription, "in pixels or % of the page");
}

TEST_F(MarkupOptsTest, OptionsSettings) {
    EXPECT_EQ(Xml->LangKind, 1);
    EXPECT_EQ(Css->LangKind, 4);
    EXPECT_EQ(Xml->Lib, GetLangsLibList()->GetLib<THtmlLib>());
    EXPECT_TRUE(Xml->ResolvesWithoutStatement && Css->ResolvesWithoutStatement);
    std::string xmlChars, cssChars;
    // Going through the byte values in ascending order gives strings in character-code order, so
    // the comparison also proves that no other character is in the sets.
    for (int c = 0; c < 256; ++c) {
        if (Xml->CharSet[size_t(c)]) xmlChars += char(c);
        if (Css->CharSet[size_t(c)]) cssChars += char(c);
    }
    EXPECT_EQ(xmlChars, "<=");
    EXPECT_EQ(cssChars, "#.:{");
    TLangLibClass cls = nullptr;
    EXPECT_TRUE(GetLangsLibList()->FindLibClass("TXmlLib", cls));
    EXPECT_TRUE(GetLangsLibList()->FindLibClass("THtmlLib", cls));

    Open("page.html", "<p>");
    // An empty word is accepted too; for "di" below, the word also becomes the filter text.
    Info->ContextName = "";
    EXPECT_TRUE(Xml->TakeCaretWord(*Info));
    Info->ContextName = "di";
    EXPECT_TRUE(Css->TakeCaretWord(*Info));
    EXPECT_EQ(Info->FilterText, "di");
}

TEST_F(MarkupOptsTest, FillersByFileType) {
    // A configuration XML file counts as HTML-like for help and lookups, but gets the XML filler.
    EXPECT_TRUE(IsHtmlLikeFileType(67));
    EXPECT_EQ(XmlOptsFillerKind(67), TMarkupFillerKind::Xml);
    for (uint8_t t : {3, 4, 5, 6, 7, 8, 11}) EXPECT_EQ(XmlOptsFillerKind(t), TMarkupFillerKind::Html) << int(t);
    EXPECT_EQ(XmlOptsFillerKind(0), TMarkupFillerKind::Xml);

    std::vector<TMarkupFillerKind> asked;
    // The factory only notes the requested kind and returns a plain filler. It holds a reference
    // to the local vector, so it is removed again before the test ends.
    SetMarkupFillerFactory([&](TMarkupFillerKind kind, const TLangsFillFileItemsRec& request) {
        asked.push_back(kind);
        return std::make_unique<TLangsFillFileItems>(request);
    });
    std::unique_ptr<TLangsFillFileItems> filler;
    for (const char* name : {"page.html", "web.config.xml", "site.css"}) {
        Open(name, "");
        // The type is set by hand, so the test does not depend on how the name is classified.
        if (std::string(name) == "web.config.xml") File->SetFileType(67);
        TLangsFillFileItemsRec request;
        request.Items = Store;
        // Emptied before each request, so a filler left from the previous file cannot pass the
        // check.
        filler.reset();
        ASSERT_TRUE((std::string(name) == "site.css" ? static_cast<TCustomLangOpts*>(Css) : Xml)
                        ->CreateFileItemsFiller(request, filler));
        EXPECT_TRUE(filler);
    }
    EXPECT_EQ(asked, (std::vector<TMarkupFillerKind>{TMarkupFillerKind::Html, TMarkupFillerKind::Xml,
                                                     TMarkupFillerKind::Css}));
    // Without a factory: the plain filler.
    SetMarkupFillerFactory(nullptr);
    TLangsFillFileItemsRec request;
    request.Items = Store;
    filler.reset();
    EXPECT_TRUE(Css->CreateFileItemsFiller(request, filler));
    EXPECT_TRUE(filler);
}

TEST_F(MarkupOptsTest, OutlineCategories) {
    TLangsVarInfArray items;
    Xml->AddBuiltinItems(items, -1);
    // The rows read by fixed index below go up to 9: five top categories, "Styles" and its four
    // children.
    ASSERT_GE(items.size(), 11u);
    struct Entry {
        const char* Name;
        int32_t Index;
    };
    const Entry top[] = {{"Links", 0}, {"DOM", 1}, {"Names", 2}, {"ID", 3}, {"Templates", 4}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i].Name, top[i].Name);
        // For these rows StartPos holds a category number, not a text position. EndPos is -100
        // except for the first row, "Links", where it is 0.
        EXPECT_EQ(items[i].StartPos, top[i].Index);
        EXPECT_EQ(items[i].EndPos, i == 0 ? 0 : -100);
    }
    EXPECT_EQ(items[5].Name, "Styles");
    EXPECT_EQ(items[5].StartPos, 4);
    // The index of the first child: "Styles" is row 5 and its children start right after it.
    EXPECT_EQ(Xml->CssCategory, 6);
    const char* css[] = {"Import", "Class selectors", "ID selectors", "Selectors"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[6 + i].Name, css[i]);
        EXPECT_EQ(items[6 + i].StartPos, int32_t(i));
        EXPECT_EQ(items[6 + i].ParentIndex, 5);
        EXPECT_EQ(items[6 + i].EndPos, -100);
    }
    // Finds the first row with the name, or -1. The rows after the fixed ones are looked up this
    // way, so their place is not prescribed.
    auto at = [&](const std::string& name) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Name == name) return int32_t(i);
        return int32_t(-1);
    };
    // Fatal, because -1 converted to size_t would index far outside the array.
    ASSERT_GE(at("JavaScript"), 0);
    ASSERT_GE(at("Visual Basic Script"), 0);
    EXPECT_EQ(items[size_t(at("JavaScript"))].StartPos, 5);
    EXPECT_EQ(items[size_t(at("Visual Basic Script"))].StartPos, 6);
    // As with the styles, the category is the row following its heading.
    EXPECT_EQ(Xml->JsCategory, at("JavaScript") + 1);
    EXPECT_EQ(Xml->VbsCategory, at("Visual Basic Script") + 1);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i].EndPos, -100) << items[i].Name;
}

TEST_F(MarkupOptsTest, ScriptEntriesGoToTheJavaScriptModel) {
    Open("page.html", "<script>var x;</script>");
    const int32_t script = Store->AddItem("x", -1, GetLangsOptsList()->GetOpts(6), ikVar);
    const int32_t markup = Store->AddItem("main", -1, Xml, ikVar);
    // Both items are variables without a parent; the language tells them apart, 6 for the script
    // and 1 for the markup.
    Store->GetItem(script)->LangKind = 6;
    Store->GetItem(markup)->LangKind = 1;
    TCodeCompletionListData entry;
    entry.Kind = 4;
    entry.Index = script;
    THtmlLib* html = GetLangsLibList()->GetLib<THtmlLib>();
    // A script entry is accepted and CurLocate moves to its item; the markup entry below is
    // declined with false.
    ASSERT_TRUE(html->SelectCompletionEntry(*Info, &entry));
    EXPECT_EQ(Info->CurLocate->ItemIndex, script);
    entry.Index = markup;
    EXPECT_FALSE(html->SelectCompletionEntry(*Info, &entry));
}

TEST_F(MarkupOptsTest, HtmlCompletionThroughTheLookupContext) {
    // The library data decides: a front-matter block around the caret gives nothing.
    Open("page.html", "---\ntitle: <|\n---\n<ul><");
    auto* data = dynamic_cast<THtmlLibData*>(Store->GetLibData());
    ASSERT_TRUE(data);
    data->FrontMatterStart = 4;
    // The caret is at 12, between 4 and 19, so the "<" in the title line offers nothing.
    data->FrontMatterEnd = 19;
    TStringListUTF8 list;
    std::string value, extra, styleRef;
    EXPECT_EQ(dmHtml().FillHtmlCompletion(*Info, list, value, extra, styleRef), 0);
    EXPECT_EQ(list.Count(), 0);
    // Moves the caret to the last "<", behind the block.
    Info->CaretPos = int32_t(Store->GetSourceText().size());
    dmHtml().FillHtmlCompletion(*Info, list, value, extra, styleRef);
    EXPECT_EQ(dmHtml().ParentTagName, "body");  // the page has a front-matter block
    // BeginFill clears the block. The caret has not moved, yet the parent changes from "body" to
    // "ul", so the difference comes from the block alone.
    data->BeginFill();
    EXPECT_EQ(data->FrontMatterEnd, 0);
    dmHtml().FillHtmlCompletion(*Info, list, value, extra, styleRef);
    EXPECT_EQ(dmHtml().ParentTagName, "ul");
    EXPECT_GT(list.Count(), 0);
    std::string attr;
    TXmlLibData* xml = data;
    xml->GetAttributeDefault(0, "href", attr);
    EXPECT_TRUE(attr.empty());
}

TEST_F(MarkupOptsTest, BadInputLookups) {
    const std::string big(1 << 20, 'x');
    const std::string longName(10000, 'q');
    // Very long text and names, values and tags that never close, and an empty document.
    const std::string texts[] = {"<p>" + big + "<a href=\"" + big, "<a href=\"unclosed", "<" + longName + " a=1>",
                                 "", "<", "</", "<a b='"};
    for (const std::string& t : texts) {
        // Start, end, 5 past the end, and middle. Found names are not compared; the lookups have
        // to return for any of these carets.
        for (int32_t caret : {0, int32_t(t.size()), int32_t(t.size()) + 5, int32_t(t.size() / 2)}) {
            Open("page.html", t);
            Info->CaretPos = caret;
            Xml->FindDeclaration(*Info);
            std::string topic, helpFile;
            Xml->GetHelpTopic(*Info, topic, helpFile);
            // The same text serves as a style sheet as well, so the CSS lookups also get input
            // that is not CSS.
            Open("site.css", t);
            Info->CaretPos = caret;
            Css->FindDeclaration(*Info);
            Css->GetHelpTopic(*Info, topic, helpFile);
            // A lookup must not alter the document it reads.
            EXPECT_EQ(Store->GetSourceText(), t);
        }
    }
}

}  // namespace
}  // namespace orvik

/*
 * Feeds small HTML, XML, CSS and ASP texts to the parser of their language and checks the outline
 * that comes back. FillDoc saves a text, binds it to a fresh items object and runs the fill;
 * ItemsOfKind then picks out the records of one kind and Named finds one of them by name. A
 * record's parent is either the index of another record or a negative number for a fixed branch of
 * the outline, so the tests check nesting through GetItem and branches by number. Page ids, the
 * active project and the parse hook are shared beyond a single fill, which makes the order of
 * fills and resets matter.
 */
#include "libmodels/outline/markup_fillers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/project_hooks.h"
#include "foundation/lists/thread_lists.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/config_files.h"
#include "libmodels/dom/element_ids.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/markup_libs.h"
#include "libmodels/markup/markup_opts.h"
#include "libmodels/outline/css_outline.h"
#include "libmodels/outline/script_blocks.h"
#include "support/code_model_fixture.h"
#include "support/com_fixture.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// Pages in a fresh folder filled through the markup options, with the markup models registered.
class MarkupFillersTest : public test::CodeModelTest {
protected:
    // The program folder becomes the temporary folder, with the built data linked into it as
    // "data". The link is made first so that the data can already be reached through the new
    // program folder when the models are registered.
    void SetUp() override {
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", Dir.Path() + "/data");
        SetProgramFolder(Dir.Path() + "/");
        RegisterMarkupModels();
    }
    // The base fixture is torn down while the markup models are still registered; they are
    // finalised after it. The active project and the program folder are process-wide settings, so
    // they are reset here, before the folder they point into goes away with the Dir member.
    void TearDown() override {
        test::CodeModelTest::TearDown();
        FinalizeMarkupModels();
        FreeDmHtml();
        SetActiveProject(nullptr);
        SetProgramFolder("");
    }
    // The name may contain folders, as in "css/site.css"; missing ones are created. The stream is
    // a temporary that closes at the end of its statement, so the text is on disk when the method
    // returns.
    void Write(const std::string& name, const std::string& text) {
        const std::string path = Dir.Path() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // Fills a document of that name and text with the options of its language.
    IPtr<ILangsFileItems> FillDoc(const std::string& name, const std::string& text, uint8_t langKind = 1) {
        // The same text goes to disk and into the items, so the file behind the items exists and
        // agrees with the source text being parsed.
        Write(name, text);
        IPtr<ILangsFile> f = NewFile(Dir.Path() + "/" + name, 1);
        IPtr<ILangsFileItems> items = Items(f);
        items->SetSourceText(text);
        TLangsFillFileItemsRec request;
        // The request only carries the items in; the fill writes its results into that same
        // object, which is then returned.
        request.Items = items;
        // langKind selects the parser: 1 serves the HTML, XML and ASP documents here and 4 the
        // style sheets. A failed parse marks the test as failed but still returns the items, so
        // the caller's own checks run too.
        EXPECT_TRUE(GetLangsOptsList()->GetOpts(langKind)->ParseFile(request));
        return items;
    }
    // Returns copies in the order GetItems gives them. ParentIndex in a copy still counts in the
    // full list of the items, not in the returned vector, so a parent has to be looked up with
    // items->GetItem.
    static std::vector<TLangsVarInfRec> ItemsOfKind(const IPtr<ILangsFileItems>& items, uint8_t kind) {
        TLangsVarInfArray all;
        items->GetItems(all);
        std::vector<TLangsVarInfRec> found;
        for (const TLangsVarInfRec& r : all)
            if (r.Kind == kind) found.push_back(r);
        return found;
    }
    // Gives the first record with exactly that name, or null. The pointer leads into the vector
    // passed in, so that vector must stay alive and unchanged while the record is read.
    static const TLangsVarInfRec* Named(const std::vector<TLangsVarInfRec>& v, const std::string& name) {
        for (const TLangsVarInfRec& r : v)
            if (r.Name == name) return &r;
        return nullptr;
    }
    TempDir Dir;
};

// The page puts one tag of each interesting sort in a single document, so one fill covers the tag
// tree, the detail text beside a tag, the ids and the over-long name.
TEST_F(MarkupFillersTest, HtmlTagTreeAndDetails) {
    const std::string page =
        "<html><head><link rel=\"icon\" href=\"fav.ico\"><meta http-equiv=\"refresh\" content=\"5\">"
        "<script src=\"app.js\"></script></head>\n"
        "<body><div id=\"main\" class=\"box\"><a href=\"x.html\">x</a></div><p id=\"12\" class=\" \"></p>"
        "<select><option value=\"v1\">one</option></select>"
        "<" + std::string(120, 'q') + "></body></html>";
    IPtr<ILangsFileItems> items = FillDoc("page.html", page);
    auto tags = ItemsOfKind(items, 20);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags[0].Name, "html");
    // The outermost HTML tag hangs under branch -3. In a plain XML document the root gets -1
    // instead, as XmlTreeAndClosingTags shows.
    EXPECT_EQ(tags[0].ParentIndex, -3);
    // For a tag, TypeName holds a detail taken from an attribute that depends on the tag: href for
    // "link" and "a", http-equiv for "meta", src for "script", value for "option". The "div" has
    // both an id and a class, and the id is the one shown.
    const struct {
        const char* Tag;
        const char* Detail;
    } details[] = {{"link", "fav.ico"}, {"meta", "refresh"}, {"script", "app.js"}, {"div", "main"},
                   {"a", "x.html"},     {"p", ""},           {"option", "v1"}};
    for (const auto& d : details) {
        const TLangsVarInfRec* rec = Named(tags, d.Tag);
        ASSERT_TRUE(rec) << d.Tag;
        EXPECT_EQ(rec->TypeName, d.Detail) << d.Tag;
    }
    // Nesting: the "a" sits in the "div", the "div" in the "body".
    const TLangsVarInfRec* a = Named(tags, "a");
    const TLangsVarInfRec* div = Named(tags, "div");
    ASSERT_TRUE(a && div);
    EXPECT_EQ(items->GetItem(a->ParentIndex)->Name, "div");
    EXPECT_EQ(items->GetItem(div->ParentIndex)->Name, "body");
    // A tag record starts at the tag's name, one character past the "<".
    EXPECT_EQ(div->StartPos, int32_t(page.find("<div") + 1));
    // A name over 100 characters is ignored.
    EXPECT_FALSE(Named(tags, std::string(120, 'q')));
    // Ids are members of "Window", typed by their element.
    auto ids = ItemsOfKind(items, ikId);
    ASSERT_EQ(ids.size(), 2u);  // "main" and "12"
    const TLangsVarInfRec* main = Named(ids, "main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->ParentIndex, -5);
    EXPECT_EQ(main->TypeName, "HTMLDivElement");
    EXPECT_EQ(main->LangKind, 24);
    auto vars = ItemsOfKind(items, ikVar);  // the records are copies: keep them while they are read
    const TLangsVarInfRec* window = Named(vars, "Window");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Members.Sensitive().size(), 2u);
    // The id is also entered in a list outside the items, where it can be found by name alone with
    // the same element type.
    TElementByIdRec rec;
    ASSERT_TRUE(GetElementByIdList()->FindId("main", rec));
    EXPECT_EQ(rec.TypeName, "HTMLDivElement");
}

// Controls with a name are placed under their form, and a form without a name gets a numbered one:
// the first form here becomes "forms(1)", the second keeps "f2". The "img" is in no form, so it
// sits directly in branch -4, beside the forms.
TEST_F(MarkupFillersTest, FormsNamesAndTemplates) {
    const std::string page =
        "<body><form><input name=\"user\"><input id=\"pw\"></form>"
        "<form name=\"f2\"><textarea name=\"note\"></textarea></form>"
        "<img name=\"logo\"><template id=\"row\"><td></td></template></body>";
    IPtr<ILangsFileItems> items = FillDoc("forms.html", page);
    auto names = ItemsOfKind(items, ikName);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0].Name, "forms(1)");  // added before the first control of the unnamed form
    EXPECT_EQ(names[0].ParentIndex, -4);
    const TLangsVarInfRec* user = Named(names, "user");
    ASSERT_TRUE(user);
    EXPECT_EQ(items->GetItem(user->ParentIndex)->Name, "forms(1)");
    EXPECT_EQ(user->TypeName, "HTMLInputElement");
    const TLangsVarInfRec* note = Named(names, "note");
    ASSERT_TRUE(note);
    EXPECT_EQ(items->GetItem(note->ParentIndex)->Name, "f2");
    const TLangsVarInfRec* logo = Named(names, "logo");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->ParentIndex, -4);
    EXPECT_EQ(logo->TypeName, "HTMLImageElement");
    TLangsVarInfArray all;
    items->GetItems(all);
    bool row = false;
    // The name alone does not settle it, since another record may be called "row" as well; the
    // parent -6 picks the template's own entry. Its start is the "<" itself, unlike a tag record,
    // which starts one character later.
    for (const TLangsVarInfRec& r : all)
        if (r.Name == "row" && r.ParentIndex == -6) {
            row = true;
            EXPECT_EQ(r.TypeName, "HTMLTemplateElement");
            EXPECT_EQ(r.StartPos, int32_t(page.find("<template")));
        }
    EXPECT_TRUE(row);
}

// Each FillDoc call creates new items, but the id list is shared. Filling the same file name again
// must therefore take out the ids of the earlier fill, or "old" would still be found.
TEST_F(MarkupFillersTest, ANewFillReplacesThePageIds) {
    FillDoc("ids.html", "<div id=\"old\"></div>");
    TElementByIdRec rec;
    ASSERT_TRUE(GetElementByIdList()->FindId("old", rec));
    FillDoc("ids.html", "<span id=\"new\"></span>");
    EXPECT_FALSE(GetElementByIdList()->FindId("old", rec));
    ASSERT_TRUE(GetElementByIdList()->FindId("new", rec));
    EXPECT_EQ(rec.TypeName, "HTMLSpanElement");
}

TEST_F(MarkupFillersTest, AspGlobalStaysEmpty) {
    TLangsFileProc proc;
    ASSERT_TRUE(GetLangsGlobalProcs()->FindFileProc(AspGlobalFile, proc));
    // The one Locked() result is kept for both the lookup and the read, so the index is used on
    // the list it was found in. The number 2 is stored as the entry's object.
    auto locked = GetGlobalFilesList()->Locked();
    const int at = locked->IndexOf(AspGlobalFile);
    ASSERT_GE(at, 0);
    EXPECT_EQ(locked->GetObject(at), IntToObj(2));
}

TEST_F(MarkupFillersTest, ObjectTypedByItsProgramId) {
    // The fixture has to exist before the fill, because the program id is looked up while the page
    // is parsed. An id that resolves gives the type's own name and a type index of 0 or more; one
    // that does not, "No.Such", falls back to the type of the "object" element.
    test::ComFixture com;
    IPtr<ILangsFileItems> items =
        FillDoc("obj.html", "<object id=\"fso\" progid=\"Scripting.FileSystemObject\"></object>"
                            "<object id=\"other\" progid=\"No.Such\"></object>");
    auto ids = ItemsOfKind(items, ikId);
    const TLangsVarInfRec* fso = Named(ids, "fso");
    ASSERT_TRUE(fso);
    EXPECT_EQ(fso->TypeName, "FileSystemObject");
    EXPECT_GE(fso->TypeIndex(), 0);
    const TLangsVarInfRec* other = Named(ids, "other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->TypeName, "HTMLObjectElement");
}

TEST_F(MarkupFillersTest, ConfigurationFileBoundToItsLibrary) {
    // A configuration file mapped to a library class is filled with that class's data.
    ConfigManager().Register("orvik-fixture.xml", "", 0, LibClassOf<THtmlLib>());
    IPtr<ILangsFileItems> items = FillDoc("orvik-fixture.xml", "<root/>");
    EXPECT_TRUE(dynamic_cast<THtmlLibData*>(items->GetLibData()));
    // The same text under a name that was not registered gets other data, so the binding comes
    // from the file's name and not from its content.
    items = FillDoc("plain.xml", "<root/>");
    EXPECT_FALSE(dynamic_cast<THtmlLibData*>(items->GetLibData()));
}

TEST_F(MarkupFillersTest, XmlTreeAndClosingTags) {
    // "a" and "c" close themselves. If "a" were left open, "b" would become its child instead of a
    // child of "root", which the last check would catch.
    IPtr<ILangsFileItems> items = FillDoc("data.xml", "<root><a x=\"name1\"/><b><c/></b></root>");
    auto tags = ItemsOfKind(items, 20);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].ParentIndex, -1);
    EXPECT_EQ(dynamic_cast<TXmlLibData*>(items->GetLibData()) != nullptr, true);
    EXPECT_EQ(dynamic_cast<THtmlLibData*>(items->GetLibData()), nullptr);
    const TLangsVarInfRec* c = Named(tags, "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(items->GetItem(c->ParentIndex)->Name, "b");
    const TLangsVarInfRec* b = Named(tags, "b");
    EXPECT_EQ(items->GetItem(b->ParentIndex)->Name, "root");
}

TEST_F(MarkupFillersTest, FrontMatterAndEmbeddedStyles) {
    const std::string page = "---\ntitle: x\n---\n<style>.a { color: red }\n#b {}\n</style><p>";
    IPtr<ILangsFileItems> items = FillDoc("post.html", page);
    auto* data = dynamic_cast<THtmlLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    // The range runs from just after the opening dashes to just after the closing ones. Here the
    // second "---" begins at 13, so the range is 3 to 16.
    EXPECT_EQ(data->FrontMatterStart, 3);
    EXPECT_EQ(data->FrontMatterEnd, int32_t(page.find("---", 3) + 3));
    auto classes = ItemsOfKind(items, 50);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].Name, ".a");
    // The rules of a style block carry the style sheet kind 4, although the document itself is
    // filled as kind 1.
    EXPECT_EQ(classes[0].LangKind, 4);
    // The position of the style branches is read from the options rather than fixed here. A branch
    // is stored as a negative number counted from it: with a CssCategory of 7, the class would
    // have parent -10.
    auto* xml = dynamic_cast<TXmlOpts*>(GetLangsOptsList()->GetOpts(1));
    ASSERT_TRUE(xml);
    // Under the page's "Class selectors": the entry after "Import" of the "Styles" category.
    EXPECT_EQ(classes[0].ParentIndex, -(xml->CssCategory + 1 + 2));
    EXPECT_EQ(ItemsOfKind(items, 51).size(), 1u);
}

TEST_F(MarkupFillersTest, CssOutline) {
    struct Case {
        const char* Text;
        const char* Name;
        uint8_t Kind;
    };
    // Kind 50 is a lone class, 51 a lone id and 52 any other selector in this table. A list such
    // as "a:hover, .c" stays one item under its full text, even though it contains a class.
    // Comments and a stray "<!--" are skipped. "x.css" is not on disk during this loop, so an
    // import is listed even when its sheet is missing.
    const Case cases[] = {
        {".a { color: red }", ".a", 50},
        {"#b{}", "#b", 51},
        {"a:hover, .c { x: y }", "a:hover, .c", 52},
        {"/* .no {} */ <!-- div > p {}", "div > p", 52},
        {"@import \"x.css\";\n.z{}", "x.css", ikLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        IPtr<ILangsFileItems> items = FillDoc("site.css", c.Text, 4);
        auto found = ItemsOfKind(items, c.Kind);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0].Name, c.Name);
        EXPECT_EQ(found[0].LangKind, 4);
        const std::string text = c.Text;
        // EndPos is the opening brace and Tag the closing one: for ".a { color: red }" they are 3
        // and 16. Both searches begin at the item's start, so the braces inside the leading
        // comment are not taken by mistake. An import has no braces and is left out.
        if (c.Kind != ikLink) {
            EXPECT_EQ(found[0].EndPos, int32_t(text.find('{', found[0].StartPos)));
            EXPECT_EQ(found[0].Tag, int32_t(text.find('}', found[0].StartPos)));
        }
    }
    // The imported sheet is loaded and its file linked.
    Write("x.css", ".imported {}");
    IPtr<ILangsFileItems> items = FillDoc("site.css", "@import \"x.css\";\n.z{}", 4);
    auto links = ItemsOfKind(items, ikLink);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].ParentIndex, -2);
    // Bad input: an "@import" without quotes and an unterminated comment.
    FillDoc("bad.css", "@import x.css; .a { /* never ends", 4);
}

TEST_F(MarkupFillersTest, ScriptBlocks) {
    TScriptletInfoRecArray blocks;
    EXPECT_FALSE(ScanScriptBlocks("<p>no scripts</p>", blocks));
    const std::string page = "<script language=\"jScript\">\n  <![CDATA[ var a = 1; ]]>  \n</script>"
                             "<script type=\"text/vbscript\" src=\"x.vbs\"></script>"
                             "<SCRIPT src=\"y.js\"> go(); </SCRIPT>";
    ASSERT_TRUE(ScanScriptBlocks(page, blocks));
    ASSERT_EQ(blocks.size(), 3u);
    // The language comes from either attribute and is normalised: "jScript" becomes "JavaScript",
    // and "text/vbscript" loses its "text/".
    EXPECT_EQ(blocks[0].Language, "JavaScript");
    // The CDATA wrapper and the surrounding white space are cut off, yet CodeStart still counts
    // from the start of the page, so a position in the code can be mapped back to the document.
    EXPECT_EQ(blocks[0].Code, "var a = 1;");
    EXPECT_EQ(blocks[0].CodeStart, int32_t(page.find("var")));
    EXPECT_EQ(blocks[0].CodeLength, 10);
    EXPECT_FALSE(blocks[0].External);
    EXPECT_EQ(blocks[1].Language, "vbscript");
    EXPECT_TRUE(blocks[1].External);
    // With no code to point at, the start of the tag stands in for the start of the code.
    EXPECT_EQ(blocks[1].CodeStart, blocks[1].TagStart);
    EXPECT_EQ(blocks[2].Code, "go();");
    EXPECT_FALSE(blocks[2].External);  // code of its own
}

TEST_F(MarkupFillersTest, LinksOfAPage) {
    Write("css/site.css", "@import \"base.css\";\n.a {}");
    Write("css/base.css", ".b {}");
    auto project = std::make_shared<TProjectBase>();
    project->SetRootDir(Dir.Path() + "/proj/");
    Write("proj/lib.js", "var fromProject = 1;");
    // The project must be active before FillDoc, which resolves the links while it parses;
    // "/lib.js" begins with a slash and matches the file in the project's root.
    SetActiveProject(project);
    const std::string page = "<link rel=\"stylesheet\" href=\"css/site.css\"><link rel=\"icon\" href=\"fav.ico\">"
                             "<script src=\"/lib.js\"></script><!-- #INCLUDE FILE=\"inc.asp\" -->";
    Write("inc.asp", "<% x %>");
    IPtr<ILangsFileItems> items = FillDoc("site/page.html", page);
    auto links = ItemsOfKind(items, ikLink);
    std::vector<std::string> names;
    for (const auto& l : links) names.push_back(l.Name);
    EXPECT_NE(std::find(names.begin(), names.end(), "site.css"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "lib.js"), names.end());
    // An icon is not a linked source file, so it gets no link record, though its tag still shows
    // the href as detail.
    EXPECT_EQ(std::find(names.begin(), names.end(), "fav.ico"), names.end());
    // Both bits of the mask must be set on each link; other flags may be present as well.
    for (const auto& l : links) EXPECT_EQ(l.Flags & 0x14000000u, 0x14000000u) << l.Name;
}

TEST_F(MarkupFillersTest, BlocksRunUpToTheirClosingTag) {
    const std::string pages[] = {
        "<p>a</p><script>var n = 1; document.</script><style>p { color: red; }</style><p>b</p>",
        "<p>a</p>\n<script>\nvar n = 1;\ndocument.\n</script>\n<style>\np { color: red; }\n</style>\n<p>b</p>\n",
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        IPtr<ILangsFileItems> items = FillDoc("blocks.html", page);
        // The offsets step over "<script>" (8 characters) and "<style>" (7). In the first page the
        // script runs from 16 to 36: position 36, the "<" of the closing tag, still counts as
        // script, while 38 is already the page. That keeps the language right for a caret directly
        // behind the unfinished "document.".
        const int32_t scriptStart = int32_t(page.find("<script>") + 8), scriptEnd = int32_t(page.find("</script>"));
        const int32_t styleStart = int32_t(page.find("<style>") + 7), styleEnd = int32_t(page.find("</style>"));
        EXPECT_EQ(items->GetLanguageKindAt(scriptStart), 6);
        EXPECT_EQ(items->GetLanguageKindAt(scriptEnd), 6) << "right before the closing tag";
        EXPECT_EQ(items->GetLanguageKindAt(scriptEnd + 2), 1);
        EXPECT_EQ(items->GetLanguageKindAt(styleStart), 4);
        EXPECT_EQ(items->GetLanguageKindAt(styleEnd), 4) << "right before the closing tag";
        EXPECT_EQ(items->GetLanguageKindAt(styleEnd + 2), 1);
        EXPECT_EQ(items->GetLanguageKindAt(int32_t(page.find("<p>b"))), 1);
    }
}

// Code between "<%" and "%>" is kind 5 unless the page's LANGUAGE directive says otherwise; with
// "JScript" it becomes 6, the kind script blocks have in BlocksRunUpToTheirClosingTag.
TEST_F(MarkupFillersTest, ServerBlocks) {
    IPtr<ILangsFileItems> items = FillDoc("page.asp", "<p><% Response.Write 1 %></p>");
    const THLRangeRec* range = nullptr;
    const std::string text = items->GetSourceText();
    ASSERT_TRUE(items->FindLangRange(int32_t(text.find("Response")), range));
    EXPECT_EQ(range->LangKind, 5);
    items = FillDoc("page2.asp", "<%@ LANGUAGE=\"JScript\" %><p><% var x = 1; %></p>");
    const std::string text2 = items->GetSourceText();
    ASSERT_TRUE(items->FindLangRange(int32_t(text2.find("var")), range));
    EXPECT_EQ(range->LangKind, 6);
}

TEST_F(MarkupFillersTest, BadInput) {
    std::string nested;
    for (int i = 0; i < 10000; ++i) nested += "<div>";
    // Wrongly ordered and unmatched closing tags, 10000 open levels, a script of 1048576
    // characters, an unclosed comment and links to a folder and to a missing file. For these the
    // only demand is that the fill ends and reports success.
    const std::string texts[] = {
        "<div><p></div></span></p>", nested, "<script>" + std::string(1 << 20, 'x') + "</script>",
        "<!-- never ends <p>", "<link rel=\"stylesheet\" href=\".\"><link rel=\"stylesheet\" href=\"nothing.css\">"};
    int n = 0;
    for (const std::string& t : texts) FillDoc("bad" + std::to_string(n++) + ".html", t);
    IPtr<ILangsFileItems> items = FillDoc("deep.html", nested);
    // Each of the 10000 unclosed tags has its own record, so nesting must not be cut off at some
    // depth.
    EXPECT_EQ(ItemsOfKind(items, 20).size(), 10000u);
    // A sheet that cannot be read and a link that leads nowhere.
    Write("locked.css", ".a {}");
    std::filesystem::permissions(Dir.Path() + "/locked.css", std::filesystem::perms::none);
    std::filesystem::create_symlink(Dir.Path() + "/gone.css", Dir.Path() + "/dangling.css");
    items = FillDoc("links.html", "<link rel=\"stylesheet\" href=\"locked.css\"><link rel=\"stylesheet\" "
                                  "href=\"dangling.css\"><p id=\"after\">");
    EXPECT_TRUE(Named(ItemsOfKind(items, 16), "after")) << "the page is read to its end";
}

TEST_F(MarkupFillersTest, AStoppedParseAddsNothingMore) {
    // The hook is global and refuses every file, so it is cleared straight after the fill;
    // otherwise the second fill below would come out empty too. FillDoc still expects ParseFile to
    // return true: being stopped is not a failure, it only leaves the items without records.
    ParseAllowedHook = [](const IPtr<ILangsFile>&) { return false; };
    IPtr<ILangsFileItems> items = FillDoc("stopped.html", "<div id=\"a\"><p>text</p></div>");
    ParseAllowedHook = nullptr;
    EXPECT_TRUE(ItemsOfKind(items, 20).empty());
    EXPECT_TRUE(ItemsOfKind(items, 16).empty());
    items = FillDoc("going.html", "<div id=\"a\"><p>text</p></div>");
    EXPECT_EQ(ItemsOfKind(items, 20).size(), 2u);
}

// Needs no fixture, since the type name is worked out from the tag alone. Case is ignored, several
// tags can share a type ("h3" gives the heading type), and a prefixed tag such as "svg:rect" gets
// the general "HTMLElement".
TEST(ElementIds, TypeNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"td", "HTMLTdElement"},  {"h3", "HTMLHeadingElement"}, {"del", "HTMLModElement"},
        {"DIV", "HTMLDivElement"}, {"svg:rect", "HTMLElement"}, {"a", "HTMLAnchorElement"},
        {"", ""}};
    for (const auto& [tag, type] : cases) {
        // A new string for each case, so a result left over from the case before cannot pass for
        // this one.
        std::string t;
        GetHtmlElementTypeName(tag, t);
        EXPECT_EQ(t, type) << tag;
    }
}

}  // namespace
}  // namespace orvik

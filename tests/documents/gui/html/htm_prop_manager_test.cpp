// The tag inspector's manager for HTML documents: the tree it builds for the tag at the caret or
// the selected element, what edits write into the source or the page, and the context key of the
// style chooser that leaves no trace in the page.
#include "documents/gui/html/htm_prop_manager.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "documents/design/design_editing.h"
#include "documents/gui/css/choose_style_dialog.h"
#include "documents/gui/css/css_design_frame.h"
#include "widgets/controls/history_combo.h"

#include <QTimer>
#include "documents/gui/design/design_view.h"
#include "documents/gui/html/htm_child_frame.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "documents/support/design_page.h"
#include "documents/support/text_frame_fixture.h"
#include "libmodels/markup/dm_html.h"
#include "foundation/settings/app_folders.h"
#include "platform/dbf/dbf_table.h"
#include "support/dbf_writer.h"
#include "widgets/trees/string_tree.h"

#include <filesystem>

using namespace orvik;
using namespace orvik::test;

namespace {

// Small reference tables: a few tags, their attributes in the three groups, one switch each.
void WriteFixtureTables(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(ORVIK_BINARY_DIR "/data")) {
        const std::string name = e.path().filename().string();
        if (name.find("Htm5.") != std::string::npos) continue;
        fs::create_symlink(e.path(), folder + "/" + name);
    }
    TDbfWriter tags({{"Id", 'N', 11}, {"Name", 'C', 20}, {"CoreParam", 'L', 1}, {"InterParam", 'L', 1},
                     {"CommEvent", 'L', 1}, {"Closed", 'N', 11}, {"HelpFile", 'C', 30}});
    tags.Add({"0", "!--", "F", "F", "F", "0", ""});
    tags.Add({"1", "div", "T", "F", "T", "1", "div"});
    tags.Add({"2", "input", "T", "F", "T", "0", "input"});
    tags.Add({"3", "p", "T", "F", "T", "1", "p"});
    tags.Add({"4", "img", "T", "F", "T", "0", "img"});
    tags.Write(folder + "/TagsHtm5.dbf");
    TDbfWriter params({{"IdTag", 'N', 11}, {"Name", 'C', 20}, {"ValueID", 'N', 11}, {"Required", 'L', 1},
                       {"Hint", 'C', 250}, {"Group", 'N', 11}, {"Id", 'N', 11}, {"IsDOM", 'L', 1}});
    params.Add({"1", "align", "1", "F", "Alignment", "0", "1", "F"});
    params.Add({"1", "nowrap", "", "F", "No wrapping", "0", "2", "F"});
    params.Add({"2", "checked", "0", "F", "Checked", "0", "3", "F"});
    params.Add({"2", "type", "0", "F", "Type", "0", "4", "F"});
    params.Add({"4", "src", "0", "F", "Source", "0", "5", "F"});
    params.Add({"10000", "id", "0", "F", "Id", "1", "10", "F"});
    params.Add({"10000", "class", "0", "F", "Class", "1", "11", "F"});
    params.Add({"10000", "style", "0", "F", "Style", "1", "12", "F"});
    params.Add({"10000", "title", "0", "F", "Title", "1", "13", "F"});
    params.Add({"10000", "lang", "0", "F", "Language", "1", "14", "F"});
    params.Add({"10002", "onclick", "0", "F", "Click", "2", "20", "F"});
    params.Write(folder + "/ParamsHtm5.dbf");
    TDbfWriter values({{"Id", 'N', 11}, {"Name", 'C', 20}, {"Values", 'C', 100}});
    values.Add({"1", "align", "left\r\nright"});
    values.Write(folder + "/ValuesHtm5.dbf");
}

class HtmPropManagerTest : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        WriteFixtureTables(User.Tmp.Path() + "/program/data");
        SetProgramFolder(User.Tmp.Path() + "/program/");
        FreeDmHtml();
        dmHtml().SetDocType(dtHtml5);
    }
    void TearDown() override {
        Tree.SetManager(nullptr);
        TextFrameTest::TearDown();
        FreeDmHtml();
        SetProgramFolder("");
    }
    TfmeHtmChild* OpenHtml(const std::string& name, const std::string& bytes) {
        auto* f = Form->OpenAs<TfmeHtmChild>(Write(name, bytes));
        EXPECT_NE(f, nullptr);
        return f;
    }
    std::shared_ptr<THtmTVPropManager> Attach(TfmeHtmChild* f) {
        auto m = std::make_shared<THtmTVPropManager>(f, f->Editor(), &Tree);
        m->BrowserFocused = [] { return true; };
        Tree.SetManager(m);
        return m;
    }
    static bool ToDesign(TfmeHtmChild* f) {
        f->Pages()->setCurrentIndex(0);
        for (int i = 0; i < 3000 && (!f->InDesignView() || !f->DesignLoaded() || f->Browser()->Busy()); ++i) Pump(10);
        return f->DesignLoaded() && !f->Browser()->Busy();
    }
    // The caret at the first occurrence of Marker (plus Shift) and the tree updated.
    void CaretAt(TfmeHtmChild* f, const std::string& marker, int shift = 1) {
        const size_t at = f->Editor()->GetText().find(marker);
        ASSERT_NE(at, std::string::npos) << marker;
        f->Editor()->SetCaretPos(int(at) + shift);
        Tree.Manager->Update();
    }
    TPropTreeNode* Node(const std::string& name) {
        TPropTreeNode* found = nullptr;
        Tree.tv1->ForEach([&](TPropTreeNode* n) {
            if (!found && n->Data.PropId > 0 && n->Data.Name == name) found = n;
        });
        return found;
    }
    int NodeCount() {
        int n = 0;
        Tree.tv1->ForEach([&](TPropTreeNode*) { ++n; });
        return n;
    }
    static std::string Js(TfmeHtmChild* f, const std::string& code) { return RunJs(f->DesignView(), code); }
    static void SelectContents(TfmeHtmChild* f, const std::string& id) {
        Js(f, "const r = document.createRange(); r.selectNodeContents(document.getElementById('" + id +
                  "')); getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    }
    static void SelectWhole(TfmeHtmChild* f, const std::string& id) {
        Js(f, "const r = document.createRange(); r.selectNode(document.getElementById('" + id +
                  "')); getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    }

    TTVPropFrame Tree;
};

const char* kSource =
    "<html><body>\n<div id=\"a\" class=\"k\">x</div>\n<div id=\"b\">y</div>\n<foo bar=\"1\">z</foo>\n"
    "<img src=\"a.png\" />\n</body></html>";

TEST_F(HtmPropManagerTest, SourceViewTreeFollowsTheTagAtTheCaret) {
    TfmeHtmChild* f = OpenHtml("page.html", kSource);
    Attach(f);
    CaretAt(f, "<div id=\"a\"", 3);
    auto* m = static_cast<THtmTVPropManager*>(Tree.Manager.get());
    EXPECT_EQ(m->TagName, "DIV");
    EXPECT_EQ(Tree.cmb1->currentText().toStdString(), "DIV");
    // Attributes under their categories.
    std::vector<std::string> top;
    for (auto& n : Tree.tv1->Root()->Children) top.push_back(n->Data.Name);
    EXPECT_EQ(top, (std::vector<std::string>{"Basic", "Common", "Events"}));
    TPropTreeNode* id = Node("id");
    ASSERT_TRUE(id);
    EXPECT_NE(id->Parent, Tree.tv1->Root());
    EXPECT_EQ(id->Data.Value, "a");
    EXPECT_EQ(Node("class")->Data.Value, "k");

    // Within the same tag and onto another tag of the name: the same nodes, the values read again.
    CaretAt(f, "class=\"k\"", 2);
    EXPECT_EQ(Node("id"), id);
    CaretAt(f, "<div id=\"b\"", 2);
    EXPECT_EQ(Node("id"), id);
    EXPECT_EQ(id->Data.Value, "b");
    EXPECT_EQ(Node("class")->Data.Value, "");

    // A closing tag: nothing; an unknown tag: its name only.
    CaretAt(f, "</div>", 3);
    EXPECT_EQ(NodeCount(), 0);
    CaretAt(f, "<foo", 2);
    EXPECT_EQ(Tree.cmb1->currentText().toStdString(), "FOO");
    EXPECT_EQ(NodeCount(), 0);

    // A new attribute goes before the "/" of "/>".
    CaretAt(f, "<img", 2);
    EXPECT_EQ(m->GetNewPropPos(), int64_t(f->Editor()->GetText().find("/>")));
    Form->Close(f);
}

// The tree reads the editor's buffer in place: edits inside the tag and before it, which leave the
// buffer's gap there, are seen at once, with the values' offsets where the text has them.
TEST_F(HtmPropManagerTest, TheTreeReadsTheTextAsEditedWhereverTheEditWas) {
    TfmeHtmChild* f = OpenHtml("page.html", kSource);
    Attach(f);
    TSourceEditor& ed = *f->Editor();
    CaretAt(f, "<div id=\"b\"", 2);
    TPropTreeNode* id = Node("id");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->Data.Value, "b");
    const int64_t idStart = id->Data.ValueStart;
    ASSERT_GE(idStart, 0);

    // Typed inside the tag (the gap stays after the new attribute).
    const size_t inTag = ed.GetText().find(" id=\"b\"");
    ed.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, (unsigned long)inTag, " class=\"c\"");
    ed.SetCaretPos(int(inTag) - 2);
    Tree.Manager->Update();
    ASSERT_TRUE(Node("id") && Node("class"));
    EXPECT_EQ(Node("class")->Data.Value, "c");
    EXPECT_EQ(Node("id")->Data.Value, "b");
    EXPECT_EQ(Node("id")->Data.ValueStart, idStart + 10);

    // Typed at the start of the text: the same values, their offsets moved on.
    ed.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "<!-- x -->");
    ed.SetCaretPos(int(ed.GetText().find("<div class=\"c\"")) + 2);
    Tree.Manager->Update();
    ASSERT_TRUE(Node("id") && Node("class"));
    EXPECT_EQ(Node("id")->Data.Value, "b");
    EXPECT_EQ(Node("class")->Data.Value, "c");
    EXPECT_EQ(Node("id")->Data.ValueStart, idStart + 20);
    Form->Close(f);
}

// The inspector is repainted only when what it shows changes: after each key the tree is filled
// again for the caret, and an empty tree or the same values leave the window as it is.
TEST_F(HtmPropManagerTest, TheInspectorRepaintsOnlyWhatItShowsChanged) {
    TfmeHtmChild* f = OpenHtml("page.html", kSource);
    Attach(f);
    Tree.resize(300, 400);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++Count;
            return false;
        }
    } paints;
    Tree.tv1->viewport()->installEventFilter(&paints);
    int resets = 0;
    QObject::connect(Tree.tv1->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    const struct {
        const char* marker;
        int shift;
        bool repainted;
        int nodes;  // -1: some
    } steps[] = {
        {"<div id=\"a\"", 3, true, -1},  // a tag: its attributes
        {"class=\"k\"", 2, false, -1},   // the same tag, the same values
        {"x</div>", 1, true, 0},          // no tag: emptied
        {"y</div>", 1, false, 0},         // still none
        {"</div>", 3, false, 0},          // a closing tag shows nothing either
        {"<div id=\"b\"", 2, true, -1},  // another tag
        {"<div id=\"a\"", 2, true, -1},  // the same name, other values
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.marker);
        QTest::qWait(20);
        paints.Count = 0;
        resets = 0;
        CaretAt(f, step.marker, step.shift);
        QTest::qWait(20);
        EXPECT_EQ(paints.Count > 0, step.repainted);
        if (!step.repainted) EXPECT_EQ(resets, 0);
        if (step.nodes >= 0) EXPECT_EQ(NodeCount(), step.nodes);
        else EXPECT_GT(NodeCount(), 0);
    }
    EXPECT_EQ(Node("id")->Data.Value, "a");
    Tree.tv1->viewport()->removeEventFilter(&paints);
    Form->Close(f);
}

TEST_F(HtmPropManagerTest, ScriptFilesListAttributesAtTheTopLevel) {
    TfmeHtmChild* f = OpenHtml("job.wsf", "<job id=\"j\"><div id=\"a\">x</div></job>");
    Attach(f);
    CaretAt(f, "<div", 2);
    ASSERT_GT(NodeCount(), 0);
    for (auto& n : Tree.tv1->Root()->Children) EXPECT_GT(n->Data.PropId, 0) << n->Data.Name;
    Form->Close(f);
}

TEST_F(HtmPropManagerTest, SourceViewEditsWriteTheStartTag) {
    TfmeHtmChild* f = OpenHtml("page.html", kSource);
    Attach(f);
    // A boolean attribute of the div (no value list in the table).
    CaretAt(f, "<div id=\"a\"", 3);
    std::string flag;
    Tree.tv1->ForEach([&](TPropTreeNode* n) {
        if (flag.empty() && n->Data.PropId > 0 && n->Data.IsBoolean) flag = n->Data.Name;
    });
    ASSERT_EQ(flag, "nowrap");

    struct Case {
        const char* attribute;
        const char* value;
        const char* tagAfter;
    };
    const std::string f1 = " " + flag;
    const Case cases[] = {
        {"title", "hello", "<div id=\"a\" class=\"k\" title=\"hello\">"},
        {"class", "", "<div id=\"a\">"},
        {"id", "z", "<div id=\"z\" class=\"k\">"},
    };
    const std::string original = f->Editor()->GetText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        f->Editor()->SetText(original);
        CaretAt(f, "<div id=\"a\"", 3);
        TPropTreeNode* node = Node(c.attribute);
        ASSERT_TRUE(node);
        Tree.tv1NewText(node, 1, c.value);
        const std::string text = f->Editor()->GetText();
        EXPECT_NE(text.find(c.tagAfter), std::string::npos) << text;
    }
    // A switch: "TrUe" adds its name, any other text removes it.
    f->Editor()->SetText(original);
    CaretAt(f, "<div id=\"a\"", 3);
    Tree.tv1NewText(Node(flag), 1, "TrUe");
    EXPECT_NE(f->Editor()->GetText().find("<div id=\"a\" class=\"k\" " + flag + ">"), std::string::npos)
        << f->Editor()->GetText();
    CaretAt(f, "<div id=\"a\"", 3);
    Tree.tv1NewText(Node(flag), 1, "yes");
    EXPECT_NE(f->Editor()->GetText().find("<div id=\"a\" class=\"k\">"), std::string::npos) << f->Editor()->GetText();
    Form->Close(f);
}

const char* kPage =
    "<html><body>\n<p id=\"p\" class=\"k\">para text</p>\n<input id=\"cb\" type=\"checkbox\">\n"
    "<div contenteditable=\"false\"><p id=\"ro\">locked</p></div>\n"
    "<div id=\"d\" style=\"color: red\">styled</div>\n<div id=\"n\">plain</div>\n</body></html>";

TEST_F(HtmPropManagerTest, DesignViewEditsWriteThePage) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    auto m = Attach(f);
    EXPECT_TRUE(Tree.DesignFlag);

    // "checked": any text checks the box, cleared unchecks it; the rebuilt source follows.
    SelectWhole(f, "cb");
    m->Update();
    ASSERT_EQ(m->TagName, "INPUT");
    ASSERT_TRUE(Node("checked"));
    Tree.tv1NewText(Node("checked"), 1, "on");
    EXPECT_EQ(Js(f, "return document.getElementById('cb').checked;"), "true");
    std::string source;
    f->BuildSourceFromDesign(false, source);
    EXPECT_NE(source.find("type=\"checkbox\" checked"), std::string::npos) << source;
    Tree.tv1NewText(Node("checked"), 1, "");
    EXPECT_EQ(Js(f, "return document.getElementById('cb').checked;"), "false");
    f->BuildSourceFromDesign(false, source);
    EXPECT_EQ(source.find("checked"), std::string::npos) << source;

    // "class" cleared removes the attribute; "style" sets the style text; one Undo takes a value back.
    SelectContents(f, "p");
    m->Update();
    ASSERT_EQ(m->TagName, "P");
    Tree.tv1NewText(Node("class"), 1, "");
    EXPECT_EQ(Js(f, "return document.getElementById('p').hasAttribute('class');"), "false");
    Tree.tv1NewText(Node("style"), 1, "color: blue");
    EXPECT_EQ(JsonUnquote(Js(f, "return document.getElementById('p').style.color;")), "blue");
    WBExecCommand(f->Browser(), u"Undo");
    EXPECT_EQ(Js(f, "return document.getElementById('p').hasAttribute('style');"), "false");
    EXPECT_EQ(Js(f, "return document.getElementById('p').hasAttribute('class');"), "false");
    WBExecCommand(f->Browser(), u"Undo");
    EXPECT_EQ(JsonUnquote(Js(f, "return document.getElementById('p').className;")), "k");

    // A value of kind 13 keeps its first word.
    TPropTreeNode* title = Node("title");
    ASSERT_TRUE(title);
    title->Data.ValueKind = 13;
    Tree.tv1NewText(title, 1, "first second");
    EXPECT_EQ(JsonUnquote(Js(f, "return document.getElementById('p').title;")), "first");

    // The tree taking the focus empties the page's selection: the value still goes to the element.
    Tree.tv1Enter();
    Js(f, "getSelection().removeAllRanges(); return 0;");
    Tree.tv1NewText(Node("lang"), 1, "en");
    EXPECT_EQ(JsonUnquote(Js(f, "return document.getElementById('p').lang;")), "en");
    EXPECT_EQ(Js(f, "return document.body.hasAttribute('lang');"), "false");

    // Under a content-editable "false" ancestor nothing is written.
    SelectContents(f, "ro");
    m->Update();
    ASSERT_EQ(m->TagName, "P");
    Tree.tv1NewText(Node("title"), 1, "no");
    EXPECT_EQ(Js(f, "return document.getElementById('ro').hasAttribute('title');"), "false");
    Form->Close(f);
}

TEST_F(HtmPropManagerTest, ContextExtraLeavesNoTraceInThePage) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    auto m = Attach(f);
    for (int i = 0; i < 100 && f->CanUndo(); ++i) Pump(10);
    const int64_t changes = WBChangeCount(f->Browser());
    const std::string marker = HtmContextMarkerName;
    auto noTrace = [&] {
        EXPECT_EQ(Js(f, "return document.querySelectorAll('[" + marker + "]').length;"), "0");
        EXPECT_EQ(WBChangeCount(f->Browser()), changes);
        EXPECT_FALSE(WBCanUndo(f->Browser()));
        Pump(50);
        EXPECT_FALSE(f->GetModified());
    };

    // With a style and an id: the style value's place (quotes included) and the id.
    SelectContents(f, "d");
    m->Update();
    std::string extra;
    m->GetContextExtra(extra, 9);
    noTrace();
    std::string source;
    f->BuildSourceFromDesign(false, source);
    const size_t sels = source.find("\"color: red\"");
    ASSERT_NE(sels, std::string::npos);
    EXPECT_EQ(extra, ",sels=" + std::to_string(sels) + ",sele=" + std::to_string(sels + 12) + ",id=d");
    // Other kinds and the source view answer nothing.
    m->GetContextExtra(extra, 7);
    EXPECT_EQ(extra, "");

    // Without a style: where " style=" goes, just after the start tag's last attribute.
    SelectContents(f, "n");
    m->Update();
    m->GetContextExtra(extra, 9);
    noTrace();
    const size_t at = source.find("<div id=\"n\"") + 11;
    EXPECT_EQ(extra, ",selsNewProp=" + std::to_string(at) + ",id=n");

    // A failing build still takes the marker away.
    m->BuildSource = [](std::string&) { throw EDesignError("no source"); };
    EXPECT_THROW(m->GetContextExtra(extra, 9), EDesignError);
    noTrace();
    Form->Close(f);
}

// The keys the inspector makes, in either view, give the chooser's preview one style attribute.
TEST_F(HtmPropManagerTest, InspectorKeysGiveThePreviewOneStyleAttribute) {
    const std::string bytes =
        "<html><body>\n<div id=\"d\" style=\"color: green\">x</div>\n<div id=\"n\">y</div>\n</body></html>\n";
    TfmeHtmChild* f = OpenHtml("page.html", bytes);
    auto m = Attach(f);
    const std::string path = f->GetFileName();
    auto preview = [&](const std::string& key) {
        std::string previewed, subject = "div";
        SetChooseStyleShownHook([&](TfrmChooseStyle& d) {
            QTimer::singleShot(0, &d, [&] {
                d.Designer->cmbWBfiles->setCurrentIndex(1);
                d.Designer->SetPreviewFile(path);
                previewed = Read(path);
                d.reject();
            });
        });
        ChooseStyle(subject, "color: red", key, false);
        SetChooseStyleShownHook(nullptr);
        EXPECT_EQ(Read(path), bytes) << "the file holds its bytes again";
        return previewed;
    };
    // The start tag of the element with the id and how many style attributes it has.
    auto tagOf = [](const std::string& text, const std::string& id, int& styles) {
        const size_t at = text.rfind('<', text.find("id=\"" + id + "\""));
        const std::string tag = text.substr(at, text.find('>', at) - at + 1);
        styles = 0;
        for (size_t p = tag.find("style="); p != std::string::npos; p = tag.find("style=", p + 1)) ++styles;
        return tag;
    };
    int styles = 0;
    // Source view: the focused "style" row's key.
    CaretAt(f, "<div id=\"d\"", 3);
    Tree.tv1->SetFocusedNode(Node("style"), 1);
    std::string text = preview(Tree.ContextKey(9));
    EXPECT_EQ(tagOf(text, "d", styles), "<div id=\"d\" style=\"color: red\">") << text;
    EXPECT_EQ(styles, 1);
    CaretAt(f, "<div id=\"n\"", 3);
    Tree.tv1->SetFocusedNode(Node("style"), 1);
    text = preview(Tree.ContextKey(9));
    EXPECT_NE(tagOf(text, "n", styles).find(" style=\"color: red\""), std::string::npos) << text;
    EXPECT_EQ(styles, 1);

    // Design view: the key's positions count in the source the page produces.
    ASSERT_TRUE(ToDesign(f));
    Tree.DesignFlag = true;
    for (const char* id : {"d", "n"}) {
        SCOPED_TRACE(id);
        SelectContents(f, id);
        m->Update();
        std::string extra;
        m->GetContextExtra(extra, 9);
        ASSERT_FALSE(extra.empty());
        text = preview("file=" + path + extra);
        EXPECT_NE(tagOf(text, id, styles).find("style=\"color: red\""), std::string::npos) << text;
        EXPECT_EQ(styles, 1);
    }
    Form->Close(f);
}

}  // namespace

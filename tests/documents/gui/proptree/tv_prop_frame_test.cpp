// The property tree frame with the style-sheet manager, over the generated CSS table: what an edit
// writes into the rule, how a refresh reads the rule back, and the context key of the choosers.
#include "documents/gui/proptree/tv_prop_frame.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QValidator>
#include <QFont>
#include <QTreeView>

#include <filesystem>

#include "documents/gui/css/css_prop_manager.h"
#include "documents/gui/proptree/tv_prop.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/markup/dm_html.h"
#include "platform/dbf/dbf_table.h"
#include "support/test_util.h"
#include "widgets/trees/string_tree.h"
#include "widgets/trees/two_combo_editor.h"

namespace orvik {
namespace {

class PropTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", Dir.Path() + "/data");
        SetProgramFolder(Dir.Path() + "/");
        FreeDmHtml();
        dmHtml().SetCssLevel(2);
        Frame.resize(400, 600);
        Manager = std::make_shared<TCssTVPropManager>(&Frame, &Editor);
        Frame.SetManager(Manager);
        Frame.OnStatusHint = [this](const std::string& s) { Status = s; };
        Manager->Fill(true);
        ASSERT_TRUE(dmHtml().cdsProp().Active()) << dmHtml().cdsProp().LastError();
        ASSERT_FALSE(Frame.tv1->Root()->Children.empty());
    }
    void TearDown() override {
        Frame.SetManager(nullptr);
        FreeDmHtml();
        SetProgramFolder("");
    }
    // Loads Text with the caret at "|" and refreshes the tree.
    void Load(const std::string& marked) {
        std::string text = marked;
        const size_t caret = text.find('|');
        text.erase(caret, 1);
        Editor.SetText(text);
        Editor.SetCaretPos(int(caret));
        Frame.Refresh();
    }
    TPropTreeNode* Node(const std::string& name, TPropTreeNode* under = nullptr) {
        TPropTreeNode* found = nullptr;
        Frame.tv1->ForEach([&](TPropTreeNode* n) {
            if (!found && n->Data.Name == name && (!under || n->Parent == under)) found = n;
        });
        return found;
    }
    TempDir Dir;
    TSourceEditor Editor;
    TTVPropFrame Frame;
    std::shared_ptr<TCssTVPropManager> Manager;
    std::string Status;
};

TEST_F(PropTreeTest, EditsAreWrittenIntoTheRule) {
    struct Case {
        const char* text;  // "|" is the caret
        const char* property;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        // Cleared: the declaration and the blank before it go.
        {"p { color: red; margin: 0 |}", "margin", "", "p { color: red; }"},
        {"p {\n  color: red;\n  margin: 0;|\n}", "color", "", "p {\n  margin: 0;\n}"},
        // Changed in place.
        {"p { color: red;| }", "color", "blue", "p { color: blue; }"},
        // Added after a last declaration without ";".
        {"p { color: red |}", "margin", "0", "p { color: red; \n  margin: 0; }"},
        // Added after ";" on a rule whose caret line is the closing brace only.
        {"p {\n  color: red;\n|}", "margin", "0", "p {\n  color: red;\n  margin: 0;\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Load(c.text);
        TPropTreeNode* node = Node(c.property);
        ASSERT_TRUE(node);
        Frame.tv1NewText(node, 1, c.value);
        EXPECT_EQ(Editor.GetText(), c.expected);
    }
}

TEST_F(PropTreeTest, BooleanPropertiesAddOnlyTheirName) {
    Load("p { color: red |}");
    TPropTreeNode* node = Node("color");
    ASSERT_TRUE(node);
    node->Data.IsBoolean = true;
    node->Data.DeclStart = node->Data.ValueStart = node->Data.DeclEnd = -1;
    Frame.tv1NewText(node, 1, "False");
    EXPECT_EQ(Editor.GetText(), "p { color: red }") << "False while absent changes nothing";
    Frame.tv1NewText(node, 1, "True");
    EXPECT_NE(Editor.GetText().find(" color"), std::string::npos);
}

TEST_F(PropTreeTest, ASubPropertyRewritesItsShorthand) {
    Load("p { border: thin dotted #f00 bogus;| }");
    TPropTreeNode* border = Node("border");
    ASSERT_TRUE(border);
    std::string children;
    for (auto& c : border->Children) children += c->Data.Name + "=" + c->Data.Value + ";";
    // Each word goes to the first child that takes it; one no child takes ends on the last.
    EXPECT_EQ(children, "border-color=#f00;border-style=dotted;border-width=thin bogus;");
    TPropTreeNode* width = Node("border-width", border);
    ASSERT_TRUE(width);
    Frame.tv1NewText(width, 1, "thick");
    EXPECT_EQ(Editor.GetText(), "p { border: #f00 dotted thick; }");
}

TEST_F(PropTreeTest, ComposeWritesTheSlashChild) {
    TPropTreeNode parent;
    parent.Data.PropId = 187;
    for (auto [id, value] : {std::pair{1, "12px"}, std::pair{21, "1.5"}, std::pair{3, ""}, std::pair{4, "serif"}}) {
        auto c = std::make_unique<TPropTreeNode>();
        c->Data.PropId = id;
        c->Data.Value = value;
        c->Parent = &parent;
        parent.Children.push_back(std::move(c));
    }
    EXPECT_EQ(Frame.ComposeValue(&parent), "12px /1.5 serif");
}

TEST_F(PropTreeTest, RefreshAndDisplay) {
    Load("p { COLOR: red; line-height: 2 }|");
    // The caret after the rule finds no rule: nothing is read.
    EXPECT_EQ(Node("color")->Data.Value, "");
    Load("p { COLOR: red;| line-height: 2 }");
    TPropTreeNode* color = Node("color");
    EXPECT_EQ(color->Data.Value, "red") << "names match in any case";
    EXPECT_EQ(color->Data.DeclStart, 4);
    EXPECT_EQ(color->Data.ValueIndex, -2);
    EXPECT_EQ(Node("margin")->Data.DeclStart, -1);

    // Categories are bold and do not edit; a property's value column does.
    TPropTreeNode* category = color->Parent;
    ASSERT_LE(category->Data.PropId, 0);
    EXPECT_TRUE(Frame.tv1->model()->data(Frame.tv1->IndexOf(category), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(Frame.tv1Editing(category, 1));
    EXPECT_FALSE(Frame.tv1Editing(color, 0));
    EXPECT_TRUE(Frame.tv1Editing(color, 1));

    // Focusing the name column opens the value's editor; the status bar shows the name.
    Frame.show();
    Frame.tv1->SetExpanded(category, true);
    Frame.tv1->SetFocusedNode(color, 0);
    EXPECT_TRUE(Frame.tv1->IsEditing());
    EXPECT_EQ(Frame.tv1->EditedNode(), color);
    ASSERT_TRUE(Frame.tv1->EditLink());
    EXPECT_EQ(Frame.tv1->EditLink()->EditorText(), "red");
    Frame.tv1->SetFocusedNode(color, 1);
    EXPECT_EQ(Status, "color");

    // Expanded ids round trip as comma text.
    std::string ids;
    Frame.GetExpandedIds(ids);
    EXPECT_EQ(ids, std::to_string(category->Data.PropId));
    Frame.SetExpandedIds("3, 7,x,3");
    Frame.GetExpandedIds(ids);
    EXPECT_EQ(ids, "3,7");
}

TEST_F(PropTreeTest, ValuesTheEditorAppliesAtOnce) {
    Frame.show();
    Load("p { color: red;| }");
    TPropTreeNode* color = Node("color");
    Frame.tv1->SetExpanded(color->Parent, true);
    Frame.tv1->EditNode(color, 1);
    auto* editor = dynamic_cast<TqxVTTwoCmbEditor*>(Frame.tv1->EditLink());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->LiveUpdate());
    // Forbidden characters are refused as typed.
    QString typed = "bl;ue";
    int at = 0;
    EXPECT_EQ(editor->ValueBox()->lineEdit()->validator()->validate(typed, at), QValidator::Invalid);
    editor->SetEditorText("blue");
    editor->OnApply("blue");
    EXPECT_EQ(Editor.GetText(), "p { color: blue; }");
    EXPECT_EQ(color->Data.Value, "blue") << "refreshed while editing";
    Frame.tv1->EndEditNode();
    EXPECT_EQ(Editor.GetText(), "p { color: blue; }") << "the applied value is not written twice";
}

TEST_F(PropTreeTest, ContextKey) {
    class TKeyManager : public TCssTVPropManager {
    public:
        using TCssTVPropManager::TCssTVPropManager;
        void GetFileName(std::string& name) override { name = "/w/a.css"; }
        void GetContextExtra(std::string& text, int) override { text = "x=1"; }
    };
    auto manager = std::make_shared<TKeyManager>(&Frame, &Editor);
    Frame.SetManager(manager);
    manager->Fill(true);
    Load("p { color: red;| }");
    Frame.tv1->SetFocusedNode(Node("color"), 1);
    EXPECT_EQ(Frame.ContextKey(9), "file=/w/a.css,sels=11,sele=15,x=1");
    Frame.tv1->SetFocusedNode(Node("margin"), 1);
    EXPECT_EQ(Frame.ContextKey(9), "file=/w/a.css,selsNewProp=3,x=1");
    EXPECT_EQ(Frame.ContextKey(1), "file=/w/a.css,x=1");
}

}  // namespace
}  // namespace orvik

/*
 * Drives a snippet store against an editor: Execute looks at the token before the caret and
 * inserts a body in its place, opens a choice list or leaves the text alone. The snippets come
 * from a file written to a temporary folder, as plain text or, with JsonMode set, as JSON.
 * LoadStore or another way of creating the store must come before Expand. A bar in a body sets the
 * caret, numbered JSON placeholders become linked edit cells, and callbacks let the store's owner
 * change the body, insert by itself or choose an entry.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cstdlib>
#include <memory>

#include "editor/completion/completion_item_text.h"
#include "editor/gui/carets/edit_cells.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/snippets/auto_complete.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/files/atomic_file.h"
#include "platform/synedit/text_lines.h"
#include "support/test_util.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

class Snippets : public ::testing::Test {
protected:
    void SetUp() override {
        Ed = std::make_unique<TqxSynEdit>();
        Ed->resize(400, 200);
    }
    void TearDown() override {
        // The store goes first because it refers to the editor it last worked on.
        Store.reset();
        Ed.reset();
    }
    // A store read from a snippet file of Text in a fresh folder.
    void LoadStore(const std::string& text, bool json = false) {
        Store = std::make_unique<TqxAutoComplete>();
        // Set before the load, as it decides how the file's text is read.
        Store->JsonMode = json;
        const std::string file = Dir.Path() + (json ? "/js.json" : "/js.tm");
        ASSERT_TRUE(WriteFileAtomic(file, text));
        Store->LoadFromFile(file);
    }
    // Text typed into the editor, the caret behind it, then the snippet command.
    void Expand(const std::string& text, TSourceEditor* editor = nullptr) {
        TSourceEditor* e = editor ? editor : Ed.get();
        e->SetText(text);
        e->SetCaretPos(int(text.size()));
        Store->Execute(e);
    }
    int Line() const { return int(Ed->Sci(Sci::SCI_LINEFROMPOSITION, Ed->CaretPos())); }
    // Counted in bytes from the start of the caret's line, beginning at 0.
    int Column() const { return Ed->CaretPos() - int(Ed->Sci(Sci::SCI_POSITIONFROMLINE, Line())); }
    bool ChoiceListOpen() const { return Store->ChoicePopup().Form().isVisible(); }

    TempDir Dir;
    std::unique_ptr<TqxSynEdit> Ed;
    std::unique_ptr<TqxAutoComplete> Store;
};

// A line "prefix|description" opens an entry and each line after it that begins with "=" adds a
// body line. The entries are numbered in file order, for 0, foreach 1, while 2 and Log 3, and the
// tests below use these indexes.
const char* kTextSnippets =
    "for|for loop\n=for (;;) {\n=  |\n=}\n"
    "foreach|each item\n=items.forEach(|);\n"
    "while|while loop\n=while (|) {}\n"
    "Log|write a line\n=console.log(|);\n";

TEST_F(Snippets, BodyIndentedToThePrefixWithTheCaretAtTheMark) {
    LoadStore(kTextSnippets);
    Expand("    for");
    EXPECT_EQ(Ed->GetText(), "    for (;;) {\n      \n    }");
    EXPECT_EQ(Line(), 1);
    // Four spaces of the prefix and two of the body line put the mark at column 6.
    EXPECT_EQ(Column(), 6);
    // One undo step takes it all back.
    Ed->undo();
    EXPECT_EQ(Ed->GetText(), "    for");
}

TEST_F(Snippets, TheDocumentsLineBreaksAreUsed) {
    LoadStore(kTextSnippets);
    Ed->SetLineBreakStyle(TSynLineBreakStyle::CRLF);
    Expand("  for");
    EXPECT_EQ(Ed->GetText(), "  for (;;) {\r\n    \r\n  }");
    EXPECT_EQ(Line(), 1);
    EXPECT_EQ(Column(), 4);
}

TEST_F(Snippets, TheTokenChoosesTheSnippet) {
    LoadStore(kTextSnippets);
    // The list shows what the token selects (a single entry is not taken at once).
    Store->ChoicePopup().AutoSelIfOneMatch = false;
    struct TCase {
        const char* Typed;
        bool CaseSensitive;
        const char* Expected;  // null: the choice list opens and the text stays
    };
    // The indent of added lines follows the column where the token starts, even behind other text:
    // in "x = for" that is 4, so the middle line has 4 + 2 spaces and the closing brace 4.
    const TCase cases[] = {
        {"x = wh", false, "x = while () {}"},         // the one prefix it begins
        {"x = for", false, "x = for (;;) {\n      \n    }"},  // an exact match wins over "foreach"
        {"x = fore", false, "x = items.forEach();"},
        {"log", false, "console.log();"},             // case does not count
        {"a.log", false, "a.console.log();"},         // "." ends the token
        {"log", true, nullptr},                       // case counts: only the list offers "Log"
        {"x = fo", false, nullptr},                   // begins two prefixes
        {"x = zz", false, nullptr},
    };
    for (const TCase& c : cases) {
        Store->CaseSensitive = c.CaseSensitive;
        Expand(c.Typed);
        if (c.Expected) {
            EXPECT_EQ(Ed->GetText(), c.Expected) << c.Typed;
            EXPECT_FALSE(ChoiceListOpen()) << c.Typed;
        } else {
            EXPECT_EQ(Ed->GetText(), c.Typed) << c.Typed;
            EXPECT_TRUE(ChoiceListOpen()) << c.Typed;
            // Closed here so that a list left open by one row cannot answer for the next.
            Store->ChoicePopup().CloseList();
        }
    }
}

TEST_F(Snippets, ChoosingFromTheListExpandsThatSnippet) {
    LoadStore(kTextSnippets);
    Expand("x = fo");
    ASSERT_TRUE(ChoiceListOpen());
    const auto& shown = Store->ChoicePopup().ShownItems();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].Text, FormatCompletionItem("foreach", "each item", ""));
    Store->ChoicePopup().SetPosition(1);
    // The key goes to the popup's form, not to the editor. Entry 1 is "foreach", and the mark
    // after "x = items.forEach(" is at 4 + 14 = 18.
    QTest::keyClick(&Store->ChoicePopup().Form(), Qt::Key_Return);
    EXPECT_FALSE(ChoiceListOpen());
    EXPECT_EQ(Ed->GetText(), "x = items.forEach();");
    EXPECT_EQ(Column(), 18);
}

TEST_F(Snippets, AnEmptyTokenOpensTheListOfAllSnippets) {
    LoadStore(kTextSnippets);
    // Index 2 is "while"; it stays out of the list, which leaves three of the four entries.
    Store->MarkDeleted(2);
    Expand("x = ");
    ASSERT_TRUE(ChoiceListOpen());
    EXPECT_EQ(Store->ChoicePopup().ShownItems().size(), 3u);  // not the deleted one
    Store->ChoicePopup().CloseList();
    EXPECT_EQ(Ed->GetText(), "x = ");
}

TEST_F(Snippets, OwnerHooks) {
    LoadStore(kTextSnippets);
    int executed = 0;
    Store->OnExecute = [&](TqxAutoComplete& s) {
        ++executed;
        EXPECT_EQ(s.Editor(), Ed.get());
    };
    // The owner rewrites the body.
    Store->OnPrepareBody = [](TqxAutoComplete&, std::string& body) { body = "while (true) {|}"; };
    Expand("wh");
    EXPECT_EQ(Ed->GetText(), "while (true) {}");
    EXPECT_EQ(Column(), 14);
    EXPECT_EQ(executed, 1);

    // With OnExecuteCompletion only the owner inserts, given the entry's index.
    int index = -1;
    // The handler takes the place of the insertion: "fore" stays in the editor, and the owner
    // learns that entry 1 was chosen.
    Store->OnExecuteCompletion = [&](TqxAutoComplete&, int i) { index = i; };
    Expand("fore");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Ed->GetText(), "fore");

    // A handler of the token not found may choose an entry.
    Store->OnExecuteCompletion = nullptr;
    // Cleared because it would replace the body of the next snippet as well.
    Store->OnPrepareBody = nullptr;
    // No prefix begins with "lp". The index is passed by reference, so setting it to 0 makes the
    // store go on with the "for" entry.
    Store->OnTokenNotFound = [](TqxAutoComplete&, const std::string& token, TSourceEditor*, int& i) {
        if (token == "lp") i = 0;
    };
    Expand("lp");
    EXPECT_EQ(Ed->GetText(), "for (;;) {\n  \n}");
}

TEST_F(Snippets, AReadOnlyEditorChangesNothing) {
    LoadStore(kTextSnippets);
    // Text and caret are set while the editor can still be written to, as Scintilla refuses
    // changes to a read-only document. This is why Expand, which sets the text itself, is not
    // used.
    Ed->SetText("for");
    Ed->SetCaretPos(3);
    Ed->setReadOnly(true);
    Store->Execute(Ed.get());
    EXPECT_EQ(Ed->GetText(), "for");
    EXPECT_FALSE(ChoiceListOpen());
}

TEST_F(Snippets, ATrailingLineBreakOfTheBodyIsNotInserted) {
    LoadStore("t\n=x();\n=\n");
    // The second, empty body line leaves a break at the end of the stored value, which is kept
    // with CRLF. The break is cut off at insertion and the value itself keeps it.
    ASSERT_EQ(Store->CompletionValues[0], "x();\r\n");
    Expand("t");
    EXPECT_EQ(Ed->GetText(), "x();");
}

TEST_F(Snippets, EmptyStoreAndMissingFile) {
    Store = std::make_unique<TqxAutoComplete>();
    Store->LoadFromFile(Dir.Path() + "/none.tm");
    Expand("for");
    EXPECT_EQ(Ed->GetText(), "for");
}

// The JSON form ---------------------------------------------------------------------------------

TEST_F(Snippets, JsonBodyWithAnEmptyMiddleStringInsertsTwoLines) {
    LoadStore(R"json({"If": {"prefix": "if", "body": ["if (x) {", "", "}"]}})json", true);
    Expand("if");
    // The empty string adds no line of its own: three array entries give two lines.
    EXPECT_EQ(Ed->GetText(), "if (x) {\n}");
}

TEST_F(Snippets, JsonDollarBeforeAParenthesisStaysLiteral) {
    LoadStore(R"json({"Ready": {"prefix": "rdy", "body": ["$(document).ready(|);"]}})json", true);
    Expand("rdy");
    EXPECT_EQ(Ed->GetText(), "$(document).ready();");
    EXPECT_FALSE(Ed->TemplateEdit().Active());
    // The bar sets the caret in JSON bodies too: "$(document).ready(" has 18 characters.
    EXPECT_EQ(Column(), 18);
}

TEST_F(Snippets, JsonPlaceholdersBecomeEditCells) {
    LoadStore(R"json({"Let": {"prefix": "let", "body": ["let ${1:name} = ${2|a,b|};", "use(${1:name});"]}})json", true);
    Expand("  let");
    // The choice placeholder inserts everything between its bars, "a,b", as the text of one cell.
    EXPECT_EQ(Ed->GetText(), "  let name = a,b;\n  use(name);");
    ASSERT_TRUE(Ed->TemplateEdit().Active());
    const auto& cells = Ed->TemplateEdit().Cells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(Ed->TemplateEdit().CellText(cells[0]), "name");
    EXPECT_EQ(Ed->TemplateEdit().CellText(cells[1]), "a,b");
    EXPECT_EQ(cells[1].Group, 2);
    EXPECT_EQ(Ed->TemplateEdit().CellText(cells[2]), "name");
    // Group 1 has the carets, its text selected: typing replaces both.
    EXPECT_EQ(Ed->TemplateEdit().ActiveGroup(), 1);
    // Group 1 occurs in both lines, so there are two selections and one typed "id" replaces "name"
    // twice.
    EXPECT_EQ(Ed->Sci(Sci::SCI_GETSELECTIONS), 2);
    QTest::keyClicks(Ed.get(), "id");
    EXPECT_EQ(Ed->GetText(), "  let id = a,b;\n  use(id);");
}

TEST_F(Snippets, JsonFinalCaretOnTheFirstLineFollowsTheIndentation) {
    LoadStore(R"json({"Call": {"prefix": "c", "body": ["call($0);", "done"]}})json", true);
    Expand("    c");
    EXPECT_EQ(Ed->GetText(), "    call();\n    done");
    EXPECT_FALSE(Ed->TemplateEdit().Active());
    EXPECT_EQ(Line(), 0);
    // Four columns of indent and the five characters of "call(" make 9.
    EXPECT_EQ(Column(), 9);
}

TEST_F(Snippets, JsonEnvironmentVariables) {
    setenv("ORVIK_SNIPPET_NAME", "ann", 1);
    unsetenv("ORVIK_SNIPPET_NOTSET");
    // The variable holds its own placeholder. Its value is inserted as it is and not expanded
    // again, which would have no end. The unset variable gives nothing between the brackets, and
    // "${open" stays literal for want of a closing brace.
    setenv("ORVIK_SNIPPET_LOOP", "${ORVIK_SNIPPET_LOOP}", 1);
    LoadStore(R"json({"Sig": {"prefix": "sig", "body": ["by ${ORVIK_SNIPPET_NAME}[${ORVIK_SNIPPET_NOTSET}] ${ORVIK_SNIPPET_LOOP} ${open"]}})json",
              true);
    Expand("sig");
    EXPECT_EQ(Ed->GetText(), "by ann[] ${ORVIK_SNIPPET_LOOP} ${open");
    EXPECT_FALSE(Ed->TemplateEdit().Active());
}

TEST_F(Snippets, JsonPlaceholdersNeedTheTemplateEditing) {
    // The raw string needs its json delimiter, because the body contains a parenthesis followed by
    // a quote, which would end a plain one.
    LoadStore(R"json({"Log": {"prefix": "log", "body": ["log($1)"]}})json", true);
    // This base class is used in place of TqxSynEdit, so "$1" goes in as ordinary text and no cell
    // is made.
    TSourceEditor plain;
    Expand("log", &plain);
    EXPECT_EQ(plain.GetText(), "log($1)");
}

}  // namespace
}  // namespace orvik

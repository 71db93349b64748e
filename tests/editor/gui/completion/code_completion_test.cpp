// The completion popup: launching by trigger characters and letters, opening, filtering and choosing.
#include "editor/gui/completion/completion_fixture.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/store/file_items_store.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "foundation/settings/ini_files.h"
#include "support/test_util.h"

#include <QTimer>

#include <fstream>

namespace orvik {
namespace {

using Fixture = test::TCompletionFixture;
using CompletionLaunch = Fixture;
using CompletionOpen = Fixture;

// ---- launching ------------------------------------------------------------------------------------

TEST_F(CompletionLaunch, TriggerCharacterOpensOnTheTickWithAnEmptyToken) {
    Popup->AutoOnDot = true;
    Popup->SetTriggerChars(".");
    // Zero turns launching by letters off, so only the dot can start the timer.
    Popup->LettersCount = 0;
    SetFill({"length", "push"});
    SetText("obj|");
    Type(".");
    ASSERT_TRUE(Popup->LaunchTimerObject().isActive());
    EXPECT_EQ(Popup->LaunchTimerObject().interval(), 200);
    EXPECT_FALSE(Open());
    // The tick is run by hand, so the test does not wait the 200 ms.
    Popup->LaunchTimer();
    EXPECT_FALSE(Popup->LaunchTimerObject().isActive());
    EXPECT_EQ(Fills, 1);
    // The caret stands right after the dot, so the token is empty and filters nothing away.
    EXPECT_EQ(FilledWith, "");
    EXPECT_TRUE(Open());
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"length", "push"}));
    EXPECT_EQ(Popup->LaunchMode, clmNone);
}

TEST_F(CompletionLaunch, TriggerNeedsAutoOnDotAndTheCharacterInTheSet) {
    struct Case {
        bool AutoOnDot;
        const char* Triggers;
    } cases[] = {{false, "."}, {true, ""}, {true, ">"}};
    // The cases in turn: the dot is in the set but the switch is off, the set is empty, and the
    // set holds another character only.
    for (const auto& c : cases) {
        Popup->AutoOnDot = c.AutoOnDot;
        Popup->SetTriggerChars(c.Triggers);
        Popup->LettersCount = 0;
        SetText("obj|");
        Type(".");
        EXPECT_FALSE(Popup->LaunchTimerObject().isActive()) << c.AutoOnDot << c.Triggers;
    }
}

TEST_F(CompletionLaunch, LettersOpenOnlyWhenEnoughAndWhenItemsMatch) {
    Popup->LettersCount = 2;
    SetFill({"abacus", "abbey", "xylophone"});
    SetText("|");
    Type("a");
    // The timer starts at the first letter already; whether the token is long enough is decided on
    // the tick.
    ASSERT_TRUE(Popup->LaunchTimerObject().isActive());
    Popup->LaunchTimer();
    EXPECT_EQ(Fills, 0);  // one letter: nothing is asked
    EXPECT_FALSE(Open());
    Type("b");
    Popup->LaunchTimer();
    EXPECT_EQ(Fills, 1);
    EXPECT_EQ(FilledWith, "ab");
    EXPECT_TRUE(Open());
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"abacus", "abbey"}));
    Popup->CloseList();
    EXPECT_FALSE(Open());

    // No match: nothing opens, not even when the owner asks to show an empty list.
    for (bool showWhenEmpty : {false, true}) {
        // The owner's callback passes this on to the popup during the fill.
        SetShowWhenEmpty = showWhenEmpty;
        SetText("|");
        Type("q");
        Type("q");
        // Two letters satisfy LettersCount, so it is the lack of a matching item that keeps the
        // list shut.
        Popup->LaunchTimer();
        EXPECT_FALSE(Open()) << showWhenEmpty;
        // A launch that shows nothing must not leave the persistent caret switched on.
        EXPECT_FALSE(Ed->HasOption(eoPersistentCaret));
    }
    // A forced launch may open an empty list when the owner asks for it.
    SetText("qq|");
    // Attaching and ticking without typing gives a forced launch. SetShowWhenEmpty is still true
    // from the last pass of the loop.
    Popup->AttachEditor(Ed);
    Popup->LaunchTimer();
    EXPECT_TRUE(Open());
    EXPECT_TRUE(Popup->ShownItems().empty());
}

TEST_F(CompletionLaunch, LetterLaunchingOff) {
    Popup->LettersCount = 0;
    SetText("|");
    Type("a");
    EXPECT_FALSE(Popup->LaunchTimerObject().isActive());
}

TEST_F(CompletionLaunch, NothingOpensInsideAStringLiteralOfAScript) {
    auto js = CreateHighlighter<TSynJScriptSyn>();
    SetFill({"abc", "abd"});
    // Through the lexer adapter's styles, and by the highlighter's own scan without an adapter.
    for (bool adapter : {true, false}) {
        if (adapter) SetEditorHighlighter(*Ed, js.get());
        else Ed->SetHighlighter(js.get());
        // Makes sure that each pass really takes the path it is meant for.
        ASSERT_EQ(EditorLexerAdapter(*Ed) != nullptr, adapter);
        const char* inside[] = {"var s = \"ab|c\";", "var s = 'ab|';", "var t = 1;\nvar s = \"x ab|\";"};
        for (const char* text : inside) {
            SetText(text);
            Popup->AttachEditor(Ed);
            Popup->LaunchTimer();
            // The literal is recognised before the owner is asked, so the fill count stays at
            // zero.
            EXPECT_EQ(Fills, 0) << text << adapter;
            EXPECT_FALSE(Open()) << text << adapter;
        }
        // Outside the literal, in a comment and at the end of an open literal (no token there) the
        // fill is asked; the list opens when entries match.
        const char* outside[] = {"var s = \"x\"; ab|", "// ab|c", "var s = \"ab|"};
        for (const char* text : outside) {
            SetText(text);
            // The count grows over these texts, so each one is compared with its own starting
            // value.
            const int fills = Fills;
            Popup->AttachEditor(Ed);
            Popup->LaunchTimer();
            EXPECT_EQ(Fills, fills + 1) << text << adapter;
            EXPECT_EQ(Open(), !Popup->ShownItems().empty()) << text << adapter;
            Popup->CloseList();
        }
        // The highlighter is a local of this test and dies before TearDown destroys the editor, so
        // it has to be detached here.
        if (adapter) SetEditorHighlighter(*Ed, nullptr);
        else Ed->SetHighlighter(nullptr);
        // The next pass again expects no fills inside the literals.
        Fills = 0;
    }
}

TEST_F(CompletionLaunch, InsideAnHtmlAttributeValueItOpens) {
    auto html = CreateHighlighter<TSynHTMLSyn>();
    Ed->SetHighlighter(html.get());
    SetFill({"left", "right"});
    // With the quote as a delimiter the token left of the caret is "le", not the text from the
    // quote on, and so it matches "left" but not "right".
    Popup->EndOfTokenChr += "\"' ";  // the owner sets the language's word delimiters
    SetText("<div align=\"le|\"></div>");
    EXPECT_TRUE(IsHtmlHighlighterActive(*Ed));
    EXPECT_TRUE(CaretOnStringToken(*Ed));  // a string, yet HTML launches there
    Popup->AttachEditor(Ed);
    Popup->LaunchTimer();
    EXPECT_TRUE(Open());
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"left"}));
    Popup->CloseList();
    Ed->SetHighlighter(nullptr);
    // The hook of the highlighter adapter answers in place of the editor's own highlighter.
    CompletionEditorHooks().CaretOnStringToken = [](TSourceEditor&) { return true; };
    SetText("le|");
    Popup->AttachEditor(Ed);
    Popup->LaunchTimer();
    EXPECT_FALSE(Open());
    // The hook does not belong to this editor or popup; left in place it would answer for later
    // tests too.
    CompletionEditorHooks().CaretOnStringToken = nullptr;
}

TEST_F(CompletionLaunch, MultiByteCharacterReadOnlyEditorAndOpenListLaunchNothing) {
    // One letter is enough here, so the launches below are not stopped by the token length.
    Popup->LettersCount = 1;
    Popup->AutoOnDot = true;
    Popup->SetTriggerChars(".");
    SetFill({"abc"});
    SetText("|");
    // In UTF-8 this is one character of two bytes, and it does not count as a letter that
    // launches.
    Type("é");
    EXPECT_FALSE(Popup->LaunchTimerObject().isActive());
    Type(" ");
    EXPECT_FALSE(Popup->LaunchTimerObject().isActive());

    SetText("ab|");
    Ed->setReadOnly(true);
    Type("c");
    // The tick is run whether or not the timer was started, to show that a read-only editor gets
    // no fill even then.
    Popup->LaunchTimer();
    EXPECT_EQ(Fills, 0);
    EXPECT_FALSE(Open());
    Ed->setReadOnly(false);

    SetText("ab|");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    // The dot goes straight to the editor and not through the popup's form. It is a trigger, but
    // the open list holds the launch back.
    Ed->CommandProcessor(ecChar, ".");
    EXPECT_FALSE(Popup->LaunchTimerObject().isActive());
    // The one fill is that of ExecuteAtCaret.
    EXPECT_EQ(Fills, 1);
}

TEST_F(CompletionLaunch, TypingWhileALaunchIsPendingDoesNotRestartIt) {
    Popup->LettersCount = 2;
    Popup->AutoOnDot = true;
    Popup->SetTriggerChars(".");
    SetFill({"abc"});
    SetText("obj|");
    Type("x");
    ASSERT_TRUE(Popup->LaunchTimerObject().isActive());
    // The timer carries its launch mode in this property, and the first character decides it for
    // the whole wait.
    EXPECT_EQ(Popup->LaunchTimerObject().property("tag").toInt(), clmLetters);
    Type(".");  // would be a forced launch on its own
    EXPECT_EQ(Popup->LaunchTimerObject().property("tag").toInt(), clmLetters);
    Popup->LaunchTimer();
    EXPECT_EQ(Fills, 0);  // still the letters' launch: the empty token after "." is too short
    EXPECT_FALSE(Open());
}

TEST_F(CompletionLaunch, RemovedEditorLaunchesNothing) {
    Popup->LettersCount = 1;
    // The fixture has added the editor to the popup; this undoes it. One letter would otherwise
    // start the timer.
    Popup->RemoveEditor(Ed);
    SetText("|");
    Type("a");
    EXPECT_FALSE(Popup->LaunchTimerObject().isActive());
}

// ---- opening and choosing -----------------------------------------------------------------------

TEST_F(CompletionOpen, MatchTextShowsOnlyMatchesWithoutItAllStay) {
    SetFill({"alpha", "Alps", "beta", "bet"});
    SetText("al|");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    // Matching ignores case: "al" finds "Alps" too.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"alpha", "Alps"}));
    EXPECT_EQ(Popup->Position(), 0);
    EXPECT_TRUE(Ed->HasOption(eoPersistentCaret));
    Popup->CloseList();
    // The option is on only while the list is open; closing restores the value from before, here
    // off.
    EXPECT_FALSE(Ed->HasOption(eoPersistentCaret));

    Popup->MatchText = false;
    SetText("be|");
    Popup->ExecuteAtCaret(Ed);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"alpha", "Alps", "beta", "bet"}));
    // Nothing is filtered out, so the typed text only selects the first entry that begins with it:
    // "beta" at index 2.
    EXPECT_EQ(Popup->Position(), 2);
    // Typing moves the selection only.
    KeyChar('t');
    EXPECT_EQ(Text(), "bet|");
    EXPECT_EQ(Popup->CurrentString(), "bet");
    EXPECT_EQ(ShownNames().size(), 4u);
    // "beta" begins with "bet" as well and comes first, so it stays selected ahead of the exact
    // match at index 3.
    EXPECT_EQ(Popup->Position(), 2);
    // Switched on while shown, the list is filtered again and the selection kept.
    Popup->SetMatchText(true);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"beta", "bet"}));
    // The same entry, "beta", has moved from index 2 to 0 because the two names before it are
    // gone.
    EXPECT_EQ(Popup->Position(), 0);
}

TEST_F(CompletionOpen, FilteringFollowsTypingAndBackspace) {
    SetFill({"alpha", "alps", "beta"});
    SetText("|");
    Popup->ExecuteAtCaret(Ed);
    EXPECT_EQ(ShownNames().size(), 3u);
    // Keys go to the popup's form, which passes the character to the editor and filters the list
    // by the new token.
    KeyChar('a');
    KeyChar('l');
    KeyChar('p');
    EXPECT_EQ(Text(), "alp|");
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"alpha", "alps"}));
    KeyChar('s');
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"alps"}));
    // Two steps back, from "alps" to "al", bring the filtered entry back: the filter can widen as
    // well as narrow.
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Text(), "al|");
    EXPECT_EQ(Popup->CurrentString(), "al");
    EXPECT_EQ(ShownNames().size(), 2u);
    // The caret moves in the editor while the list is open, and the token is what lies left of it.
    Key(Qt::Key_Left);
    EXPECT_EQ(Text(), "a|l");
    EXPECT_EQ(Popup->CurrentString(), "a");
    Key(Qt::Key_Right);
    EXPECT_EQ(Text(), "al|");
    EXPECT_EQ(Popup->CurrentString(), "al");
    Key(Qt::Key_Down);
    EXPECT_EQ(Popup->Position(), 1);
    // The second entry is chosen and replaces the typed "al".
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open());
    EXPECT_EQ(Text(), "alps|");
}

TEST_F(CompletionOpen, NextAndPreviousCharacterMoveByWholeCharacters) {
    // The first three letters of the first name take two bytes each in UTF-8, so a step by bytes
    // would stop inside a character.
    SetFill({"żółw", "żaba"});
    SetText("ż|ółw");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Popup->CurrentString(), "ż");
    // One key press takes the caret from byte 2 to byte 4.
    Key(Qt::Key_Right);
    EXPECT_EQ(Text(), "żó|łw");
    EXPECT_EQ(Popup->CurrentString(), "żó");
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"żółw"}));
    Key(Qt::Key_Left);
    EXPECT_EQ(Text(), "ż|ółw");
    EXPECT_EQ(Popup->CurrentString(), "ż");
    EXPECT_EQ(ShownNames().size(), 2u);
    Key(Qt::Key_Right);
    Key(Qt::Key_Backspace);
    // Backspace removes both bytes of the letter, which leaves valid text and a token of one
    // character.
    EXPECT_EQ(Text(), "ż|łw");
    EXPECT_EQ(Popup->CurrentString(), "ż");
    // An end-of-token character right of the caret closes the list.
    SetFill({"ab"});
    Popup->CloseList();
    SetText("a|(x");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    // The caret steps over the bracket, and the token it belonged to is left behind.
    Key(Qt::Key_Right);
    EXPECT_EQ(Text(), "a(|x");
    EXPECT_FALSE(Open());
}

TEST_F(CompletionOpen, SortKindAppliesWhenTheListOpens) {
    Fill = {FormatCompletionItemEx("variable", "gamma", "", ""), FormatCompletionItemEx("function", "beta", "", ""),
            FormatCompletionItemEx("variable", "alpha", "", "")};
    // The items are given as gamma, beta, alpha, so the order shown can only come from sorting.
    Popup->SetSortKind(cskByName);
    SetText("|");
    Popup->ExecuteAtCaret(Ed);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    Popup->SetSortKind(cskByType);
    // Changing the kind sorts the open list again: the function comes before the variables, and
    // these are ordered by name.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"beta", "alpha", "gamma"}));
}

TEST_F(CompletionOpen, AutoSelectInsertsASingleCandidateUnlessItIsTheWordAtTheCaret) {
    // The fixture switches this off, as most tests need the list to stay open.
    Popup->AutoSelIfOneMatch = true;
    SetFill({"alpha", "beta"});
    SetText("be|");
    Popup->ExecuteAtCaret(Ed);
    EXPECT_FALSE(Open());
    // "beta" is the only match and is inserted at once, without a list.
    EXPECT_EQ(Text(), "beta|");
    EXPECT_EQ(GetCompletionItemName(Popup->LastItem), "beta");
    EXPECT_FALSE(Ed->HasOption(eoPersistentCaret));

    SetText("beta|");
    Popup->ExecuteAtCaret(Ed);
    // Inserting would change nothing here, so the list is shown instead.
    EXPECT_TRUE(Open());
    EXPECT_EQ(Text(), "beta|");
    Popup->CloseList();

    // The word at the caret reaches beyond it.
    SetText("be|ta");
    Popup->ExecuteAtCaret(Ed);
    // The token is only "be", but the whole word around the caret is already "beta", so it is not
    // inserted.
    EXPECT_TRUE(Open());
}

TEST_F(CompletionOpen, ChosenItemInsertsItsBareName) {
    // The space after the escape matters: a hex escape takes in every hex digit that follows it.
    Fill = {FormatCompletionItemEx("var", "alpha", "Number", "the first\x05 tail"),
            FormatCompletionItemEx("var", "beta", "", "")};
    SetText("x = al|pq;");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open());
    EXPECT_EQ(Text(), "x = alpha|;");  // the word at the caret is replaced whole
    // LastItem keeps the whole formatted entry, although only the name went into the text.
    EXPECT_EQ(Popup->LastItem, Fill[0]);
    // The description ends at the \x05 character; the tail after it is dropped.
    EXPECT_EQ(Popup->LastDescription, "the first");
    // Choosing an entry closes the list without counting as a cancel.
    EXPECT_EQ(Cancels, 0);

    // With Shift only the part left of the caret is replaced.
    SetText("x = al|pq;");
    Popup->ExecuteAtCaret(Ed);
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Text(), "x = alpha|pq;");
}

TEST_F(CompletionOpen, OwnerHandlesOrRefills) {
    SetFill({"alpha", "beta"});
    std::string chosen, key;
    bool handle = true, refill = false;
    // The flags are captured by reference, so one callback serves the three outcomes below as the
    // test changes them.
    Popup->OnItemChosen = [&](const std::string& name, const std::string& keyChar, bool& handled, bool& refilled,
                              Qt::KeyboardModifiers) {
        chosen = name;
        key = keyChar;
        handled = handle;
        refilled = refill;
        if (refill) {
            Popup->Items->Clear();
            Popup->Items->AddItem(FormatCompletionItem("second", "", ""));
            Popup->Items->AddItem(FormatCompletionItem("level", "", ""));
        }
    };
    SetText("al|");
    Popup->ExecuteAtCaret(Ed);
    Key(Qt::Key_Return);
    EXPECT_EQ(chosen, "alpha");
    // The key that made the choice reaches the owner as a character, a carriage return for Return.
    EXPECT_EQ(key, "\r");
    EXPECT_FALSE(Open());
    EXPECT_EQ(Text(), "al|");  // the owner inserted (nothing)

    handle = false;
    refill = true;
    Popup->ExecuteAtCaret(Ed);
    Key(Qt::Key_Return);
    // After a refill the list stays open with the new items, and nothing is inserted.
    EXPECT_TRUE(Open());
    // Neither name begins with "al", so the new items are shown without being filtered by the old
    // token.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"second", "level"}));
    EXPECT_EQ(Text(), "al|");

    // Neither: the popup inserts the name itself.
    refill = false;
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(chosen, "level");
    // The token "al" was still in the text and is replaced by the chosen name.
    EXPECT_EQ(Text(), "level|");
}

TEST_F(CompletionOpen, SetItemsInsertsItsFirstLine) {
    std::string key = "unset";
    // Only the key is noted. The handled and refilled flags are left alone, so the popup inserts
    // the text itself.
    Popup->OnItemChosen = [&](const std::string&, const std::string& keyChar, bool&, bool&, Qt::KeyboardModifiers) {
        key = keyChar;
    };
    SetText("color: |;");
    Popup->SetEditor(Ed);
    // The items are split at the line break, and its carriage return does not end up in the
    // inserted text.
    Popup->SetItems("#ff0000\r\nsecond");
    EXPECT_EQ(Text(), "color: #ff0000|;");
    // No key made this choice, so the owner gets one null character. The length is given
    // explicitly, since a "\0" literal would convert to an empty string.
    EXPECT_EQ(key, std::string(1, '\0'));
    EXPECT_EQ(Popup->Items->Count(), 2);
    EXPECT_FALSE(Open());
}

TEST_F(CompletionOpen, SelectedIndexAndItemDataFollowTheShownEntry) {
    IPtr<ILangsFileItems> store = TILangsFileItems::Create(nullptr);
    SetFill({"alpha", "beta", "gamma", "bx"});
    // Replaces the fixture's callback, so Fills is not counted in this test.
    Popup->OnFillItems = [&](TqxCodeCompletion& sender, std::string&, bool&, int&, int&) {
        sender.Items->Clear();
        for (size_t i = 0; i < Fill.size(); ++i) {
            TCodeCompletionListData data;
            data.Items = store;
            // The offset of 100 keeps the stored index apart from the item's place in the list, so
            // mixing them up would show.
            data.Index = int(100 + i);
            sender.Items->AddItem(Fill[i], &data);
        }
    };
    SetText("b|");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_EQ(ShownNames(), (std::vector<std::string>{"beta", "bx"}));
    // The index is that of the item and not of the row: rows 0 and 1 show items 1 and 3.
    EXPECT_EQ(Popup->GetSelectedIndex(), 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(Popup->GetSelectedIndex(), 3);
    TCodeCompletionListData data;
    Popup->GetItemData(1, data);
    // Row 1 is item 3, whose data holds 100 + 3.
    EXPECT_EQ(data.Index, 103);
    EXPECT_EQ(data.Items.get(), store.get());
    Popup->GetItemData(0, data);
    EXPECT_EQ(data.Index, 101);
    Popup->GetItemData(7, data);  // no such shown entry
    // A row out of range resets the data instead of leaving the values of the call before.
    EXPECT_EQ(data.Index, -1);
    EXPECT_EQ(data.Items.get(), nullptr);
    // An entry whose item is gone empties the data.
    Popup->GetItemData(1, data);
    // Three items are left, with indexes 0 to 2, while row 1 still refers to item 3. The data was
    // filled just before, so that the reset can be seen.
    Popup->Items->Delete(3);
    Popup->GetItemData(1, data);
    EXPECT_EQ(data.Index, -1);
    EXPECT_EQ(data.Items.get(), nullptr);
    // Without filtering the index is the position.
    Popup->FilterAsYouType = false;
    EXPECT_EQ(Popup->GetSelectedIndex(), Popup->Position());
}

TEST_F(CompletionOpen, WithoutFilteringAllItemsShowAndTheSelectionFollows) {
    Popup->FilterAsYouType = false;
    SetFill({"alpha", "beta", "bet"});
    SetText("bet|");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"alpha", "beta", "bet"}));
    // The first entry that begins with the token wins, so "beta" is selected and not the exact
    // "bet" after it.
    EXPECT_EQ(Popup->Position(), 1);
    EXPECT_EQ(Popup->GetSelectedIndex(), 1);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    // With the token deleted the selection returns to the top.
    EXPECT_EQ(Popup->Position(), 0);
    EXPECT_EQ(ShownNames().size(), 3u);
}

TEST_F(CompletionOpen, NoEmptyListOpensOrStaysOpen) {
    // Items that the word filters away leave nothing to show: no list, forced or not.
    SetFill({"alpha", "beta"});
    SetText("zz|");
    Popup->ExecuteAtCaret(Ed);
    EXPECT_FALSE(Open());
    // A list that could not open is reported to the owner as a cancel.
    EXPECT_EQ(Cancels, 1);
    // Typing that leaves no entry closes the list.
    SetText("|");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    KeyChar('a');
    EXPECT_TRUE(Open());
    // "aq" matches nothing, so the list closes, but the typed character stays in the text.
    KeyChar('q');
    EXPECT_FALSE(Open());
    EXPECT_EQ(Text(), "aq|");
}

TEST_F(CompletionOpen, AnEndOfTokenCharacterClosesTheListAndATriggerStartsTheNext) {
    SetFill({"path", "sep"});
    Popup->AutoOnDot = true;
    Popup->SetTriggerChars(".");
    // The dot is in both sets: it ends the token and it triggers a launch.
    Popup->EndOfTokenChr = "()[].,;: =";
    SetText("os.|");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    for (char c : std::string("path")) KeyChar(c);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"path"}));
    // The second dot goes in, closes the list and starts the list of the longer path.
    KeyChar('.');
    EXPECT_EQ(Text(), "os.path.|");
    EXPECT_FALSE(Open());
    ASSERT_TRUE(Popup->LaunchTimerObject().isActive());
    const int fills = Fills;
    Popup->LaunchTimer();
    EXPECT_EQ(Fills, fills + 1);
    // The token restarts after the last dot, so "path" is not passed on as a filter.
    EXPECT_EQ(FilledWith, "");
    EXPECT_TRUE(Open());
    Popup->CloseList();
    // Another end-of-token character closes the list without a new launch.
    SetText("x = |");
    Popup->ExecuteAtCaret(Ed);
    ASSERT_TRUE(Open());
    KeyChar('p');
    KeyChar('(');
    EXPECT_EQ(Text(), "x = p(|");
    EXPECT_FALSE(Open());
    // The bracket is an end-of-token character but no trigger, so no launch follows.
    EXPECT_FALSE(Popup->LaunchTimerObject().isActive());
}

TEST_F(CompletionOpen, ASingleMatchIsNotInsertedWhileLettersAreTyped) {
    Popup->AutoSelIfOneMatch = true;
    Popup->LettersCount = 2;
    SetFill({"variable", "other"});
    SetText("|");
    Type("v");
    Type("a");
    Popup->LaunchTimer();
    EXPECT_EQ(Text(), "va|");
    // "variable" is the only match and automatic choice is on, yet a launch by letters shows the
    // list instead of finishing the word under the user's hands.
    EXPECT_TRUE(Open());
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"variable"}));
}

TEST_F(CompletionOpen, NoItemsCancels) {
    SetFill({});
    SetText("zz|");
    Popup->ExecuteAtCaret(Ed);
    EXPECT_FALSE(Open());
    // An empty fill is a cancel too, even though no list was ever shown.
    EXPECT_EQ(Cancels, 1);
    EXPECT_FALSE(Ed->HasOption(eoPersistentCaret));
    // A persistent caret the editor had stays.
    Ed->SetOption(eoPersistentCaret, true);
    SetFill({"zzz"});
    Popup->ExecuteAtCaret(Ed);
    Popup->CloseList();
    // Closing restores the earlier value and does not simply switch the option off.
    EXPECT_TRUE(Ed->HasOption(eoPersistentCaret));
}

TEST_F(CompletionOpen, OwnerMaySayNoAndChangeTheToken) {
    SetFill({"alpha", "beta"});
    Popup->OnFillItems = [&](TqxCodeCompletion& sender, std::string& text, bool& show, int&, int&) {
        sender.Items->Clear();
        for (const auto& s : Fill) sender.Items->AddItem(s);
        // The order matters: the answer is taken from the token in the editor before the next line
        // replaces it.
        show = text != "no";
        text = "b";
    };
    SetText("no|");
    Popup->ExecuteAtCaret(Ed);
    EXPECT_FALSE(Open());
    SetText("al|");
    Popup->ExecuteAtCaret(Ed);
    // The list is filtered by the owner's "b" and not by the "al" in the text.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"beta"}));
}

TEST(CompletionSettingsLoad, IntoThePopup) {
    TempDir dir;
    const std::string name = dir.Path() + "/user.ini";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the ini object reads it.
    std::ofstream(name) << "[scpCode]\nSortByName=3\nwidth=150\nlines=2\nSmartKey=7\nAutoLaunch=0\nLettersCount=4\n"
                           "MatchText=0\nAutoSelIfOneMatch=1\nAutoOnDot=0\n";
    IPtr<TIniFileUTF8> ini(new TIniFileUTF8(name));
    TqxCodeCompletion popup;
    // The constructor's own values.
    EXPECT_TRUE(popup.AutoSelIfOneMatch);
    EXPECT_FALSE(popup.AutoOnDot);
    EXPECT_EQ(popup.LettersCount, 2);
    // Values out of range are brought to the nearest limit: sort kind 3 becomes 2, width 150
    // becomes 200, 2 lines become 4 and smart key mode 7 becomes 2.
    LoadCompletionSettings(*ini, popup);
    EXPECT_EQ(popup.GetSortKind(), 2);
    EXPECT_EQ(popup.Width(), 200);
    EXPECT_EQ(popup.LinesInWindow(), 4);
    EXPECT_EQ(popup.SmartKeyMode, 2);
    // AutoLaunch=0 overrides LettersCount=4: letter launching is stored as a count of zero.
    EXPECT_EQ(popup.LettersCount, 0);
    EXPECT_FALSE(popup.MatchText);
    EXPECT_TRUE(popup.AutoSelIfOneMatch);
    EXPECT_FALSE(popup.AutoOnDot);
    // The width is applied to the form as well, not only kept as a setting.
    EXPECT_EQ(popup.Form().width(), 200);
}

}  // namespace
}  // namespace orvik

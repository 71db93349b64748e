// The shared editor services object: editors attached to popup, hint and snippets, the fill's
// preparation, the launch kinds, the parse callbacks and the settings events.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/def_info.h"
#include "codemodel/resolver/resolver_hooks.h"
#include "codemodel/scanners/caret_context.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "documents/gui/services/active_document.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/gui/services/common_child.h"
#include "documents/search/search_settings.h"
#include "documents/services/services_state.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/snippets/auto_complete.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/settings/editor_commands.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "codemodel/startup/code_model_startup.h"
#include "editor/settings/word_delimiters.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "documents/support/recording_main_form.h"
#include "documents/support/text_frame_fixture.h"
#include "editor/highlighters/plain_text.h"
#include "support/test_util.h"

using namespace orvik;
using namespace orvik::test;

namespace {

// A text frame whose code context a test may give: the preparation and the fill answer what the
// test says, else what the frame finds.
class TContextFrame : public TfmeChild {
public:
    // Stands in for the base preparation when set; while it is empty, the frame's own answer is
    // used. The result tells the caller whether a context was found.
    std::function<bool(TLangsItemInfo& ii, bool atCaret)> Prepare;
    std::function<bool(TLangsItemInfo& ii)> Fill;

    bool PrepareItemInfo(TLangsItemInfo& ii, bool atCaret) override {
        return Prepare ? Prepare(ii, atCaret) : TfmeChild::PrepareItemInfo(ii, atCaret);
    }
    // The given Fill sees only the item info. Position, force flag and logical flag reach the base
    // version alone, so a test that depends on them must leave Fill empty.
    bool FillItemInfo(TLangsItemInfo& ii, TPoint& pos, bool force, bool posIsLogical) override {
        return Fill ? Fill(ii) : TfmeChild::FillItemInfo(ii, pos, force, posIsLogical);
    }
};

// The services on the active document of a test window: "doc.vbs" at first.
class EditorServices : public TextFrameTest {
protected:
    // The base fixture runs first because it supplies Form, and Activate comes last because it
    // opens the document in that form. Kinds 5 and 6 have options from here on.
    void SetUp() override {
        TextFrameTest::SetUp();
        Window = UseRecordingMainForm(Form);
        GetLangsOptsList()->Add(NewLangOpts<TVbsOpts>());
        GetLangsOptsList()->Add(NewLangOpts<TJsOpts>());
        Services = std::make_unique<TfrmCommonChild>();
        Activate("doc.vbs");
    }
    // Reverse of SetUp: the services are destroyed before the base fixture takes down what it
    // built. A test may already have reset them, and a second reset of an empty pointer does
    // nothing.
    void TearDown() override {
        Services.reset();
        TextFrameTest::TearDown();
    }
    // Opens Name (an empty file) as the active document.
    void Activate(const std::string& name) {
        // Frame and Ed are replaced together and then mean the new document. Nothing is attached
        // here, so a test that switches documents attaches the new Ed itself.
        Frame = Form->OpenAs<TContextFrame>(Write(name, ""));
        Ed = Frame->Editor();
    }
    // The frame's pending parse request is taken, as a parse does.
    void TakeParseRequest() { Frame->Deactivated(); }
    // A time of zero means that no request is pending.
    bool ParseRequested() const { return Frame->ParseRequestTime() != 0; }

    TRecordingMainForm* Window = nullptr;
    std::unique_ptr<TfrmCommonChild> Services;
    TContextFrame* Frame = nullptr;
    TqxSynEdit* Ed = nullptr;
};

TEST_F(EditorServices, AttachAndDetachReachAllThree) {
    EXPECT_EQ(frmCommonChild, Services.get());
    EXPECT_EQ(CompletionPopup, &Services->Popup());
    Services->AttachEditor(Ed);
    EXPECT_TRUE(Services->Popup().IsEditorAdded(Ed));
    EXPECT_EQ(Services->scpParams->Editors(), (std::vector<TSourceEditor*>{Ed}));
    EXPECT_EQ(Services->sacTemp->Editors(), (std::vector<TSourceEditor*>{Ed}));

    // The dot only arms the launch timer. It is stopped by hand so that no launch follows later in
    // the test.
    Services->Popup().AutoOnDot = true;
    Services->Popup().TriggerChars.set('.');
    Ed->CommandProcessor(ecChar, ".");
    EXPECT_TRUE(Services->Popup().LaunchTimerObject().isActive());
    Services->Popup().LaunchTimerObject().stop();

    // AutoOnDot and the trigger set stay as they were, so the second dot can leave the timer idle
    // only because the editor is detached.
    Services->DetachEditor(Ed);
    EXPECT_FALSE(Services->Popup().IsEditorAdded(Ed));
    EXPECT_TRUE(Services->scpParams->Editors().empty());
    EXPECT_TRUE(Services->sacTemp->Editors().empty());
    Ed->CommandProcessor(ecChar, ".");
    EXPECT_FALSE(Services->Popup().LaunchTimerObject().isActive());

    // Both globals point into the services object, so its destruction has to clear them.
    Services.reset();
    EXPECT_EQ(frmCommonChild, nullptr);
    EXPECT_EQ(CompletionPopup, nullptr);
}

TEST_F(EditorServices, IncrementalSearchKeepsThePopupClosed) {
    bool prepared = false;
    Frame->StartIncrementalSearch();
    ASSERT_TRUE(Frame->IncrementalSearchActive());
    // The assignment is also the return value: the context would be reported as found, and the
    // flag shows whether anyone asked for it.
    Frame->Prepare = [&](TLangsItemInfo&, bool) { return prepared = true; };
    std::string word = "ab";
    // Starts true, so the false expected below must come from the call itself. The popup's own
    // route is tried afterwards.
    bool can = true;
    Services->CompletionExecute(word, can);
    EXPECT_FALSE(can);
    EXPECT_FALSE(prepared);
    Services->Popup().ExecuteAtCaret(Ed);
    EXPECT_FALSE(Services->Popup().Form().isVisible());
}

TEST_F(EditorServices, PreparingAFillTakesTheFileTypesKindAndItsOptions) {
    // Both start with values that no registered options give, so what is checked afterwards was
    // written by the call.
    uint8_t kind = 0;
    TCustomLangOpts* opts = nullptr;
    Services->PrepareCompletion(false, kind, opts);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(opts->LangKind, 5);
    EXPECT_EQ(Services->LanguageKind, 5);
    EXPECT_EQ(Services->Popup().WordDelimiters, GetWordDelimiters(5));
    EXPECT_TRUE(Services->Popup().TriggerChars.test('.'));
    EXPECT_TRUE(Services->UppercaseKeywordsItem->isVisible());
    EXPECT_EQ(Services->UppercaseKeywordsItem->isChecked(), opts->UppercaseKeys);
    EXPECT_EQ(CompletionRequest().FileName, Path("doc.vbs"));

    // The same kind again copies nothing.
    Services->Popup().WordDelimiters = "changed";
    // The kind is still 5, so the marker text survives. A second copy would have replaced it with
    // the delimiters of kind 5.
    Services->PrepareCompletion(false, kind, opts);
    EXPECT_EQ(Services->Popup().WordDelimiters, "changed");

    // Going from kind 5 to kind 6 makes the options be copied again, which overwrites the marker.
    // The uppercase item is hidden for this kind.
    Activate("doc.js");
    Services->PrepareCompletion(false, kind, opts);
    EXPECT_EQ(kind, 6);
    EXPECT_EQ(Services->Popup().WordDelimiters, GetWordDelimiters(6));
    EXPECT_FALSE(Services->UppercaseKeywordsItem->isVisible());
}

TEST_F(EditorServices, TriggerAfterAnUnknownNameOpensNothingTheCommandFills) {
    // The model of the document: the text and one Sub, as a fill leaves them.
    InstallResolverHooks();
    const std::string text = "x.";
    Ed->SetText(text);
    Ed->SetCaretPos(2);
    IPtr<ILangsFile> file = TILangsFile::Create(Path("other.vbs"), 5);
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    // The items are made writable before anything is added to them by hand, without a parse.
    items->GetObject()->ReadOnly = false;
    items->SetSourceText(text);
    items->AddItem("ShowIt", -1, GetLangsOptsList()->GetOpts(5), ikFunction);
    Services->AttachEditor(Ed);
    std::vector<int> kinds;
    // Builds the context by hand at each launch and notes the launch kind while it is current.
    // Reset goes first, since it would wipe later assignments, and ScanCaretContext goes last,
    // since it works on the fields set before it.
    Frame->Prepare = [&](TLangsItemInfo& ii, bool atCaret) {
        EXPECT_TRUE(atCaret);
        kinds.push_back(Services->LaunchKind());
        const std::string line = Ed->GetText();
        ii.Reset();
        ii.SetFileItems(items);
        ii.MoveTo(Ed->CaretPos());
        ii.LineText = line;
        // The text is a single line, so the line starts at 0 and the column equals the caret
        // position: 2 for "x." and 4 for "x = ".
        ii.LineStart = 0;
        ii.CaretCol = Ed->CaretPos();
        ii.CaretLineText.clear();
        ClearDefInfo(ii.DefInfo);
        ScanCaretContext(ii);
        return true;
    };
    Services->Popup().ScheduleAutoTrigger(Ed);
    // Called directly instead of waiting for the timer, which keeps the test independent of the
    // event loop.
    Services->Popup().LaunchTimer();
    EXPECT_FALSE(Services->Popup().Form().isVisible());
    // Proves that the launch did reach the preparation once, as a trigger. Without this, a popup
    // that stayed closed could also mean that nothing was launched.
    ASSERT_EQ(kinds, (std::vector<int>{lkTrigger}));

    // The explicit command at the same place fills the list from the options, in their columns.
    Ed->SetText("x = ");
    Ed->SetCaretPos(4);
    Services->Popup().AutoSelIfOneMatch = false;
    Services->Popup().ExecuteAtCaret(Ed);
    // Stops the test here if the command asked for no context, because the next line reads the
    // second entry.
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[1], lkExplicit);
    // The request names the active document, even though the items in the context belong to
    // other.vbs.
    EXPECT_EQ(CompletionRequest().FileName, Path("doc.vbs"));
    EXPECT_GT(Services->Popup().Items->Count(), 0);
    EXPECT_EQ(Services->Popup().Columns, (std::vector<int>{55, 150}));
    Services->Popup().CloseList();
    RemoveResolverHooks();
    file->GetObject()->Close();
}

TEST_F(EditorServices, TypingADotInAScriptOpensThePopupByItself) {
    Activate("doc.js");
    Ed->SetText("document");
    // The caret stands behind the eight letters of "document", so the dot typed later follows the
    // word directly.
    Ed->SetCaretPos(8);
    Services->AttachEditor(Ed);
    Services->Popup().AutoOnDot = true;
    // The frame's activation sets the trigger characters before any fill.
    FireAppEvent(27, nullptr);
    EXPECT_TRUE(Services->Popup().TriggerChars.test('.'));
    std::vector<int> kinds;
    // Leaves the item info untouched, since only the launch kind matters here.
    Frame->Prepare = [&](TLangsItemInfo&, bool) {
        kinds.push_back(Services->LaunchKind());
        return true;
    };
    Ed->CommandProcessor(ecChar, ".");
    ASSERT_TRUE(Services->Popup().LaunchTimerObject().isActive());
    Services->Popup().LaunchTimer();
    EXPECT_EQ(kinds, (std::vector<int>{lkTrigger}));
    Services->Popup().CloseList();
}

TEST_F(EditorServices, CompletionDoneRunsOncePerCompletion) {
    // Opening the document may leave a request pending. It is taken first, so that the one seen
    // later comes from the completion.
    TakeParseRequest();
    Window->StatusTexts.clear();
    ChainStartPos() = 12;
    Services->CompletionDone();
    EXPECT_TRUE(ParseRequested());
    TakeParseRequest();
    // The first call set the guard, so this one changes nothing: no new parse request, and still a
    // single empty status text after two calls.
    Services->CompletionDone();
    EXPECT_FALSE(ParseRequested());
    EXPECT_EQ(ChainStartPos(), 0);
    EXPECT_EQ(Window->StatusTexts, (std::vector<std::string>{""}));
    std::string word;
    bool can = true;
    Services->CompletionExecute(word, can);  // a new fill clears the guard
    EXPECT_FALSE(Services->Choosing);
}

TEST_F(EditorServices, FrameActivationShowsTheParsingMarkWhileACheckRuns) {
    // The event carries a bare pointer, so the frame is passed as its base type TCustomChildFrame
    // rather than as the test's own class.
    TCustomChildFrame* frame = Frame;
    CheckRunning = true;
    FireAppEvent(27, frame);
    EXPECT_EQ(Panel(Frame, spParsing), rs_doc_parsing);
    // The flag is shared by the whole program, so it must be false again before the test ends. The
    // second event then empties the panel.
    CheckRunning = false;
    FireAppEvent(27, frame);
    EXPECT_EQ(Panel(Frame, spParsing), "");
}

TEST_F(EditorServices, SettingsEventsReadAndWriteTheCompletionSection) {
    TempDir dir;
    InitEditorServices();
    IPtr<TIniFileUTF8> ini(new TIniFileUTF8(dir.Path() + "/s.ini"));
    ini->WriteInteger("scpCode", "width", 333);
    ini->WriteBool("scpCode", "AutoOnDot", false);
    // Event 10 loads the popup's settings from the ini file passed with it; event 13 below stores
    // them into the same file.
    FireAppEvent(10, static_cast<IFPIniFileUTF8*>(ini.get()));
    EXPECT_EQ(Services->Popup().Width(), 333);
    EXPECT_FALSE(Services->Popup().AutoOnDot);
    // Both values differ from what the file held or lacked, so reading back 444 and 3 proves that
    // they were written. The default of 0 in the reads would expose a missing key.
    Services->Popup().SetWidth(444);
    Services->Popup().SmartKeyMode = 3;
    FireAppEvent(13, static_cast<IFPIniFileUTF8*>(ini.get()));
    EXPECT_EQ(ini->ReadInteger("scpCode", "width", 0), 444);
    EXPECT_EQ(ini->ReadInteger("scpCode", "SmartKey", 0), 3);
    DoneEditorServices();
    EXPECT_FALSE(EditorServicesUnitStarted());
}

// Options whose fill asks for a value editor instead of a list.
class TValueKindOpts : public TCustomLangOpts {
public:
    TValueKindOpts() { LangKind = 23; }
    // Adds no list entries. A ValueKind of 4 leads to the editor with two lists, and ValueExtra is
    // split at the equals sign, so "before=after" arrives there as "before" and "after".
    void FillCompletionList(TLangsItemInfo&, TCodeCompletionRec& request) override {
        request.ValueKind = 4;
        request.ValueText = "v";
        request.ValueName = "h";
        request.ValueExtra = "before=after";
    }
};

// Gives the document a language whose completion is a value editor, with the caret at 4, the end
// of "x = ". The context comes from the two frame callbacks, so no parsed model is needed.
class ValueEditors : public EditorServices {
protected:
    void SetUp() override {
        EditorServices::SetUp();
        GetLangsOptsList()->Add(NewLangOpts<TValueKindOpts>());
        // The document's language is the options' own.
        Language.Tag = 23;
        // The editor is given the address of a fixture member, which lives until after TearDown.
        // The tag 23 matches the LangKind of the options added above.
        Ed->SetHighlighter(&Language);
        Ed->SetText("x = ");
        Ed->SetCaretPos(4);
        Services->AttachEditor(Ed);
        Frame->Prepare = [this](TLangsItemInfo& ii, bool) {
            ii.ContextPos = Ed->CaretPos();
            ii.CaretPos = Ed->CaretPos();
            return true;
        };
        Frame->Fill = [this](TLangsItemInfo& ii) {
            ii.ContextPos = Ed->CaretPos();
            return true;
        };
        // Takes the request left by the setup, so that a later one can only come from the
        // completion under test.
        TakeParseRequest();
        // Set after attaching, and counts the commands that reach the editor's own hook. A value
        // editor displaces this hook while it is open and has to put it back.
        Ed->OnBeforeCommand = [this](TSourceEditor&, TSynEditorCommand&, std::string&) { ++OwnHookCalls; };
    }
    void TearDown() override {
        // The dialog hooks are global and hold lambdas that refer to test locals, so they are
        // emptied before the next test can call them.
        ValueDialogHooks() = TValueDialogHooks();
        EditorServices::TearDown();
    }
    TSynTextSyn Language;
    int OwnHookCalls = 0;
};

TEST_F(ValueEditors, TypedLettersOpenNoEditor) {
    int calls = 0;
    ValueDialogHooks().EditValueWithTwoLists = [&](std::string&, const std::string&, const std::string&,
                                                   const std::string&) { return ++calls, true; };
    // Set by hand because CompletionExecute is called directly, without the typing that would
    // start such a launch. It is put back right after the call.
    Services->Popup().LaunchMode = clmLetters;
    std::string word = "ab";
    bool can = true;
    Services->CompletionExecute(word, can);
    Services->Popup().LaunchMode = clmNone;
    EXPECT_FALSE(can);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(Services->Choosing);  // the completion ended
    EXPECT_TRUE(ParseRequested());
}

TEST_F(ValueEditors, TheChosenValueIsInsertedAtOnceACancelledOneNot) {
    std::vector<std::string> texts;
    std::string answer = "#FF0000";
    ValueDialogHooks().EditValueWithTwoLists = [&](std::string& value, const std::string& hint,
                                                   const std::string& before, const std::string& after) {
        texts = {value, hint, before, after};
        // While the editor is up the document does not change.
        Ed->CommandProcessor(ecChar, "z");
        EXPECT_EQ(Ed->GetText(), "x = ");
        value = answer;
        // True accepts the value, false cancels. One lambda serves both halves of the test: the
        // first answer is "#FF0000", the second is empty.
        return !answer.empty();
    };
    Services->Popup().ExecuteAtCaret(Ed);
    EXPECT_EQ(texts, (std::vector<std::string>{"v", "h", "before", "after"}));
    // The value goes in at caret position 4, behind "x = ", without a list or a further key.
    EXPECT_EQ(Ed->GetText(), "x = #FF0000");
    EXPECT_FALSE(Services->Popup().Form().isVisible());
    // The editor's own hook is back.
    const int before = OwnHookCalls;
    // The count is compared with the one taken just before, because earlier commands may have
    // reached the hook as well.
    Ed->CommandProcessor(ecChar, " ");
    EXPECT_EQ(OwnHookCalls, before + 1);

    answer.clear();
    Ed->SetText("x = ");
    Ed->SetCaretPos(4);
    Services->Popup().ExecuteAtCaret(Ed);
    EXPECT_EQ(Ed->GetText(), "x = ");
    // A cancelled editor ends the completion too, and the guard is set. The letter typed next
    // shows that the document accepts input again.
    EXPECT_TRUE(Services->Choosing);
    Ed->CommandProcessor(ecChar, "y");
    EXPECT_EQ(Ed->GetText(), "x = y");
}

TEST_F(ValueEditors, AFileReferenceOpensTheChooserOnTheResolvedFile) {
    std::vector<std::string> started;
    // Notes the name the chooser starts with, then cancels, so nothing is inserted.
    ValueDialogHooks().ExecOpenFileDialog = [&](std::string& fileName, const std::string&, const std::string&) {
        started.push_back(fileName);
        return false;
    };
    // Replaces the fixture's callback with a context that is a file reference. The relative name
    // "lib/util.js" is expected to resolve against the folder of the document.
    Frame->Prepare = [this](TLangsItemInfo& ii, bool) {
        ii.Flags = lifFileReference;
        ii.DirectiveText = "lib/util.js";
        ii.ContextPos = ii.CaretPos = Ed->CaretPos();
        return true;
    };
    Services->Popup().ExecuteAtCaret(Ed);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], Path("lib/util.js"));
}

// A choice made after the fill reads the item the context found; the fill's parse frees the
// records of the file's items, so what the context found before it must not outlive it.
TEST_F(ValueEditors, TheFillsParseDropsTheItemFoundBeforeIt) {
    IPtr<ILangsFile> model;
    Frame->GetCodeModel(model);
    ASSERT_TRUE(model);
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    ASSERT_TRUE(items);
    items->GetObject()->ReadOnly = false;
    const int32_t at = items->AddItem("x", -1, GetLangsOptsList()->GetOpts(23), ikVar);
    TLangsItemInfo& ii = CompletionItemInfo();
    // This item info is shared between fills. Rec is a plain pointer into the records of Items, so
    // it is valid only as long as those records are.
    ii.CurLocate->Items = items;
    ii.CurLocate->ItemIndex = at;
    ii.CurLocate->Rec = items->GetItem(at);
    // Without a pending need the call below could skip the parse, and the checks would say nothing
    // about freed records.
    Frame->SetNeedParse(true);
    ASSERT_EQ(ActiveTextFrame(), Frame);
    ParseActiveModel();
    EXPECT_FALSE(Frame->NeedParse()) << "the fill parsed the document";
    // Record and items must be dropped together; a null Rec beside a kept Items would still lead
    // back to the old item.
    EXPECT_EQ(ii.CurLocate->Rec, nullptr);
    EXPECT_EQ(ii.CurLocate->Items.get(), nullptr);
}

TEST_F(EditorServices, WhileTheTypeBoxIsUpCommandsGoToIt) {
    Services->CaptionTypeBox->show();
    Services->Popup().SetEditor(Ed);
    Services->Popup().Items->AddItem("abc");
    Services->Popup().SetCurrentString("abc");
    struct Case {
        int Command;
        std::string Expected;
    };
    // The cases share one box, so their order counts: it reads "ab" after ecLeft, still "ab" after
    // ecDeleteLastChar, and "abc" after ecChar, although the character passed is "q".
    for (const Case& c : {Case{ecLeft, "ab"}, Case{ecDeleteLastChar, "ab"}, Case{ecChar, "abc"}}) {
        int command = c.Command;
        std::string ch = "q";
        Services->EditorCommandHook(*Ed, command, ch);
        // A command of 0 tells the editor that there is nothing left to carry out. The hook
        // changes its arguments, which is why each case works on copies.
        EXPECT_EQ(command, 0);
        EXPECT_EQ(Services->CaptionTypeBox->itemText(0).toStdString(), c.Expected);
    }
    // Hiding the box does not by itself hand commands back to the editor: the character is still
    // consumed.
    Services->CaptionTypeBox->hide();
    int command = ecChar;
    std::string ch = "q";
    Services->EditorCommandHook(*Ed, command, ch);
    EXPECT_EQ(command, 0);
}

TEST_F(EditorServices, SelectionChangesDescribeTheEntry) {
    std::vector<std::string>& status = Window->StatusTexts;
    status.clear();
    // An empty list: an empty status text.
    Services->CompletionSelectionChanged();
    EXPECT_EQ(status, (std::vector<std::string>{""}));
    // A code item's hint text goes to the status bar.
    IPtr<ILangsFile> file = TILangsFile::Create(Path("sel.vbs"), 5);
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    items->GetObject()->ReadOnly = false;
    const int32_t at = items->AddItem("ShowIt", -1, GetLangsOptsList()->GetOpts(5), ikFunction);
    items->GetItem(at)->Params = "(a)";
    // Links the list entry to its code item by item store and index, from which the status text is
    // then made.
    TCodeCompletionListData data;
    data.Kind = ceLinkedItem;
    data.Items = items;
    data.Index = at;
    Services->Popup().Items->AddItem("ShowIt", &data);
    // Brings the new entry into the filtered list. The status texts are cleared afterwards, so
    // that only the explicit call below is counted.
    Services->Popup().Refilter();
    status.clear();
    Services->CompletionSelectionChanged();
    ASSERT_EQ(status.size(), 1u);
    // Only the name is required, which leaves the exact wording of the hint open.
    EXPECT_NE(status[0].find("ShowIt"), std::string::npos);
    file->GetObject()->Close();
}

TEST_F(EditorServices, AFinishedParseOfTheActiveFileEndsTheChain) {
    IPtr<ILangsFile> active;
    Frame->GetCodeModel(active);
    ASSERT_TRUE(active);
    IPtr<ILangsFile> other = TILangsFile::Create(Path("other.vbs"), 5);
    struct Case {
        ILangsFile* File;
        TLangsFileState State;
        int32_t Expected;
    };
    // The first two cases each miss one condition, the state or the file, and keep the 7. Only
    // swapped items of the active file reset the position to 0.
    for (const Case& c : {Case{active.get(), TLangsFileState::Constructing, 7},
                          Case{other.get(), TLangsFileState::ItemsSwapped, 7},
                          Case{active.get(), TLangsFileState::ItemsSwapped, 0}}) {
        ChainStartPos() = 7;
        TLangsFileStateData data{c.File, c.State};
        FireAppEvent(LangsFileStateEvent(), &data);
        EXPECT_EQ(ChainStartPos(), c.Expected);
    }
    // Only the file created by the test is closed here; the active one came from the frame.
    other->GetObject()->Close();
}

}  // namespace

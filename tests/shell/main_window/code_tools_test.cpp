// The code tools on documents: js-beautify and JSHint for real in the tool process ("-ipc"), the
// messages window, and the automatic checks.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/tidy/html_tidy.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/ipc/ipc_tool_queue.h"
#include "projects/tools/code_tools.h"
#include "projects/tools/js_code_tools.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/startup/command_line.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/tool_windows/messages_window.h"
#include "widgets/messages/messages_frames.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

using Sci = QsciScintillaBase;

// The tools run in a separate process and answer later through the main-thread queue. A test
// therefore starts a command with Run and then serves that queue with Until; a result checked
// without waiting must be one the command settles before it returns.
class CodeToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        IpcToolHooks().Program = ORVIK_PROGRAM;
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        // The program's data: the real scripts and packages, unless a test takes them away.
        std::filesystem::create_directory_symlink(std::string(ORVIK_SOURCE_DIR) + "/data", User.Tmp.Path() + "/prog/data");
        // The program folder is process-wide and is given with its trailing slash. It points into
        // the temporary folder, where data is only a link, so a test can remove the link and leave
        // the real data alone.
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        // Error boxes are collected instead of shown, so tests can count them. The hook holds this
        // fixture's pointer, so TearDown has to take it out again.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        Window.reset();
        // A tool process lives on between commands. Resetting both kinds keeps the next test from
        // being served by a process that was started under this test's hooks.
        for (uint8_t kind : {IpcToolKindJsHint, IpcToolKindBeautifier}) ResetIpcTool(kind);
        // "-jshint" made the tool process's JSHint in this process.
        FreeIpcJsCodeTools();
        // Replaces the whole set, so timeouts a test has shortened return to their defaults along
        // with the program path.
        IpcToolHooks() = TIpcToolHooks();
        SetErrorBoxHook(nullptr);
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        SetProgramFolder("");
        ClearIniCache();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string full = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    // Unlike a full parse and check, this only lets pending events run, so background work started
    // by the opening may still be going on when it returns.
    TfmeChild* Open(const std::string& name, const std::string& text) {
        auto* f = dynamic_cast<TfmeChild*>(Window->OpenFile(Write(name, text), true, false, true, "", true, true));
        EXPECT_TRUE(f);
        QApplication::processEvents();
        return f;
    }
    bool Run(const char* name) {
        // The actions are brought up to date for the document that is active now, before one is
        // executed.
        Window->UpdateActions();
        // True means only that the command was handled: it is also returned when there was nothing
        // to do or when the tool will fail later.
        return Window->Action(name)->Execute();
    }
    TfrmMessages* Messages() { return dynamic_cast<TfrmMessages*>(Window->MessagesWindow()); }
    static bool HasFile(TCustomMessagesFrame* group, const std::string& file) {
        // A missing group counts as not having the file, so this can be polled from the start,
        // before the first finding creates the group.
        return group && group->FileIndex(file, false, false) != -1;
    }
    // The message lines of File as the group's editor holds them.
    static std::vector<std::string> FileMessages(TCustomMessagesFrame* group, const std::string& file) {
        std::vector<std::string> lines;
        auto* frame = dynamic_cast<TSynEditMsgFrame*>(group);
        // A group of another frame class holds no such text and yields an empty list, the same as
        // a file without messages.
        if (!frame) return lines;
        std::istringstream in(frame->FileText(file));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // Serves the main-thread queue until Done holds (the worker answers through it).
    template <class F>
    bool Until(F done) {
        // Real time limits this wait, on a clock that ignores changes of the system time. The
        // condition is asked before the deadline in each round, so one that already holds succeeds
        // at once.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize();
            QApplication::processEvents();
        }
        return true;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Errors;
};

TEST_F(CodeToolsTest, BeautifierFormatsTheDocumentOrOneLanguagesSelection) {
    TfmeChild* js = Open("a.js", "function f(){return 1;}\n");
    // The expected text is indented by four blanks, so the editor's settings are pinned here and
    // not left to their defaults.
    js->Editor()->SetUseTabs(false);
    js->Editor()->SetIndentSize(4);
    EXPECT_TRUE(Run("actJsBeautifier"));
    // The answer arrives through the main-thread queue: the command does not wait for it.
    ASSERT_TRUE(Until([&] { return js->Editor()->GetText().substr(0, 30) == "function f() {\n    return 1;\n}"; }))
        << js->Editor()->GetText();
    EXPECT_TRUE(js->Editor()->isUndoAvailable());
    // Null means that no busy cursor was left behind once the answer had been applied.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const std::string page = "<html><head><style>a{color:red}</style></head>\n<body><script>var a=1</script></body></html>\n";
    TfmeChild* html = Open("p.html", page);
    TqxSynEdit* ed = html->Editor();
    ed->SetUseTabs(false);
    ed->SetIndentSize(2);
    const int css = int(page.find("a{color"));
    // "a{color:red}" is 12 characters long, so exactly the rule is selected, without the
    // surrounding style tags.
    ed->Sci(Sci::SCI_SETSEL, css, css + 12);
    EXPECT_TRUE(Run("actJsBeautifier"));
    // The searched text includes the opening tag, so the formatted rule has to stand where the
    // selection was.
    ASSERT_TRUE(Until([&] { return ed->GetText().find("<style>a {\n  color: red\n}") != std::string::npos; }))
        << ed->GetText();
    // From the script into the markup: two languages, nothing happens.
    const std::string now = ed->GetText();
    // Taken from the text as it is now: formatting the style rule has lengthened everything before
    // the script, so offsets from the original page no longer apply.
    const int script = int(now.find("var a=1"));
    ed->Sci(Sci::SCI_SETSEL, script, int(now.find("</body>")) + 7);
    EXPECT_TRUE(Run("actJsBeautifier"));
    // The command refuses before anything is queued, so this can be checked right away, with no
    // answer to wait for.
    EXPECT_TRUE(IpcToolQueueKeys().empty());
    EXPECT_EQ(ed->GetText(), now);
    EXPECT_TRUE(Errors.empty());
}

// The beautifier indents by the width the editor indents with, in tabs when the editor keeps them;
// an indent of 0 is the editor's way of saying "the tab width".
TEST_F(CodeToolsTest, BeautifierIndentsAsTheEditorDoes) {
    // Step is one level of indentation in the result. In the row with indent 0 and tab width 3 it
    // is three blanks, so the nested return stands behind six.
    const struct {
        const char* Name;
        bool UseTabs;
        int Indent;
        int TabWidth;
        const char* Step;
    } cases[] = {
        {"spaces 2", false, 2, 8, "  "},
        {"spaces 4", false, 4, 8, "    "},
        {"tabs", true, 4, 4, "\t"},
        {"indent size 0", false, 0, 3, "   "},
        {"indent size 0 with tabs", true, 0, 4, "\t"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new file for each case, so that neither the text nor the settings of the case before
        // play a part.
        TfmeChild* js = Open("ind" + std::to_string(n++) + ".js", "function f(){if(a){return 1;}}\n");
        TqxSynEdit* ed = js->Editor();
        ed->SetUseTabs(c.UseTabs);
        ed->Sci(Sci::SCI_SETTABWIDTH, c.TabWidth);
        // Scintilla itself takes an indent of 0 to mean the tab width, so the raw value is set
        // here to see whether the beautifier gets the effective one.
        ed->Sci(Sci::SCI_SETINDENT, c.Indent);
        EXPECT_TRUE(Run("actJsBeautifier")) << c.Name;
        // Two nested blocks show the step once and twice. Only this many characters are compared,
        // so a line end after the last brace does not matter.
        const std::string step = c.Step, want = "function f() {\n" + step + "if (a) {\n" + step + step +
                                                      "return 1;\n" + step + "}\n}";
        EXPECT_TRUE(Until([&] { return ed->GetText().substr(0, want.size()) == want; }))
            << c.Name << ": " << ed->GetText();
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(CodeToolsTest, TextTypedWhileTheBeautifierRunsIsKept) {
    TfmeChild* js = Open("t.js", "function f(){return 1;}\n");
    TqxSynEdit* ed = js->Editor();
    // The worker may finish early, but its answer is applied only when the main-thread queue is
    // served. Nothing does that between here and the insertion, so the typed text is in place
    // first.
    EXPECT_TRUE(Run("actJsBeautifier"));
    // The user types before the answer is applied: the answer is for a text that is gone.
    ed->Sci(Sci::SCI_SETSEL, 0, 0);
    // The 0UL selects the overload that takes a text pointer. With an empty selection at 0 the
    // replacement is a plain insertion.
    ed->SendScintilla(Sci::SCI_REPLACESEL, 0UL, "// typed\n");
    ASSERT_TRUE(Until([] { return IpcToolQueueKeys().empty() && !IpcToolWorkerRunning(); }));
    // An idle worker has delivered its answer, but the call that would apply it may still be
    // queued. These 20 rounds, each waiting up to 10 ms, give it the chance to do harm before the
    // text is compared.
    for (int i = 0; i < 20; ++i) {
        CheckSynchronize(10);
        QApplication::processEvents();
    }
    EXPECT_EQ(ed->GetText(), "// typed\nfunction f(){return 1;}\n");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(CodeToolsTest, NoAnswerOrNoToolProcessLeavesTheDocumentAndSaysSo) {
    TfmeChild* js = Open("b.js", "function f(){return 1;}\n");
    // One millisecond is too short for a process to start and answer, which forces the timeout
    // without a special tool.
    IpcToolHooks().AnswerTimeoutMs = 1;
    IpcToolHooks().StartTimeoutMs = 1;
    EXPECT_TRUE(Run("actJsBeautifier"));
    ASSERT_TRUE(Until([&] { return Errors.size() == 1; }));
    EXPECT_NE(Errors[0].find("JsBeautifier gave no answer"), std::string::npos) << Errors[0];
    EXPECT_EQ(js->Editor()->GetText(), "function f(){return 1;}\n");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Ends the half-started tool, so that the second part has to start a process with the hooks
    // set next.
    ResetIpcTool(IpcToolKindBeautifier);

    // A tool process that cannot start.
    IpcToolHooks() = TIpcToolHooks();
    // The hooks were just reset to their defaults, so this failure comes from the missing program
    // and not from the short limits above.
    IpcToolHooks().Program = User.Tmp.Path() + "/no-such-program";
    EXPECT_TRUE(Run("actJsBeautifier"));
    // Errors still holds the first message, so the second failure makes two; each failed command
    // reports exactly once.
    ASSERT_TRUE(Until([&] { return Errors.size() == 2; }));
    EXPECT_EQ(js->Editor()->GetText(), "function f(){return 1;}\n");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A JSHint run that gives no answer in the tool's time shows no findings and reads as no clean
// file either: the status bar says so, and the findings of an earlier run stay.
TEST_F(CodeToolsTest, AJsHintRunWithoutAnAnswerSaysSoAndKeepsTheOldFindings) {
    TfmeChild* js = Open("slow.js", "var a = 1\n");
    const std::string file = js->GetFileName();
    EXPECT_TRUE(Run("actJsHint"));
    ASSERT_TRUE(Until([&] { return HasFile(Messages()->GroupByName("JsHint"), file); }));
    auto* group = dynamic_cast<TSynEditMsgFrame*>(Messages()->GroupByName("JsHint"));
    ASSERT_TRUE(group);
    // Kept for the comparison at the end. The size check matters: two empty lists would be equal
    // as well and prove nothing.
    const std::vector<std::string> before = FileMessages(group, file);
    ASSERT_EQ(before.size(), 1u);
    // The process that served the first run is dropped, so the next run has to begin with a new
    // one while the limit is 1 ms.
    ResetIpcTool(IpcToolKindJsHint);
    IpcToolHooks().AnswerTimeoutMs = 1;
    // Emptied so that the message waited for can only come from the second run.
    Window->SetStatusText("");
    EXPECT_TRUE(Run("actJsHint"));
    ASSERT_TRUE(Until([&] { return Window->StatusText().find("JsHint gave no answer") != std::string::npos; }))
        << Window->StatusText();
    EXPECT_NE(Window->StatusText().find("slow.js"), std::string::npos) << Window->StatusText();
    EXPECT_EQ(FileMessages(group, file), before);
    // An unanswered check is reported in the status bar alone; the beautifier uses the error box
    // for the same case.
    EXPECT_TRUE(Errors.empty());
}

TEST_F(CodeToolsTest, JsHintFindingsGoToTheMessagesWindowAndJump) {
    TfmeChild* js = Open("h.js", "var a = 1\nvar b = 2;\n");
    EXPECT_TRUE(Run("actJsHint"));
    const std::string file = js->GetFileName();
    ASSERT_TRUE(Until([&] { return HasFile(Messages()->GroupByName("JsHint"), file); }));
    auto* group = dynamic_cast<TSynEditMsgFrame*>(Messages()->GroupByName("JsHint"));
    ASSERT_TRUE(group);
    const std::vector<std::string> lines = FileMessages(group, file);
    // The second line ends in a semicolon, so only the first one gives a finding.
    ASSERT_EQ(lines.size(), 1u);
    // "var a = 1" has 9 characters, and the missing semicolon belongs behind them, in column 10
    // counted from 1.
    EXPECT_EQ(lines[0], "line 1 column 10 - Warning: Missing semicolon. (W033)");
    EXPECT_EQ(Messages()->ActiveGroup(), group) << "activated for the active document";
    js->Editor()->SetCaretPos(0);
    EXPECT_EQ(group->CurrentFile, file);
    EXPECT_TRUE(group->EditorDblClick(0));
    EXPECT_EQ(CaretXY(*js->Editor()).Y, 1);
    EXPECT_EQ(CaretXY(*js->Editor()).X, 10);

    // Clean, then blank: the file's entry goes.
    ReplaceAllEditorText(*js->Editor(), "var a = 1;\n", true);
    EXPECT_TRUE(Run("actJsHint"));
    ASSERT_TRUE(Until([&] { return !HasFile(group, file); }));
    EXPECT_FALSE(Messages()->IsGroupTabVisible(group)) << "its last file went";
    // The entry is gone by now, so an old message is planted to give the blank text something to
    // remove.
    Messages()->SetFileMessages("line 1 column 1 - Warning: old", group, file, 0, true, false);
    ReplaceAllEditorText(*js->Editor(), "  \n", true);
    EXPECT_TRUE(Run("actJsHint"));
    // No waiting here: a blank text is not sent to the tool, and its entry is removed within the
    // command itself.
    EXPECT_FALSE(HasFile(group, file));
}

// A blank script has nothing to check: its check leaves the messages window as it was, with no
// JSHint group made for it (the start's empty script costs no window of messages).
TEST_F(CodeToolsTest, ABlankScriptsCheckMakesNoJsHintGroup) {
    Open("blank.js", "  \n");
    // The window is new in each test, so no earlier run can have made the group; the checks below
    // can follow at once because nothing is queued.
    EXPECT_TRUE(Run("actJsHint"));
    EXPECT_EQ(Messages()->GroupByName("JsHint"), nullptr);
    EXPECT_TRUE(IpcToolQueueKeys().empty()) << "nothing goes to the tool process";
    EXPECT_TRUE(Errors.empty());
}

// The JsHint command in every usage mode: it runs, or the status bar says which mode keeps it off
// for this JavaScript file and where to change it. Other documents are always checked.
TEST_F(CodeToolsTest, JsHintCommandRunsOrSaysWhyInEveryMode) {
    InitCodeTools();
    CreateCodeTools();
    // Runs on each way out of the test, including a failed ASSERT. The tool named other is
    // declared later and is therefore destroyed before DoneCodeTools runs.
    struct TDone {
        ~TDone() { DoneCodeTools(); }
    } done;
    TCodeTool* tool = JsHintTool();
    ASSERT_TRUE(tool);
    // The Node linters stay out of it.
    for (TCodeTool* t : CodeTools())
        if (t != tool && t->Kind() == ctkChecker) {
            // An enabled checker among them would count as another tool and upset the cases for
            // "If No Other Tool".
            t->SetUsage(ctuNever);
            t->SetEnabled(false);
        }
    TCodeTool other("OtherLint", ctkChecker, ctuAlways);
    // The rival has to cover the type of the opened script, otherwise it would not keep JSHint off
    // in the fourth case.
    other.SetFileTypes({11, 29});
    // Mode is the text expected between quotes in the status bar and stays empty where the check
    // runs. The two ctuIfNoOtherTool rows differ only in whether OtherLint is enabled.
    const struct {
        uint8_t Usage;
        bool OtherOn;
        bool Runs;
        const char* Mode;
    } cases[] = {
        {ctuIfProjectConfig, false, false, "If Project Config Exists"},
        {ctuAlways, false, true, ""},
        {ctuNever, false, false, "Never"},
        {ctuIfNoOtherTool, true, false, "If No Other Tool"},
        {ctuIfNoOtherTool, false, true, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The rival's state is set before UpdateEnabled, which works out JSHint's own state from
        // the usage and the other tools; the other way round it would still follow the previous
        // case.
        other.SetEnabled(c.OtherOn);
        tool->SetUsage(c.Usage);
        tool->UpdateEnabled();
        Window->SetStatusText("");
        // Each case opens a file with a new name, so findings from an earlier case cannot satisfy
        // the wait below.
        TfmeChild* js = Open("mode" + std::to_string(n++) + ".js", "var a = 1\n");
        const std::string file = js->GetFileName();
        EXPECT_TRUE(Run("actJsHint")) << c.Mode;
        if (c.Runs) {
            EXPECT_TRUE(Until([&] { return HasFile(Messages()->GroupByName("JsHint"), file); })) << int(c.Usage);
            continue;
        }
        // A refused command has written its reason by the time it returns, so the text is read
        // without waiting.
        const std::string said = Window->StatusText();
        EXPECT_NE(said.find(std::string("\"") + c.Mode + "\""), std::string::npos) << said;
        EXPECT_NE(said.find("Options"), std::string::npos) << said;
        // When another tool is the reason, the message has to name that tool as well as the mode.
        if (c.OtherOn) EXPECT_NE(said.find("OtherLint"), std::string::npos) << said;
        EXPECT_TRUE(IpcToolQueueKeys().empty()) << c.Mode;
    }
    // A page's scripts are checked whatever the mode.
    tool->SetUsage(ctuNever);
    tool->UpdateEnabled();
    // The mode is at its strictest, "Never", and the embedded script has the same missing
    // semicolon; its finding shows that the mode does not apply to pages.
    TfmeChild* page = Open("mode.html", "<html><body><script>var a = 1\n</script></body></html>\n");
    EXPECT_TRUE(Run("actJsHint"));
    EXPECT_TRUE(Until([&] { return HasFile(Messages()->GroupByName("JsHint"), page->GetFileName()); }));
    // The default usage is put back and applied, so that the tool does not stay switched off.
    other.SetEnabled(false);
    tool->SetUsage(tool->DefaultUsage());
    tool->UpdateEnabled();
}

TEST_F(CodeToolsTest, JsHintCommandLineWritesTheReport) {
    const std::string source = Write("c.js", "var a = 1\n");
    const std::string report = User.Tmp.Path() + "/out/r.txt";
    std::ostringstream out;
    // Starts at -1, so the 0 expected below must have been written by the command. The command is
    // run inside this process, not as a separate program.
    int exitCode = -1;
    EXPECT_TRUE(HandleCommandLine({"-jshint", "-f:" + source, "-o:" + report}, out, exitCode));
    // A finding is not a failure: the exit code is 0 although the report contains a warning.
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(LoadTextFile(report).find("line 1 column 10 - Warning: Missing semicolon. (W033)"), std::string::npos)
        << LoadTextFile(report);
    AppState.store(0);
}

TEST_F(CodeToolsTest, AutomaticChecksMarkTheToolsThatRanAndClearTidyMessages) {
    TfmeChild* js = Open("d.js", "var x = 1;\n");
    IPtr<ILangsFile> model;
    js->GetCodeModel(model);
    ASSERT_TRUE(model);
    // Set by hand so that the check after the run shows RunCodeChecks clearing it.
    model->SetFlag(1, true);
    Window->RunCodeChecks(model);
    EXPECT_FALSE(model->HasFlag(1));
    IPtr<IJsonObject> settings;
    model->GetSettings(settings);
    ASSERT_TRUE(settings);
    // The document's settings record which tools ran, so this can be read at once, without waiting
    // for JSHint's findings.
    EXPECT_TRUE(settings->GetBoolean("JsHint"));
    EXPECT_FALSE(settings->GetBoolean("EsLint")) << "the Node linters are off";

    // An HTML document without "<" gets no tidy run and loses its old tidy messages; output that
    // is not tidy's message form clears them too.
    TfmeChild* html = Open("e.html", "just text\n");
    IPtr<ILangsFile> page;
    html->GetCodeModel(page);
    ASSERT_TRUE(page);
    TCustomMessagesFrame* tidy = GetHtmlTidyTool();
    ASSERT_TRUE(tidy);
    // Planted so that the removal below is visible; without an entry the check would pass even if
    // nothing was done.
    Messages()->SetFileMessages("line 1 column 1 - Warning: old", tidy, html->GetFileName(), 0, true, false);
    const std::string text = "just text\n";
    // The text is handed over by pointer, so the local string has to live through the call.
    Window->RunHtmlTidy(page, &text, true);
    EXPECT_FALSE(HasFile(tidy, html->GetFileName()));
    Window->ShowTidyMessages("line 2 column 3 - Warning: x", 1, page);
    EXPECT_TRUE(HasFile(tidy, html->GetFileName()));
    // The entry from the call before is still there, so its absence afterwards shows that output
    // without "line ... column ..." messages clears the file.
    Window->ShowTidyMessages("Tidy found nothing", 1, page);
    EXPECT_FALSE(HasFile(tidy, html->GetFileName()));
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST_F(CodeToolsTest, HtmlTidyCommandReplacesTheTextAndShowsWarnings) {
    InitHtmlTidy();
    // A complete page with doctype and title, so that tidy has nothing to warn about and ends with
    // exit code 0.
    const std::string clean =
        "<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<p>x</p>\n</body>\n</html>\n";
    TfmeChild* page = Open("clean.html", clean);
    ASSERT_EQ(page->GetLanguage(), 1);
    TCustomMessagesFrame* tidy = GetHtmlTidyTool();
    ASSERT_TRUE(tidy);
    // This message does not come from tidy: if it is still there after the run, a run without
    // warnings has not touched the list.
    Messages()->SetFileMessages("line 9 column 9 - Warning: kept", tidy, page->GetFileName(), 0, true, false);
    EXPECT_TRUE(Run("actHtmlTidy"));
    // Checked directly after the command: unlike the beautifier, tidy has finished and replaced
    // the text when Run returns.
    EXPECT_NE(page->Editor()->GetText().find("<title>t</title>"), std::string::npos);
    EXPECT_EQ(FileMessages(tidy, page->GetFileName()),
              std::vector<std::string>{"line 9 column 9 - Warning: kept"})
        << "exit code 0 leaves the messages";
    // A replacement made in several steps would need several undos; one has to bring back the
    // whole original text.
    page->Editor()->undo();
    EXPECT_EQ(page->Editor()->GetText(), clean) << "one undo step";

    // Without a doctype tidy warns (exit code 1): the text is replaced and the warnings shown.
    TfmeChild* bare = Open("bare.html", "<p>x</p>\n");
    EXPECT_TRUE(Run("actHtmlTidy"));
    const std::vector<std::string> lines = FileMessages(tidy, bare->GetFileName());
    ASSERT_FALSE(lines.empty());
    // rfind with start 0 can match only at the very beginning, so this tests that the message
    // starts with "line ".
    EXPECT_EQ(lines[0].rfind("line ", 0), 0u) << lines[0];
    EXPECT_NE(bare->Editor()->GetText().find("<!DOCTYPE html>"), std::string::npos) << bare->Editor()->GetText();
    DoneHtmlTidy();
}

}  // namespace
}  // namespace orvik::test

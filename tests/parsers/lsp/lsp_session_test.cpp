// The language-server connection against the real Python language server (pylsp), started the
// program's way on a loopback port in a fresh HOME; the symbol filler on crafted answers.
#include "parsers/lsp/lsp_options.h"
#include "parsers/lsp/lsp_session.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"
#include "foundation/net/socket_transport.h"
#include "foundation/system/process.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "foundation/tools/tool_ports.h"
#include "parsers/lsp/json_rpc.h"
#include "support/code_model_fixture.h"
#include "support/loopback_server.h"
#include "parsers/support/tool_process_fixture.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <thread>

using namespace orvik;
using namespace orvik::test;

namespace {

// Every message the program writes, in order.
class TRecordingTransport : public TSocketTransportClient {
public:
    // The log and its lock are borrowed from the options object, so they must outlive the
    // transport.
    TRecordingTransport(uint16_t port, const std::string& host, bool framing, std::vector<std::string>* log,
                        std::mutex* lock)
        : TSocketTransportClient(port, host, framing), FLog(log), FLogLock(lock) {}
    // The message is logged before it is sent, so a test that has seen the answer also finds the
    // request in the log. The lock is released before the socket write, which may block.
    bool Send(const std::string& data, int tag) override {
        {
            std::lock_guard g(*FLogLock);
            FLog->push_back(data);
        }
        return TSocketTransportClient::Send(data, tag);
    }

private:
    std::vector<std::string>* FLog;
    std::mutex* FLogLock;
};

// Server options for the tests: the command line can be replaced, and what is sent is recorded.
// The log belongs to the options and not to a transport, so it runs on when a server is restarted.
class TTestServerOpts : public TLangServerOpts {
public:
    TTestServerOpts() {
        LangKind = 9;
        CaseSensitive = true;
    }
    // The command line; the default is pylsp's.
    std::function<bool(std::string&, std::string&, const std::string&, uint16_t)> CommandLine;
    // Counts how often a command line was asked for, which tells whether a start was tried. It is
    // atomic because several threads may ask for a start.
    std::atomic<int> Asked{0};
    std::vector<std::string> Sent;
    std::mutex SentLock;

    // An empty CommandLine means pylsp, so a test returns to the real server by assigning nullptr.
    // The host and port come in already chosen and are only passed on to the program; false means
    // there is no server to start.
    bool GetServerCommandLine(std::string& exe, std::string& params, std::string& host, uint16_t& port) override {
        ++Asked;
        if (CommandLine) return CommandLine(exe, params, host, port);
        if (!FindProgramFile("pylsp", exe)) return false;
        params = "--tcp --host " + host + " --port " + std::to_string(port);
        return true;
    }
    std::unique_ptr<TCustomTransportClient> CreateTransport(const std::string& host, uint16_t port,
                                                            bool framing) override {
        return std::make_unique<TRecordingTransport>(port, host, framing, &Sent, &SentLock);
    }
    // Returns a copy taken under the lock, so the caller can walk it while another thread sends.
    std::vector<std::string> Messages() {
        std::lock_guard g(SentLock);
        return Sent;
    }
    // Counts messages that contain the part; one that has it twice still counts once.
    int Count(const std::string& part) {
        int n = 0;
        for (const std::string& m : Messages()) n += m.find(part) != std::string::npos;
        return n;
    }
};

// Each test gets its own options, session and temporary user. The server is not started in SetUp:
// the first request or an explicit LspEnsureStarted does it, so a test can still change the
// command line or the hooks before that.
class LspSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is set before the lookup below, which has to find pylsp in one of these
        // directories.
        User.Env.Set("PATH", User.Bin + ":/usr/bin:/bin");
        std::string pylsp;
        ASSERT_TRUE(FindProgramFile("pylsp", pylsp)) << "pylsp (python3-pylsp) is needed";
        SetLspTimeouts(TLspTimeouts{30000, 30000, 15000});
        // Test programs run side by side: each looks for its ports in its own stretch, else two servers
        // race for one port and a client may reach the other program's server. The stretches lie below
        // the kernel's ephemeral ports (32768 on), which another test's outgoing connection could take
        // between the port's choice and the server's bind, or which a connect could meet as itself.
        SetLspFirstPort(uint16_t(20000 + (getpid() % 1270) * 10));
        Opts = NewLangOpts<TTestServerOpts>();
        TFileTypeSet types;
        types.set(17);
        Opts->ConnectServer(types);
        // The tests fire application events with the address of an IPtr<ILangsFile> as the frame,
        // and this hook turns that address back into the model.
        SetLspFrameModelHook([](void* frame) { return *static_cast<IPtr<ILangsFile>*>(frame); });
    }
    void TearDown() override {
        // The options go first, before the hooks, limits and first port return to their defaults
        // and before the models are closed.
        Opts.reset();
        SetLspFrameModelHook(nullptr);
        SetLspOpenDocumentsHook(nullptr);
        SetLspTimeouts(TLspTimeouts());
        SetLspFirstPort(LspFirstPort);
        for (auto& f : Files) f->GetObject()->Close();
        // Repeated until no queued main-thread call is left, so none runs into the next test.
        while (CheckSynchronize(0)) {
        }
    }
    // A model of a real file whose items hold Text (the editor's text).
    IPtr<ILangsFile> Model(const std::string& name, const std::string& text, const std::string& disk = "") {
        const std::string path = User.Tmp.Path() + "/src/" + name;
        TIsolatedUser::WriteFile(path, disk.empty() ? text : disk);
        IPtr<ILangsFile> f = TILangsFile::Create(path);
        IPtr<ILangsFileItems> items = TILangsFileItems::Create(f);
        items->SetSourceText(text);
        f->SetNewItems(items, nullptr);
        Files.push_back(f);
        return f;
    }
    // A missing array gives an empty list, entries that are not objects are skipped, and an object
    // without a name adds an empty string.
    static std::vector<std::string> SymbolNames(const IPtr<IJsonArray>& symbols) {
        std::vector<std::string> names;
        for (int i = 0; symbols && i < symbols->Count(); ++i)
            if (IPtr<IJsonObject> o = symbols->GetObject(i)) names.push_back(o->ReadString("name", ""));
        return names;
    }
    TIsolatedUser User;
    std::unique_ptr<TTestServerOpts> Opts;
    std::vector<IPtr<ILangsFile>> Files;
};

// The last line has é before the call of greet, so its byte offset and its protocol position
// differ there: the call is at byte 14 of the line but at character 13.
const std::string kModule =
    "def greet(name):\n"
    "    \"\"\"Says hello to name.\"\"\"\n"
    "    return 'hello ' + name\n"
    "\n"
    "class A:\n"
    "    def m(self):\n"
    "        return 1\n"
    "\n"
    "x = 'é'; y = greet('x')\n";

TEST_F(LspSessionTest, StartsOnAFreePortAndAnswers) {
    // The first free port from the first port on: one the test holds is passed over.
    uint16_t held = 0;
    // Reserving the first free port makes the session's own search go past it, hence the check for
    // a higher port. It is released only after the server has started.
    ASSERT_TRUE(FindFreePort(GetLspFirstPort(), held));
    ReservePort(held);
    IPtr<ILangsFile> file = Model("mod.py", kModule);
    TLangServerSession& session = *Opts->Session;
    IPtr<IJsonArray> symbols;
    // The first request starts the server and returns once the symbols are there.
    ASSERT_TRUE(session.LspDocumentSymbol(file, symbols));
    ReleasePort(held);
    EXPECT_GT(session.Port(), held);
    EXPECT_TRUE(IsPortReserved(session.Port()));
    std::vector<std::string> names = SymbolNames(symbols);
    for (const char* n : {"greet", "A", "m", "x"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;

    std::vector<std::string> sent = Opts->Messages();
    ASSERT_GE(sent.size(), 2u);
    // The handshake order is fixed by the protocol: the initialize request first, then the
    // initialized notification, which carries no id.
    EXPECT_NE(sent[0].find("\"id\": \"1\",\"method\": \"initialize\""), std::string::npos);
    EXPECT_NE(sent[1].find("\"method\": \"initialized\""), std::string::npos);
    EXPECT_EQ(sent[1].find("\"id\""), std::string::npos);

    IPtr<IJSONData> contents;
    ASSERT_TRUE(session.LspHover(file, 0, 5, contents));
    std::string hover;
    ASSERT_TRUE(LspHoverText(contents, hover));
    EXPECT_NE(hover.find("Says hello to name."), std::string::npos) << hover;

    // greet used after a non-ASCII character on the last line.
    const int32_t use = int32_t(kModule.rfind("greet"));
    int32_t line, character;
    LspPositionOf(kModule, use, line, character);
    TLspLocationArray locations;
    ASSERT_TRUE(session.LspDefinition(file, line, character, locations));
    EXPECT_EQ(locations[0].FileName, file->GetFileName());
    EXPECT_EQ(locations[0].Range.StartPos, int32_t(kModule.find("greet")));
    EXPECT_EQ(locations[0].Range.EndPos, int32_t(kModule.find("greet") + 5));
}

TEST_F(LspSessionTest, LifecycleOfTheServer) {
    IPtr<ILangsFile> file = Model("life.py", kModule);
    TLangServerSession& session = *Opts->Session;
    // Two threads asking at once start one server.
    std::atomic<int> ok{0};
    // Each thread adds 1 on success, so 2 together with a single start means the second caller
    // shared the server of the first.
    std::thread a([&] { ok += session.LspEnsureStarted(); });
    std::thread b([&] { ok += session.LspEnsureStarted(); });
    a.join();
    b.join();
    EXPECT_EQ(ok, 2);
    EXPECT_EQ(session.ServerStarts(), 1);
    // A server that is killed: the next request starts a new one.
    IPtr<TJob> job = session.Job();
    ASSERT_TRUE(job);
    job->Terminate(9);
    // Waits until the process has really ended; otherwise the next request could still meet the
    // dying server.
    ASSERT_TRUE(job->Leader()->Wait(10000));
    IPtr<IJsonArray> symbols;
    EXPECT_TRUE(session.LspDocumentSymbol(file, symbols));
    EXPECT_EQ(session.ServerStarts(), 2);
    // A project closing stops the server; its process group is gone.
    job = session.Job();
    // The job is fetched again because the earlier one belongs to the killed server. Holding it
    // lets the test watch the process after the session has let go of it.
    ASSERT_TRUE(job);
    FireAppEvent(17, nullptr);
    EXPECT_FALSE(session.Started());
    ASSERT_TRUE(job->Leader()->Wait(10000));
    // The group's other members get the kill too, but may still be dying when the leader is reaped.
    EXPECT_TRUE(WaitFor([&] { return !job->IsActive(); }, 10000));
}

// A failed start is remembered: later requests fail at once without asking for a command line,
// until the project-closing event clears the mark.
TEST_F(LspSessionTest, NoCommandLineFailsUntilAProjectCloses) {
    Opts->CommandLine = [](std::string&, std::string&, const std::string&, uint16_t) { return false; };
    IPtr<ILangsFile> file = Model("none.py", kModule);
    TLangServerSession& session = *Opts->Session;
    IPtr<IJsonArray> symbols;
    EXPECT_FALSE(session.LspDocumentSymbol(file, symbols));
    EXPECT_TRUE(session.Failed());
    EXPECT_FALSE(session.LspDocumentSymbol(file, symbols));
    EXPECT_EQ(Opts->Asked, 1) << "not tried again";
    // A server that ends at once is given up without waiting for the connect limit.
    SetLspTimeouts(TLspTimeouts{600000, 30000, 15000});
    // The shell exits before it listens on the port. With a connect limit of ten minutes, the test
    // would hang here if the session waited for the limit instead of noticing the exit.
    Opts->CommandLine = [](std::string& exe, std::string& params, const std::string&, uint16_t) {
        exe = "/bin/sh";
        params = "-c \"exit 0\"";
        return true;
    };
    FireAppEvent(17, nullptr);
    EXPECT_FALSE(session.Failed());
    EXPECT_FALSE(session.LspEnsureStarted());
    // One call for the refused command line and one for the shell; the repeated request in between
    // added none.
    EXPECT_EQ(Opts->Asked, 2);
    // With a working command line after the next project closing.
    Opts->CommandLine = nullptr;
    FireAppEvent(17, nullptr);
    // CommandLine is empty again, so this start uses pylsp.
    EXPECT_TRUE(session.LspDocumentSymbol(file, symbols));
}

TEST_F(LspSessionTest, DocumentsAreMirrored) {
    IPtr<ILangsFile> open = Model("open.py", "def from_editor():\n    pass\n", "def from_disk():\n    pass\n");
    // The hook must be in place before the first request, because the open documents are sent when
    // the server starts.
    SetLspOpenDocumentsHook([&] { return std::vector<IPtr<ILangsFile>>{open}; });
    TLangServerSession& session = *Opts->Session;
    IPtr<IJsonArray> symbols;
    ASSERT_TRUE(session.LspDocumentSymbol(open, symbols));
    // The file on disk defines from_disk, so this name can only come from the editor's text.
    EXPECT_EQ(SymbolNames(symbols), std::vector<std::string>{"from_editor"}) << "opened at the start";

    IPtr<ILangsFile> later = Model("later.py", "def sent_text():\n    pass\n", "def disk_text():\n    pass\n");
    FireAppEvent(21, &later);
    // The server reads a document it was just sent on a worker of its own: a busy machine may
    // answer the first question before it knows the document.
    bool answered = false;
    // Up to 20 tries with a quarter of a second between them. A call that succeeds but leaves no
    // symbol array does not count as an answer.
    for (int i = 0; i < 20 && !(answered = session.LspDocumentSymbol(later, symbols) && symbols); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(answered);
    EXPECT_EQ(SymbolNames(symbols), std::vector<std::string>{"sent_text"});
    // Edited and not saved: the next request sends the text first.
    IPtr<ILangsFileItems> items;
    later->GetItems(items);
    // The text is changed in the items without any event, so the request itself has to notice that
    // the server's copy is old.
    items->SetSourceText("def edited():\n    pass\n");
    ASSERT_TRUE(session.LspDocumentSymbol(later, symbols));
    EXPECT_EQ(SymbolNames(symbols), std::vector<std::string>{"edited"});

    IPtr<ILangsFile> script = Model("page.js", "function f() {}\n");
    // The event must add no message at all for this file, so the whole log is compared and not
    // just the didOpen count.
    const size_t before = Opts->Messages().size();
    FireAppEvent(21, &script);
    EXPECT_EQ(Opts->Messages().size(), before) << "not a served file type";

    FireAppEvent(24, &later);
    EXPECT_EQ(Opts->Count("textDocument/didSave"), 1);
    // The save notification carries the full text, and its line feeds appear as \n escapes inside
    // the JSON string.
    EXPECT_NE(Opts->Messages().back().find("def edited():\\n    pass\\n"), std::string::npos);
    FireAppEvent(22, &later);
    EXPECT_EQ(Opts->Count("textDocument/didClose"), 1);
    // One for the document open at the start and one for later.py: the edit was sent without
    // opening the document again, and page.js was never opened.
    EXPECT_EQ(Opts->Count("textDocument/didOpen"), 2);
}

TEST_F(LspSessionTest, CompletionAndDeclarationThroughTheServer) {
    // The text ends right after the dot, where the caret is put, so the completion has to offer
    // the members of A.
    const std::string text = kModule + "A().";
    IPtr<ILangsFile> file = Model("use.py", text);
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.File = file;
    info.CaretPos = int32_t(text.size());
    TCodeCompletionRec request;
    Opts->FillCompletionList(info, request);
    bool hasM = false;
    // pylsp's label shows the parameters: "m()".
    for (const std::string& label : request.InsertList) hasM |= label == "m" || label.rfind("m(", 0) == 0;
    EXPECT_TRUE(hasM);

    // The caret stands inside the name, two characters into the last greet. The lookup fills the
    // same info record with the file and offset of the definition and with the hover text.
    info.CaretPos = int32_t(text.rfind("greet") + 2);
    EXPECT_TRUE(Opts->FindDeclaration(info));
    EXPECT_EQ(info.DeclFile, file->GetFileName());
    EXPECT_EQ(info.DeclPos, int32_t(text.find("greet")));
    EXPECT_NE(info.HintDescription.find("Says hello"), std::string::npos);
    // A blank line: nothing there.
    TLangsItemInfo none;
    none.SetFileItems(items);
    none.File = file;
    // The match begins at the line feed that ends the line before, so one further is the blank
    // line itself.
    none.CaretPos = int32_t(text.find("\n\nclass") + 1);
    EXPECT_FALSE(Opts->FindDeclaration(none));
}

// ---- the symbol filler ----

class LspFillerTest : public CodeModelTest {
protected:
    void SetUp() override {
        Opts = NewLangOpts<TTestServerOpts>();
        Opts->CommandLine = [](std::string&, std::string&, const std::string&, uint16_t) { return false; };
    }
    // The form of the answer is chosen by its first entry: selectionRange occurs in the
    // hierarchical form, and anything else is read as the flat form. The running number gives each
    // call a file of its own, and the -1 passed to the hierarchical reader stands for having no
    // parent.
    IPtr<ILangsFileItems> FillFrom(const std::string& answer, const std::string& text) {
        IPtr<ILangsFile> f = NewFile("/src/s" + std::to_string(++Count) + ".py", 9);
        TLangsFillFileItemsRec r;
        r.Items = TILangsFileItems::Create(f);
        r.Items->SetSourceText(text);
        r.Items->GetObject()->ReadOnly = false;
        TLangServerFillFileItems filler(r);
        filler.Options = Opts.get();
        IPtr<TJsonValue> value;
        EXPECT_TRUE(JsonParseDocument(answer, value, nullptr));
        IPtr<IJsonArray> symbols = JsonArrayOf(value);
        IPtr<IJsonObject> first;
        if (symbols->TryGetObject(0, first) && first && first->Exists("selectionRange"))
            filler.LspFillFromDocumentSymbols(symbols, -1);
        else
            filler.LspFillFromSymbolInformation(symbols);
        return r.Items;
    }
    // Gives a location member without outer braces, to be placed inside a symbol object. The range
    // stays on one line.
    static std::string Loc(int line, int from, int to) {
        return "\"location\":{\"uri\":\"file:///src/s.py\",\"range\":{\"start\":{\"line\":" + std::to_string(line) +
               ",\"character\":" + std::to_string(from) + "},\"end\":{\"line\":" + std::to_string(line) +
               ",\"character\":" + std::to_string(to) + "}}}";
    }
    std::unique_ptr<TTestServerOpts> Opts;
    int Count = 0;
};

TEST_F(LspFillerTest, FlatAnswers) {
    const std::string text = "class A:\n  def m(self): pass\n";
    IPtr<ILangsFileItems> items = FillFrom(
        "[{\"name\":\"A\",\"kind\":5," + Loc(0, 6, 7) + "},{\"name\":\"m\",\"kind\":6,\"containerName\":\"A\"," +
            Loc(1, 6, 7) + "},{\"kind\":13},{\"name\":\"I\",\"kind\":11,\"deprecated\":true},{\"name\":\"odd\","
            "\"kind\":27},{\"name\":\"late\",\"containerName\":\"B\",\"kind\":13},{\"name\":\"B\",\"kind\":5}]",
        text);
    // Seven entries but six items: the one with only a kind has no name and is dropped, so the
    // later items move up by one.
    ASSERT_EQ(items->Count(), 6);
    const TLangsVarInfRec& a = *items->GetItem(0);
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(a.Kind, ikClass);
    EXPECT_EQ(a.StartPos, 6);
    EXPECT_EQ(a.EndPos, 7);
    const TLangsVarInfRec& m = *items->GetItem(1);
    EXPECT_EQ(m.ParentIndex, 0);
    EXPECT_EQ(m.Kind, ikMethod);
    EXPECT_EQ(m.StartPos, int32_t(text.find("m(")));
    EXPECT_EQ(items->GetItem(2)->Name, "I");
    EXPECT_EQ(items->GetItem(2)->Kind, ikClass);
    // The deprecated entry sets this flag bit, and A without that member leaves it clear.
    EXPECT_TRUE(items->GetItem(2)->Flags & 0x40000000);
    EXPECT_FALSE(items->GetItem(0)->Flags & 0x40000000);
    // The protocol's symbol kinds end at 26, so 27 has no item kind; the item is kept with kind 0.
    EXPECT_EQ(items->GetItem(3)->Kind, 0);
    EXPECT_EQ(items->GetItem(4)->ParentIndex, -1) << "a container that comes later is no parent";
}

TEST_F(LspFillerTest, HierarchicalAnswersAndAFailedConnection) {
    const std::string range = "{\"start\":{\"line\":0,\"character\":6},\"end\":{\"line\":0,\"character\":7}}";
    IPtr<ILangsFileItems> items = FillFrom(
        "[{\"name\":\"A\",\"kind\":5,\"range\":" + range + ",\"selectionRange\":" + range +
            ",\"children\":[{\"name\":\"m\",\"kind\":6,\"range\":" + range + ",\"selectionRange\":" + range + "}]}]",
        "class A:\n  def m(self): pass\n");
    ASSERT_EQ(items->Count(), 2);
    // The child's parent index is the position of the enclosing symbol in the item list, not a
    // name lookup as in the flat form.
    EXPECT_EQ(items->GetItem(1)->ParentIndex, 0);
    EXPECT_EQ(items->GetItem(0)->StartPos, 6);

    // A connection that cannot be made: no items, the fill counts as done.
    TFileTypeSet types;
    types.set(17);
    // Connecting here only sets up the session; the start is tried in the fill below and fails on
    // the refused command line.
    Opts->ConnectServer(types);
    IPtr<ILangsFile> f = NewFile("/src/failed.py", 9);
    TLangsFillFileItemsRec r;
    r.Items = TILangsFileItems::Create(f);
    r.Items->SetSourceText("x = 1\n");
    r.Items->GetObject()->ReadOnly = false;
    TLangServerFillFileItems filler(r);
    filler.Options = Opts.get();
    EXPECT_TRUE(filler.Fill(r));
    EXPECT_EQ(r.Items->Count(), 0);
    // The second fill meets a session that has already failed and must still report that it is
    // done.
    EXPECT_TRUE(filler.Fill(r));
}

}  // namespace

/*
 * Runs and debugs Python scripts through two back ends: pdb, driven by text lines sent to the
 * launched process, and debugpy's adapter, driven by requests over a socket. For pdb,
 * BuildCommandLine puts a wrapper module before the script, HandleOutput turns the location lines
 * into pauses, and questions about values are queued with callbacks that parse the replies. For
 * debugpy, BuildCommandLine must run first, because it sets the port, host and script arguments
 * that CreateTransport and GetLaunchArguments use later. Whether an interpreter can load the
 * adapter is kept in a map under a lock, shared by the command checks and the install message.
 * RegisterPythonDebuggers hands both debuggers to the manager.
 */
#include "debug/python/python_debuggers.h"
#include "debug/framework/later_answer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <mutex>
#include <set>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/store/file_items_intf.h"
#include "debug/files/debug_files.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/helpers.h"
#include "foundation/core/types.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/net/socket_transport.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/environment.h"
#include "foundation/system/process.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

// Cuts blanks and all control characters, line ends included. The unsigned cast matters: as signed
// values, the bytes of UTF-8 letters would be negative and be cut as well.
std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string Unquoted(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// The interpreter of a command as a path; empty when there is none.
std::string InterpreterPath(const std::string& exe) {
    std::string program = Unquoted(exe);
    if (program.empty()) return std::string();
    // A bare name such as "python3" is looked up as a program, while one with a slash must be a
    // regular file. stat follows symbolic links, so a link to an interpreter passes.
    if (program.find('/') == std::string::npos) return ResolveProgramPath(program);
    struct stat st;
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    return program;
}

// A port on the loopback that nobody uses now, for the adapter to listen on.
int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    socklen_t len = sizeof a;
    // The port in the address is still 0, which lets the system choose a free one; getsockname
    // then reads back which it was. If a step fails the result is 0, and the caller keeps the port
    // it had.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The result of one import test, with the interpreter's modification time at that moment. A
// different time later makes the entry stale.
struct TAdapterCheck {
    int64_t Time = 0;
    bool Ok = false;
};
// Guards gChecks; held for the look-up and the update, not while an interpreter runs.
std::mutex gChecksLock;
std::map<std::string, TAdapterCheck> gChecks;

int64_t FileTime(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    // One number in nanoseconds: 2 seconds and 5 nanoseconds give 2000000005. Whole seconds would
    // miss a file replaced within the same second.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool RunAdapterImport(const std::string& interpreter) {
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    TSpawnOptions o;
    o.Program = interpreter;
    o.Args = {"-c", "import debugpy.adapter"};
    o.StdOut = devNull;
    o.StdErr = devNull;
    TProcessHandle p = SpawnProcess(o);
    // The child has its own copies by now, so the parent's descriptor can go whether or not the
    // start succeeded.
    if (devNull >= 0) ::close(devNull);
    if (!p) return false;
    // An interpreter that hangs counts as having no adapter. The second wait gives the terminated
    // process time to end.
    if (!p->Wait(3000)) {
        p->Terminate(1);
        p->Wait(1000);
        return false;
    }
    return p->ExitCode() == 0;
}

}  // namespace

void OfferPythonDownload() {
    if (!IsMainThread()) return;
    std::string text = FormatText(QuestDownloadText(), {"Python", PythonDownloadUrl});
    // The Debian hint becomes the second line of the text: it goes in behind the first "\r\n",
    // hence the 2. A text of one line gets it at the end.
    const size_t lineEnd = text.find("\r\n");
    const std::string debian = "On Debian: apt install python3 (the Debian package python3).";
    if (lineEnd != std::string::npos) text.insert(lineEnd + 2, debian + "\r\n");
    else text += "\r\n" + debian;
    if (ShowConfirmBox(text, false)) ShellOpen(PythonDownloadUrl, "", "", false);
}

void PipInstall(const std::string& package, const std::string& interpreter) {
    // pip refuses to install into Debian's own python3: name the Debian package instead
    const std::string name = package == "ptvsd" ? "debugpy" : package;
    DebugShowMessageDlg("\"" + name + "\" is not installed. Install the Debian package python3-" + name +
                            " (apt install python3-" + name + ").",
                        dbgMtInformation, dbgMbOK);
    // Installing a package does not change the interpreter's file time, so a remembered "no" would
    // stay valid after it. Dropping the entry makes the next check run the import again.
    ForgetPythonAdapterCheck(interpreter);
}

std::string PythonToolsFolder() {
    const std::string tools = GetToolsFolder();
    const std::string file = std::string(PythonDebugWrapper) + ".py";
    // The folder that holds the wrapper wins; otherwise the data folder's tools are named without
    // a look at whether the wrapper is there.
    if (CheckFileExists(tools + file)) return ExcludeTrailingPathDelimiter(tools);
    return ExcludeTrailingPathDelimiter(GetDataFolder() + "tools/");
}

bool PythonHasDebugAdapter(const std::string& interpreter) {
    // Read before the import, so that an interpreter replaced while the test runs leaves an old
    // time in the entry and is tested again.
    const int64_t time = FileTime(interpreter);
    {
        std::lock_guard lock(gChecksLock);
        auto it = gChecks.find(interpreter);
        if (it != gChecks.end() && it->second.Time == time) return it->second.Ok;
    }
    // Runs without the lock, as it may take seconds. Two threads may therefore test the same
    // interpreter at once; both then store under the same key.
    const bool ok = RunAdapterImport(interpreter);
    std::lock_guard lock(gChecksLock);
    gChecks[interpreter] = {time, ok};
    return ok;
}

void ForgetPythonAdapterCheck(const std::string& interpreter) {
    std::lock_guard lock(gChecksLock);
    gChecks.erase(interpreter);
}

// ---- the launcher ------------------------------------------------------------------------------

void TPythonMSSysCommand::PrepareStartup(TSpawnOptions& options, int& creationFlags) {
    TMSSysCommand::PrepareStartup(options, creationFlags);
    creationFlags &= ~0x10;  // no console window of its own
    // Set after the inherited preparation, so that this value stands. HandleOutput depends on
    // reading pdb's lines.
    Redirect = true;
}

// ---- pdb ---------------------------------------------------------------------------------------

TPythonDebugger::TPythonDebugger() { Name = "python"; }

TSysCommandClass TPythonDebugger::LauncherClass() { return &NewSysCommand<TPythonMSSysCommand>; }

int TPythonDebugger::GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                                 bool* modified) {
    // Offers a command for plain runs only, and none when one for this interpreter exists. The
    // result is the number of commands added, 0 or 1.
    if (!noDebug || CommandExistsForExe(PythonFileType, PythonProgram, "", commands)) return 0;
    TCommandInfo* c = node ? AddDefaultRunCommand(commands, nextId, node, PythonProgram, "Python", PythonFileType,
                                                  true, "Python", "")
                           : AddCommandInfo(commands, PythonFileType, "Python", nextId++, "Python");
    if (!c) return 0;
    c->Exe = PythonProgram;
    c->Console = true;
    if (node && modified) *modified = true;
    return 1;
}

bool TPythonDebugger::BuildCommandLine() {
    TTerminalDebugger::BuildCommandLine();
    if (Command.ProgramMissing) {
        OfferPythonDownload();
        return false;
    }
    // HandleOutput treats the first stop of a run differently from later ones, so the flag must be
    // reset for each start.
    FirstPromptSeen = false;
    if (!NoDebug) ExpectPrompt();  // pdb's first prompt comes before any command
    ReplaceUrlParam(QuoteStartUrl(StartUrl), true);
    if (!NoDebug) {
        // "-m" looks the wrapper up as a module, so its folder must be on Python's search path.
        AddFolderToEnvPath(PythonToolsFolder(), "PYTHONPATH");
        // "-u" turns off output buffering; into a pipe Python would otherwise hold lines back, and
        // stops would show late. The script and its arguments follow the wrapper's name, so the
        // placeholder must have been replaced before.
        Params = std::string("-u -m ") + PythonDebugWrapper + " " + Params;
        Redirect = true;
    }
    return true;
}

bool TPythonDebugger::Disconnect() {
    SendLine("q");
    return true;
}

bool TPythonDebugger::DoSetBreakpoint(const std::string& fileName, int line, int, bool enable) {
    // pdb gets "b /w/a.py:12" to set and "cl /w/a.py:12" to clear. Disabling therefore removes the
    // breakpoint in pdb.
    SendLine((enable ? "b " : "cl ") + fileName + ":" + std::to_string(line));
    return true;
}

void TPythonDebugger::ReadValueAnswer(const std::string& answer, TDebugPropertyInfo& info) {
    std::string reply = answer;
    // The prompt has no line end, so it stands in front of the answer on the same line: "(Pdb) 5"
    // becomes "5".
    for (size_t at; (at = reply.find("(Pdb)")) != std::string::npos;) reply.erase(at, 5);
    // what pdb still had to say about the stop may come first
    std::string value;
    size_t start = 0;
    while (start < reply.size()) {
        size_t end = reply.find('\n', start);
        if (end == std::string::npos) end = reply.size();
        const std::string line = reply.substr(start, end - start);
        start = end + 1;
        const std::string t = Trimmed(line);
        // Drops the location line "> file(line)", the source line "-> code" and marks such as
        // "--Return--". The remaining lines keep their breaks, since a large value may be printed
        // over several.
        if (t.rfind("-> ", 0) == 0 || t == "->" || t.rfind("> ", 0) == 0 || t.rfind("--", 0) == 0) continue;
        value += line + "\n";
    }
    info.Value = Trimmed(value);
    // A value like "<__main__.A object at 0x7f00>" shows nothing of its members, so it can be
    // opened, and DoGetVariables then asks for its __dict__. Lists and numbers are printed in full
    // and get no children.
    info.HasChildren = !info.Value.empty() && info.Value[0] == '<';
}


bool TPythonDebugger::DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
    if (request && request->Callback) {
        const TLaterAnswer answer = TakeLaterAnswer(request);
        // The callback keeps copies of the name and the answer, not a reference to info, because
        // this method returns before pdb replies. Without a reply an empty list is given, so that
        // the request still ends.
        QueryLater("pp " + expr, QueryMs, [answer, name = info.Name](bool answered, const std::string& reply) {
            if (!answered) {
                answer.Give({});
                return;
            }
            TDebugPropertyInfo value;
            value.Name = name;
            ReadValueAnswer(reply, value);
            answer.Give({value});
        });
        return true;
    }
    // the answer comes only through a request: nothing waits for pdb
    return false;
}

void TPythonDebugger::DoSetValueLater(const std::string& name, const std::string& value,
                                      TDebugAsyncRequest* request) {
    if (!request || !request->Callback) return;
    // The reply is not read: the empty list only tells the requester that the assignment has been
    // dealt with, whether or not pdb answered.
    const TLaterAnswer answer = TakeLaterAnswer(request);
    // "!" makes it a statement: "c=5" alone is pdb's continue command
    QueryLater("!" + name + "=" + value, QueryMs, [answer](bool, const std::string&) { answer.Give({}); });
}

// Turns a printed dictionary into properties: "{'a': 1, 'b': <A object>}" gives a = 1 and b = <A
// object>, the latter with children. Without an opening brace or its match, props stays as it was.
void TPythonDebugger::ParseDictAnswer(const std::string& reply, TDebugPropertyInfoArray& props) {
    const size_t open = reply.find('{');
    if (open == std::string::npos) return;
    int depth = 0;
    size_t close = std::string::npos;
    // Counts the depth to find the matching brace: in "{'a': {}}" it goes 1, 2, 1, 0, and the last
    // brace ends the search.
    for (size_t i = open; i < reply.size(); ++i) {
        if (reply[i] == '{') ++depth;
        else if (reply[i] == '}' && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close == std::string::npos) return;
    const std::string inner = reply.substr(open + 1, close - open - 1);
    size_t start = 0;
    // The last part sets the comma to the end and so start to size + 1, which ends the loop. Empty
    // braces give one empty part, which is skipped.
    while (start <= inner.size()) {
        size_t comma = inner.find(',', start);
        if (comma == std::string::npos) comma = inner.size();
        const std::string part = Trimmed(inner.substr(start, comma - start));
        start = comma + 1;
        if (part.empty()) continue;
        // The first colon separates name and value, so a value may hold more of them: "'t': 'a:b'"
        // gives t = 'a:b'.
        const size_t colon = part.find(':');
        if (colon == std::string::npos) continue;
        std::string name = Trimmed(part.substr(0, colon));
        const std::string value = Trimmed(part.substr(colon + 1));
        if (value.empty()) continue;
        while (!name.empty() && (name.front() == '\'' || name.front() == '"')) name.erase(0, 1);
        while (!name.empty() && (name.back() == '\'' || name.back() == '"')) name.pop_back();
        TDebugPropertyInfo prop;
        prop.Name = name;
        prop.Value = value;
        prop.HasChildren = value[0] == '<';
        props.push_back(std::move(prop));
    }
}

// Decides which names from the model are put to pdb. A name such as "self.x" is refused for its
// dot, and so is one that starts with a digit.
bool TPythonDebugger::IsVariableName(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // bytes of a UTF-8 letter are 0x80 and above; Python takes letters of any script
        if (!(c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// With a path, asks for the members of that object through its __dict__. Without one, takes the
// names visible at the current stop from the parsed file and asks pdb for their values. In both
// cases the values come only through the request's callback.
bool TPythonDebugger::DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool,
                                     TDebugAsyncRequest* request) {
    const bool later = request && request->Callback;
    if (!path.empty()) {
        if (later) {
            const TLaterAnswer answer = TakeLaterAnswer(request);
            QueryLater("pp " + path + ".__dict__", QueryMs, [answer](bool, const std::string& reply) {
                TDebugPropertyInfoArray members;
                ParseDictAnswer(reply, members);
                answer.Give(members);
            });
            return true;
        }
        return false;
    }
    // Without a stop in a known file there is no scope to take names from.
    if (!Location || Location->FileIndex < 0) return false;
    TDebugFileRec rec;
    GetDebugFileRec(Location->FileIndex, rec);
    IPtr<ILangsFile> model = rec.Model;
    if (!model)
        if (TLangsFilesList* files = GetLangsFilesList()) files->FindFile(rec.FileName, model);
    if (!model) return false;
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    std::vector<std::string> names;
    if (!items) return false;
    const int column = std::max(1, Location->Column);
    if (!items->GetScopeVarNamesAt(names, Location->Line, column)) {
        // a filled model may no longer hold its text: place the stop in the file's own
        std::string text;
        int index = 0;
        if (!ReadFileBytes(rec.FileName, text) || !LineColToCharIndex(text, Location->Line, column, 0, index) ||
            !items->GetScopeVarNames(names, index))
            return false;
    }
    std::vector<std::string> asked;
    for (const std::string& name : names)
        if (IsVariableName(name)) asked.push_back(name);
    if (later) {
        // one question per name, in order; the list goes back when the last is answered
        struct TCollect {
            TLaterAnswer Answer;
            TDebugPropertyInfoArray Vars;
            // Questions still open; the callback that brings it to zero gives the answer.
            size_t Left = 0;
        };
        // Shared by the callbacks of all questions, so it lives until the last of them is gone.
        auto collect = std::make_shared<TCollect>();
        collect->Answer = TakeLaterAnswer(request);
        // Must be set before the first question is queued, as the callbacks count down from it.
        collect->Left = asked.size();
        if (asked.empty()) {
            // No question means no callback to give the answer. It is queued instead of given
            // here, so that the requester gets it after this call, as in the other cases.
            TThread::ForceQueue(nullptr, [collect] { collect->Answer.Give({}); });
            return true;
        }
        for (const std::string& name : asked)
            QueryLater("pp " + name, QueryMs, [collect, name](bool answered, const std::string& reply) {
                // A name without an answer is left out but still counted below: for a, b and c
                // with b unanswered, Left goes 2, 1, 0 and the list holds a and c.
                if (answered) {
                    TDebugPropertyInfo prop;
                    prop.Name = name;
                    ReadValueAnswer(reply, prop);
                    collect->Vars.push_back(std::move(prop));
                }
                if (--collect->Left == 0) collect->Answer.Give(collect->Vars);
            });
        return true;
    }
    return false;
}

// Splits pdb's "file(line)function" text. For "/w/a (2)/m.py(12)run()" the first bracket holds
// digits, but "/w/a" is no file; the second gives "/w/a (2)/m.py", "12" and "run()".
bool TPythonDebugger::SplitLocation(const std::string& text, std::string& file, std::string& line,
                                    std::string& rest) {
    auto splitAt = [&](size_t open) {
        const size_t close = text.find(')', open + 1);
        if (close == std::string::npos) return false;
        file = Trimmed(text.substr(0, open));
        line = Trimmed(text.substr(open + 1, close - open - 1));
        rest = Trimmed(text.substr(close + 1));
        return true;
    };
    // a folder such as "a (2)" holds a "(" before the one that opens the line number
    for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
        const size_t close = text.find(')', open + 1);
        if (close == std::string::npos) break;
        const std::string number = text.substr(open + 1, close - open - 1);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        if (CheckFileExists(Trimmed(text.substr(0, open)))) return splitAt(open);
    }
    // No candidate names an existing file, as with "<string>(1)<module>()". The first bracket is
    // used, and HandleOutput finds that the file does not exist and steps on.
    const size_t first = text.find('(');
    return first != std::string::npos && splitAt(first);
}

void TPythonDebugger::HandleOutput(std::string& line) {
    const size_t gt = line.find('>');
    // The position of '>' counted from 1, or 0 without one. "> file" gives 1 and "(Pdb) > file"
    // gives 7, both of which are stops; "-> code" gives 2 and is the source line pdb prints after
    // a stop.
    const size_t p = gt == std::string::npos ? 0 : gt + 1;
    if (p == 2 && line[0] == '-') {
        line.clear();
        return;
    }
    if (p == 1 || p == 7) {
        const std::string rest = Trimmed(line.substr(p));
        // pdb stops before the script's first statement. That stop is used to send the breakpoints
        // and is not shown; the script then runs on.
        if (!FirstPromptSeen) {
            FirstPromptSeen = true;
            SendAllBreakpoints();
            Continue(false);
            line.clear();
            return;
        }
        std::string file, number, remainder;
        if (!SplitLocation(rest, file, number, remainder)) {
            line.clear();
            return;
        }
        if (CheckFileExists(file)) {
            int n = 1;
            try {
                n = std::stoi(number);
            } catch (...) {
                // Digits too many for a line number: the file's first line.
                n = 1;
            }
            line.clear();
            // The line was emptied first, as a location is not output of the script.
            DoPaused(file, n, 1, false);
            return;
        }
        // code without a local source (compiled from a string): step on
        StepOver();
        return;
    }
    if (line.size() > 2) {
        std::string rest = line;
        // What is left is the script's output, perhaps behind a prompt: "(Pdb) hello" becomes
        // "hello". Blanks in front go too, and a line that then starts with "--" is pdb's own and
        // is emptied.
        if (rest.compare(0, 5, "(Pdb)") == 0) rest.erase(0, 5);
        size_t b = 0;
        while (b < rest.size() && static_cast<unsigned char>(rest[b]) <= ' ') ++b;
        rest.erase(0, b);
        if (rest.compare(0, 2, "--") == 0) rest.clear();
        line = rest;
    }
}

// ---- debugpy -----------------------------------------------------------------------------------

TPtvsdPythonDebugger::TPtvsdPythonDebugger() { Name = "ptvsd"; }

// The adapter gets no terminal window; its output is captured (and dropped).
TSysCommandClass TPtvsdPythonDebugger::LauncherClass() { return &NewSysCommand<TPythonMSSysCommand>; }

int TPtvsdPythonDebugger::GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t&, pugi::xml_node node,
                                      bool* modified) {
    if (noDebug) return 0;
    if (HasCommandInfo(PythonFileType, this, PtvsdCommandId, commands) ||
        CommandExistsForExe(PythonFileType, PythonProgram, "ptvsd", commands))
        return 0;
    // A fixed id instead of the next free one, so that HasCommandInfo above can recognise the
    // command later.
    int32_t id = PtvsdCommandId;
    TCommandInfo* c = node ? AddDefaultDebugCommand(commands, id, node, PythonProgram, "debugpy", "ptvsd",
                                                    PythonFileType, true, "debugpy", "")
                           : nullptr;
    if (c && modified) *modified = true;
    // Reached without a settings node, and also when the default command could not be made from
    // it.
    if (!c) {
        c = AddCommandInfo(commands, PythonFileType, "debugpy", PtvsdCommandId, "debugpy");
        c->Exe = PythonProgram;
        c->Console = true;
        c->DebuggerName = "ptvsd";
    }
    c->Owner = this;
    return 1;
}

void TPtvsdPythonDebugger::AdjustCommand(bool, TCommandInfo& cmd) {
    const std::string interpreter = InterpreterPath(cmd.Exe);
    // Missing stands for two cases here, no interpreter or one that cannot load the adapter.
    // BuildCommandLine tells them apart by looking for the interpreter again.
    cmd.ProgramMissing = interpreter.empty() || !PythonHasDebugAdapter(interpreter);
}

bool TPtvsdPythonDebugger::BuildCommandLine() {
    if (Command.ProgramMissing) {
        const std::string interpreter = InterpreterPath(Command.Exe);
        if (!interpreter.empty()) {
            PipInstall(Name, interpreter);
            ResetMainFileInfo();
        } else {
            OfferPythonDownload();
        }
        return false;
    }
    // The wish is kept for GetLaunchArguments before it is turned off: the launched process is the
    // adapter, and the script's output arrives as events.
    RedirectOutput = Redirect;
    Redirect = false;
    // the adapter's own output is read and dropped: debugpy echoes the script's output there
    // besides sending it as events
    if (Launcher) Launcher->OnOutputLine = [](const std::string&, TCustomDebugger*, bool) { return 0; };
    // the script's own arguments: the prepared parameters without the script's placeholder
    ScriptArgs.clear();
    for (const std::string& a : SplitCommandLine(Params))
        if (LowerCase(a) != "%url%") ScriptArgs.push_back(a);
    if (Host.empty()) Host = "127.0.0.1";
    if (const int port = FreeLoopbackPort(); port > 0) Port = port;
    // Replaces the prepared parameters, so the script's arguments must have been taken out of them
    // above. The script itself is named in the launch request.
    Params = "-m debugpy.adapter --host " + Host + " --port " + std::to_string(Port);
    return true;
}

std::unique_ptr<TCustomTransportClient> TPtvsdPythonDebugger::CreateTransport() {
    // Connects to the host and port the adapter was told to listen on, so it must be called after
    // BuildCommandLine.
    return std::make_unique<TSocketTransportClient>(uint16_t(Port), Host, true);
}

// Builds the members of the launch request without the braces around them.
bool TPtvsdPythonDebugger::GetLaunchArguments(std::string& args) {
    args = "\"debugOptions\":[\"StopOnEntry\"]";
    if (RedirectOutput) {
        // Goes in before the closing bracket, giving ["StopOnEntry","RedirectOutput"]. This works
        // only while the list is still the end of the text, so it must come before the other
        // members are added.
        args.insert(args.size() - 1, ",\"RedirectOutput\"");
        DebuggerManager().AddLine("", nullptr, false);
        Options.Include(TDebuggerOption::ReportScriptEnd);
    }
    std::string list;
    // The comma is written before each argument but the first: a and b give "a","b". Escaping
    // keeps quotes and backslashes in an argument from breaking the JSON.
    for (const std::string& a : ScriptArgs) list += (list.empty() ? "\"" : ",\"") + JsonEscapeString(a) + "\"";
    args += ",\"program\":\"" + JsonEscapeString(MainFile) + "\",\"args\":[" + list + "],\"cwd\":\"" +
            JsonEscapeString(WorkDir) + "\",\"python\":[\"" + JsonEscapeString(Exe) + "\"]";
    return true;
}

void TPtvsdPythonDebugger::AdjustVariable(TDebugPropertyInfo& prop) {
    TDebugAdapterDebugger::AdjustVariable(prop);
    // The value is the error Python raised for an unknown name, so there is nothing to open. Done
    // after the inherited step, so that this setting stands.
    if (LowerCase(prop.TypeName) == "nameerror") {
        prop.Kind = 0;
        prop.HasChildren = false;
    }
}

bool TPtvsdPythonDebugger::HandleOutputEvent(IJsonObject* body, const std::string& category) {
    // debugpy names its telemetry "debugpy" where ptvsd wrote "ptvsd"
    const std::string source = body ? body->GetMemberText("output") : std::string();
    // This event is used up here for the version it carries and does not reach the inherited
    // handler; other events do.
    if (body && category == "telemetry" && (source == "ptvsd" || source == "debugpy")) {
        IPtr<IJsonObject> data = body->GetMemberObject("data");
        std::string version;
        if (data && !data->TryGetMemberString("version", version)) data->TryGetMemberString("packageVersion", version);
        // Takes a part made of digits alone: "8" gives 8, while "0rc1" and an empty part give 0.
        auto number = [](const std::string& s) {
            size_t n = 0;
            while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
            if (n == 0 || n != s.size()) return 0;
            try {
                return std::stoi(s);
            } catch (...) {
                // Digits too many for a version number: no version.
                return 0;
            }
        };
        // "1.8.0" gives major 1 and the rest "8.0", whose first part is minor 8. Without a dot the
        // whole text is the major number and minor is 0.
        const size_t dot = version.find('.');
        PtvsdMajor = number(version.substr(0, dot));
        const std::string rest = dot == std::string::npos ? std::string() : version.substr(dot + 1);
        PtvsdMinor = number(rest.substr(0, rest.find('.')));
        return true;
    }
    return TDebugAdapterDebugger::HandleOutputEvent(body, category);
}

bool TPtvsdPythonDebugger::HandleStoppedEvent(IJsonObject*, bool preserveFocusHint, int) {
    // A step out that ends with this hint is followed by a step over. The result is false in
    // either case.
    if (preserveFocusHint && StepMode == smStepOut) DoStepOver();
    return false;
}

namespace {

// Every process below Pid, parents before their children.
std::vector<TProcessEntry> ProcessTreeBelow(pid_t pid) {
    std::vector<TProcessEntry> all = ListProcesses(), tree;
    std::set<pid_t> parents{pid};
    // The list may name a child before its parent, so passes repeat until one adds nothing. Below
    // 10, with 30 (parent 20) listed before 20 (parent 10), the first pass finds 20 and the second
    // 30. Processes that have ended but are not yet collected are left out.
    for (bool grown = true; grown;) {
        grown = false;
        for (const TProcessEntry& e : all)
            if (!parents.count(e.Pid) && parents.count(e.ParentPid) && e.State != 'Z') {
                parents.insert(e.Pid);
                tree.push_back(e);
                grown = true;
            }
    }
    return tree;
}

}  // namespace

bool TPtvsdPythonDebugger::Disconnect() {
    std::vector<TProcessEntry> started;
    const pid_t adapter = Launcher ? Launcher->ProcessId : 0;
    // Must be taken before the adapter ends: its children then get another parent and can no
    // longer be found from its id. Unless the user ended the session, the list stays empty and
    // nothing is killed below.
    if (UserTerminated && adapter > 0) started = ProcessTreeBelow(adapter);
    // not awaited: the tree below the adapter goes below in any case
    if (UserTerminated && Transport) SendRequestThen("disconnect", "{\"terminateDebuggee\":true}", nullptr);
    const bool result = TDebugAdapterDebugger::Disconnect();
    // the script runs in a process group of its own, out of reach of the adapter's group: a group
    // led by one of the adapter's descendants goes whole, with what the script started
    for (const TProcessEntry& e : started) {
        // A negative id addresses a whole process group. It is used only for a process that leads
        // its group, since the id is then the group's as well.
        if (e.Group == e.Pid) ::kill(-e.Pid, SIGKILL);
        ::kill(e.Pid, SIGKILL);
    }
    return result;
}

// ---- registration ------------------------------------------------------------------------------

void RegisterPythonDebuggers() {
    TDebuggerManager& manager = DebuggerManager();
    // The manager takes ownership and returns a plain pointer, which is used to tie the name to
    // the debugger. "ptvsd" is also the debugger name that GetCommands writes into its commands,
    // so the two must agree.
    TCustomDebugger* pdb = manager.RegisterDebugger(std::make_unique<TPythonDebugger>(), true);
    manager.AddDebuggerName("python", pdb);
    TCustomDebugger* dap = manager.RegisterDebugger(std::make_unique<TPtvsdPythonDebugger>());
    manager.AddDebuggerName("ptvsd", dap);
}

}  // namespace orvik

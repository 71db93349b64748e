// The shared Node-flavoured context: modules from text and from files, the work folder, the real
// TypeScript compiler against node, and use from two threads under the context lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/script/jsc_engine.h"
#include "foundation/script/node_context.h"
#include "foundation/files/atomic_file.h"
#include "foundation/core/helpers.h"
#include "support/test_util.h"

// Tests a script context that can load modules, alone and as one instance shared by the process.
// Most tests make a context, run short scripts and compare the text that comes back, so the
// helpers below turn a failed script into a readable marker. The shared context and its work
// folder are process-wide state: tests that depend on a certain folder drop the old context first,
// set the folder and only then ask for the new one. The parser test runs one probe both in node
// and in the engine and compares the two outputs.
extern char** environ;

using namespace orvik;

namespace {

const std::string kDataDir = std::string(ORVIK_SOURCE_DIR) + "/data";
// Built from kDataDir, so it must stay below it: globals in one source file are initialised in the
// order they are written.
const std::string kTypeScript = kDataDir + "/node_modules/typescript/lib/typescript.js";

// Makes the missing parent folders first, so a test can write a nested path in one call. The
// stream is a temporary that closes at the end of its statement, so the file is complete on
// return.
void WriteText(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
}

std::string CurrentFolder() { return std::filesystem::current_path().string(); }

// Runs a program found on PATH with an argument vector and returns its standard output.
std::string RunProgram(const std::vector<std::string>& args, int& exitCode) {
    int fds[2];
    // Close-on-exec keeps the child from inheriting both pipe ends. Only the copy that the file
    // action puts on descriptor 1 lacks the flag and survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<char*> argv;
    // posix_spawnp wants pointers to non-const char but does not write through them. The pointers
    // lead into args, which outlives the call.
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's write end has to go before the read loop. While it is open the pipe never
    // reports its end, and the loop would wait forever after the child has finished.
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    }
    close(fds[0]);
    exitCode = -1;
    if (rc != 0) return out;
    int status = 0;
    // Waiting comes after the output is drained: a child that fills the pipe blocks until someone
    // reads, so waiting first could hang both sides.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, the same as a program that could
    // not be started.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// A fresh shared context that takes relative names from Folder.
IPtr<IScriptContext> FreshShared(const std::string& folder) {
    // Dropping the old context is what makes the later Get build a new one. The folder is set
    // between the two, so it is in force when that happens.
    FinalizeSharedNodeContext();
    SetNodeWorkFolder(folder);
    IPtr<IScriptContext> ctx;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(GetSharedNodeContext(ctx));
    return ctx;
}

std::string EvalText(const IPtr<IScriptContext>& ctx, const std::string& src) {
    IPtr<IScriptValue> v;
    // The marker makes a failed script show up as a text mismatch in the caller, with no value to
    // dereference.
    if (!ctx->Execute(src, v)) return "<failed>";
    return v->AsString();
}

}  // namespace

TEST(NodeContext, RequireFromStringYieldsModuleExports) {
    auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());
    IPtr<IScriptValue> module;
    ASSERT_TRUE(ctx->RequireFromString(
        "module.exports = {name: 'mod', file: __filename, self: module.exports === exports};", module, "given.js"));
    IPtr<IScriptObject> obj;
    ASSERT_TRUE(module->AsObject(obj));
    std::string text;
    EXPECT_TRUE(obj->GetPropertyAsString("name", text));
    EXPECT_EQ(text, "mod");
    EXPECT_TRUE(obj->GetPropertyAsString("file", text));
    EXPECT_EQ(text, "");  // the file name is not used
    bool self = false;
    EXPECT_TRUE(obj->GetPropertyAsBoolean("self", self));
    EXPECT_TRUE(self);  // "exports" starts as module.exports

    // exports filled in place, and a function as exports
    ASSERT_TRUE(ctx->RequireFromString("exports.twice = function (n) { return 2 * n; };", module));
    ASSERT_TRUE(module->AsObject(obj));
    IPtr<IScriptFunction> twice;
    ASSERT_TRUE(obj->GetPropertyAsFunction("twice", twice));
    IPtr<IScriptValue> r;
    // 2 * 21 = 42, called through the native function wrapper.
    ASSERT_TRUE(twice->Call({21}, r));
    EXPECT_EQ(r->AsInteger(), 42);
    ASSERT_TRUE(ctx->RequireFromString("module.exports = function () { return 'f'; };", module));
    EXPECT_TRUE(module->IsFunction());

    // each call is a new module: no state shared through "exports"
    ASSERT_TRUE(ctx->RequireFromString("exports.n = (typeof counter === 'number') ? ++counter : (counter = 1);", module));
    // The bare ++counter works only because the module before it assigned an undeclared name,
    // which made a global. It went from missing to 1 there and becomes 2 here, while exports is a
    // new object each time.
    ASSERT_TRUE(ctx->RequireFromString("exports.n = ++counter;", module));
    ASSERT_TRUE(module->AsObject(obj));
    int32_t n = 0;
    EXPECT_TRUE(obj->GetPropertyAsInteger("n", n));
    EXPECT_EQ(n, 2);

    // a module that throws: false, and the error reaches the handler
    std::vector<std::string> errors;
    ctx->SetOnError([&](const TScriptErrorInfo* info) { errors.push_back(info->Message); });
    EXPECT_FALSE(ctx->RequireFromString("throw new Error('bad module');", module));
    // module still held the result of an earlier call, so this shows that a failure clears the
    // output.
    EXPECT_FALSE(module);
    EXPECT_EQ(errors, std::vector<std::string>{"Error: bad module"});
    EXPECT_FALSE(ctx->RequireFromString("this is not javascript", module));
    // Text that does not even compile reports through the same handler as a thrown error.
    EXPECT_EQ(errors.size(), 2u);
}

TEST(NodeContext, RequireIsNotSupported) {
    auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());
    // Starts as a real value, so that the null check below proves the failed call cleared it.
    IPtr<IScriptValue> module = ctx->IntegerToValue(1);
    EXPECT_FALSE(ctx->Require("anything", module));
    EXPECT_FALSE(module);
    // a plain context has no modules at all
    auto plain = MakeIntf<TScriptContext>(GlobalV8API());
    EXPECT_FALSE(plain->RequireFromString("module.exports = 1", module));
    // Three typeof results in a row: require and module are undefined, console.log is a function
    // even in a plain context.
    EXPECT_EQ(EvalText(plain, "typeof require + typeof module + typeof console.log"), "undefinedundefinedfunction");
}

TEST(NodeContext, AFailingStartUpScriptLeavesAWorkingContext) {
    MakeIntf<TNodeContext>(GlobalNodeAPI());  // registers the program's own script
    std::string original;
    ASSERT_TRUE(LoadResourceString("INJECT_NODEJS", original));
    // The broken script is registered only while one context is built. The original goes back
    // before any check runs, so a failing check cannot leave it in place for later tests.
    RegisterResource("INJECT_NODEJS", "this does not compile (");
    auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());
    RegisterResource("INJECT_NODEJS", original);
    IPtr<IScriptValue> module;
    EXPECT_FALSE(ctx->RequireFromString("module.exports = 1", module));
    EXPECT_EQ(EvalText(ctx, "'still ' + 'works'"), "still works");
}

TEST(NodeContext, SharedContextIsMadeOnceAndStaysTheSame) {
    // Starts with no shared context, so that the four threads race to make it.
    FinalizeSharedNodeContext();
    std::vector<IPtr<IScriptContext>> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the vector needs no lock. The index is captured by
    // value because the loop goes on changing it.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { EXPECT_TRUE(GetSharedNodeContext(seen[i])); });
    for (auto& t : threads) t.join();
    for (auto& c : seen) EXPECT_EQ(c, seen[0]);
    IPtr<IScriptContext> again;
    ASSERT_TRUE(GetSharedNodeContext(again));
    EXPECT_EQ(again, seen[0]);
    IPtr<IScriptRunTime> runTime;
    GetNodeRunTime(runTime);
    EXPECT_EQ(runTime, again->GetRunTime());
    EXPECT_EQ(again->GetAPI(), GlobalNodeAPI());
}

TEST(NodeContext, CreateV8RunTimeMakesANewRunTimeEachCall) {
    IPtr<IScriptRunTime> a, b;
    ASSERT_TRUE(CreateV8RunTime(a));
    ASSERT_TRUE(CreateV8RunTime(b));
    EXPECT_NE(a, b);
    EXPECT_NE(a->GetIsolate(), b->GetIsolate());
    EXPECT_EQ(a->GetAPI(), GlobalV8API());
    auto ctx = MakeIntf<TScriptContext>(nullptr, a);
    EXPECT_EQ(EvalText(ctx, "typeof require"), "undefined");
}

TEST(NodeContext, ReleasingTheLastOutsideReferenceDestroysANodeContext) {
    // Other tests may have left a shared context alive, so the counts are compared with this
    // starting value and not with zero.
    int before = LiveScriptContextCount();
    {
        auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());
        IPtr<IScriptValue> module;
        ASSERT_TRUE(ctx->RequireFromString("module.exports = {a: 1, b: 2};", module));
        IPtr<IScriptObject> obj;
        ASSERT_TRUE(module->AsObject(obj));
        EXPECT_EQ(obj->GetKeys(), (std::vector<std::string>{"a", "b"}));  // caches Object.keys as well
        EXPECT_EQ(LiveScriptContextCount(), before + 1);
    }
    EXPECT_EQ(LiveScriptContextCount(), before);
    {
        // The second round never asks for keys, so it covers release without the cached
        // Object.keys.
        auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());  // only requireFromString cached
    }
    EXPECT_EQ(LiveScriptContextCount(), before);
}

TEST(NodeContext, WorkFolderResolvesNamesWithoutChangingTheCurrentFolder) {
    TempDir dir;
    const std::string root = dir.Path();
    WriteText(root + "/lib/helper.js", "exports.where = __dirname; exports.name = require('./data.json').name;");
    // The file starts with a UTF-8 byte order mark. JSON.parse rejects that character, so the
    // loader has to drop it.
    WriteText(root + "/lib/data.json", "\xEF\xBB\xBF{\"name\": \"from json\"}");
    // main has no extension, so finding src/main.js also tests the extension search.
    WriteText(root + "/node_modules/pkg/package.json", R"({"name": "pkg", "main": "src/main"})");
    // The first line is legal only at the very start of a script, so it must not end up inside a
    // function wrapper. './util' names a folder and has to lead to its index.js.
    WriteText(root + "/node_modules/pkg/src/main.js", "#!/usr/bin/env node\nmodule.exports = 'pkg ' + require('./util');");
    WriteText(root + "/node_modules/pkg/src/util/index.js", "module.exports = 'util';");
    WriteText(root + "/script.js", "var ranFromFile = 'yes';");
    const std::string before = CurrentFolder();

    auto ctx = FreshShared(root);
    EXPECT_EQ(CurrentFolder(), before);
    // The temporary folder may be reached through a symbolic link, and the module paths are
    // expected in resolved form.
    std::string real = std::filesystem::canonical(root).string();
    // h becomes a global here, and the caching check two lines down compares against it.
    EXPECT_EQ(EvalText(ctx, "var h = require('./lib/helper'); h.where + '|' + h.name"), real + "/lib|from json");
    EXPECT_EQ(EvalText(ctx, "require('pkg')"), "pkg util");
    EXPECT_EQ(EvalText(ctx, "require('./lib/helper') === h ? 'cached' : 'loaded twice'"), "cached");
    EXPECT_EQ(EvalText(ctx, "require.resolve('pkg')"), real + "/node_modules/pkg/src/main.js");
    IPtr<IScriptValue> v;
    // The var in script.js has to become a global, which shows that the file runs as a plain
    // script and not as a module.
    ASSERT_TRUE(ctx->ExecuteFile("script.js", v));
    EXPECT_EQ(EvalText(ctx, "ranFromFile"), "yes");
    // the program's own modules may require each other in a circle, as in node
    WriteText(root + "/a.js", "exports.early = 'a'; var b = require('./b'); exports.late = b.sawEarly;");
    WriteText(root + "/b.js", "exports.sawEarly = require('./a').early;");
    // a sets early, then loads b. b requires a while it is still running, gets the half-filled
    // exports and reads 'a' from it, which a then stores as late.
    EXPECT_EQ(EvalText(ctx, "require('./a').late"), "a");
    EXPECT_EQ(CurrentFolder(), before);

    // without a work folder, relative names are the current folder's, which stays as it is
    auto plainShared = FreshShared("");
    EXPECT_EQ(CurrentFolder(), before);
    EXPECT_EQ(EvalText(plainShared, "typeof require.resolve"), "function");
    FinalizeSharedNodeContext();
}

TEST(NodeContext, NoNodeBuiltInsAreOffered) {
    auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());
    std::vector<std::string> errors;
    ctx->SetOnError([&](const TScriptErrorInfo* info) { errors.push_back(info->Message); });
    IPtr<IScriptValue> v;
    for (const char* name : {"fs", "child_process", "./does-not-exist"}) {
        EXPECT_FALSE(ctx->Execute(std::string("require('") + name + "')", v)) << name;
        // Guards the back() below, which is undefined on an empty vector.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), std::string("Error: Cannot find module '") + name + "'");
    }
    EXPECT_EQ(EvalText(ctx, "typeof process + typeof Buffer"), "undefinedundefined");
}

TEST(NodeContext, ConsoleWritesToTheStandardStreams) {
    TempDir dir;
    const std::string out = dir.Path() + "/out.txt";
    auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());
    // Text still buffered for the real output would otherwise be flushed into the file.
    std::fflush(stdout);
    int saved = dup(1);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    close(fd);
    IPtr<IScriptValue> v;
    bool ok = ctx->Execute("console.log('text', 1, {a: [true]}, null); console.info('ü')", v);
    // This flush must run while descriptor 1 is still the file, and the checks wait until it is
    // restored so that their messages reach the real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_TRUE(ok);
    std::string written;
    ASSERT_TRUE(ReadFileBytes(out, written));
    // Strings appear bare, objects as JSON and null as a word, with one space between arguments
    // and a newline after each call.
    EXPECT_EQ(written, "text 1 {\"a\":[true]} null\nü\n");
    // console is the host's, not one of the global's enumerable names
    EXPECT_EQ(EvalText(ctx, "Object.keys(this).indexOf('console') + ''"), "-1");
}

TEST(NodeContext, TypeScriptParsesAsInNode) {
    ASSERT_TRUE(std::filesystem::exists(kTypeScript))
        << kTypeScript << " is missing: scripts/install-deps installs it (npm ci in data/)";
    TempDir dir;
    const std::string file = dir.Path() + "/sample.js";
    WriteText(file, R"JS('use strict';
// a small file with the statement kinds the parser meets
var a = 1, b = [1, 2, 3];
let c = { x: 1, get y() { return 2; } };
const d = (p, ...rest) => p + rest.length;
function outer(n) { if (n > 1) { return outer(n - 1); } return `n=${n}`; }
class Shape extends Object { #size = 1; static of() { return new Shape(); } get size() { return this.#size; } }
for (const k of b) { a += k; }
label: while (a < 100) { a *= 2; if (a > 50) break label; }
try { JSON.parse('{'); } catch { a = 0; } finally { b.length = 0; }
switch (a) { case 0: break; default: a = -1; }
async function* gen() { yield await Promise.resolve(1); }
export default outer;
;
)JS");
    // The same text is evaluated on both sides. It relies on variables named ts and text being in
    // scope, which each side sets up in its own way.
    const std::string probe =
        "var sf = ts.createSourceFile('sample.js', text, ts.ScriptTarget.Latest, true, ts.ScriptKind.JS);"
        "sf.statements.length + ':' + sf.statements.map(function (s) { return ts.SyntaxKind[s.kind]; }).join(',')";

    int code = 0;
    // With -e there is no script file, so the extra arguments start at process.argv[1]: the
    // compiler, the sample and the probe.
    std::string nodeOut = RunProgram(
        {"node", "-e",
         "const ts = require(process.argv[1]); const text = require('fs').readFileSync(process.argv[2], 'utf8');"
         "console.log(eval(process.argv[3]));",
         kTypeScript, file, probe},
        code);
    ASSERT_EQ(code, 0) << "node must be installed and run the probe; output: " << nodeOut;
    while (!nodeOut.empty() && nodeOut.back() == '\n') nodeOut.pop_back();
    // The sample has 13 top-level statements, counting the 'use strict' line and the lone
    // semicolon at the end.
    ASSERT_EQ(nodeOut.substr(0, 3), "13:") << nodeOut;

    auto ctx = FreshShared(kDataDir);
    std::lock_guard lock(GetJsContextLock());
    std::string text;
    ASSERT_TRUE(ReadFileBytes(file, text));
    // Handing the sample over as a property avoids quoting it into script source.
    ASSERT_TRUE(ctx->SetPropertyString("text", text));
    IPtr<IScriptValue> v;
    ASSERT_TRUE(ctx->Execute("var ts = require('typescript'); typeof ts.createSourceFile", v));
    EXPECT_EQ(v->AsString(), "function");
    EXPECT_EQ(EvalText(ctx, probe), nodeOut);
    FinalizeSharedNodeContext();
}

TEST(NodeContext, TwoThreadsUnderTheContextLockDoNotMixTheirWork) {
    IPtr<IScriptContext> ctx;
    ASSERT_TRUE(GetSharedNodeContext(ctx));
    {
        std::lock_guard lock(GetJsContextLock());
        IPtr<IScriptValue> v;
        ASSERT_TRUE(ctx->Execute("function work(who, n) { var s = 0; for (var i = 0; i < n; i++) s += i; "
                                 "return who + ':' + s; }",
                                 v));
    }
    std::atomic<int> mismatches{0}, failures{0};
    auto worker = [&](const std::string& who) {
        for (int i = 0; i < 300; ++i) {
            // Taken anew in each round, so the threads can alternate between rounds but not within
            // one.
            std::lock_guard lock(GetJsContextLock());
            // three separate engine calls that only make sense together
            if (!ctx->SetPropertyString("who", who + std::to_string(i))) ++failures;
            IPtr<IScriptValue> v;
            // The sum of 0 to 1999 is 2000 * 1999 / 2 = 1999000, so round 7 of the first thread
            // must give "first7:1999000".
            if (!ctx->Execute("var result = work(who, 2000); result", v)) {
                ++failures;
                continue;
            }
            std::string seen;
            if (!ctx->GetPropertyAsString("result", seen)) ++failures;
            // The returned value and the global read back afterwards must both belong to this
            // thread's round.
            if (seen != who + std::to_string(i) + ":1999000" || v->AsString() != seen) ++mismatches;
        }
    };
    std::thread t1(worker, "first"), t2(worker, "second");
    t1.join();
    t2.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mismatches, 0);
}

// Find in files without a window: which files a search covers, the match keys and display texts,
// the same matches as the editor's own search, and the worker's batches, stop and end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "codemodel/registries/project_hooks.h"
#include "documents/gui/search/editor_search.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "support/user_env_fixture.h"
#include "ui/findinfiles/find_in_files.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// Checks the search in files at three levels. The collection tests compare the files found for a
// folder, the open files or a project, made relative and sorted here because the order of a folder
// walk isn't fixed. The target tests compare matches with those of the editor's search. The worker
// tests run a real TFindInFileThread against a sink that records its calls as strings, while the
// test's own thread serves the main-thread queue through Until; without that the recorded calls
// would not arrive. Hooks and sources are global, so the fixtures reset them after each test.
std::vector<std::string> Relative(const std::vector<std::string>& files, const std::string& root) {
    std::vector<std::string> r;
    // "again" is a second way into "sub": whichever the walk meets first, its files come once.
    for (const std::string& f : files) {
        // The extra 1 drops the slash after root, so root must come without a trailing one: with
        // "/t/tree", "/t/tree/sub/c.js" becomes "sub/c.js".
        std::string rel = f.substr(root.size() + 1);
        // The prefix "again/" is 6 characters long, so "again/c.js" turns into "sub/c.js" and
        // either way in gives the same expected list.
        if (rel.rfind("again/", 0) == 0) rel = "sub/" + rel.substr(6);
        r.push_back(rel);
    }
    std::sort(r.begin(), r.end());
    return r;
}

class FindFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = User.Tmp.Path() + "/tree";
        for (const char* f : {"a.js", "b.html", "e.txt", "sub/c.js", "sub/d.HTML", "sub/deep/f.js"})
            TIsolatedUser::WriteFile(Root + "/" + f, "x");
        // A link back up and a second way into "sub": each folder is walked once.
        fs::create_directory_symlink(Root, Root + "/sub/up");
        fs::create_directory_symlink(Root + "/sub", Root + "/again");
        // Messages are collected instead of shown, so a test can check both their text and that
        // none came.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and must not outlive it; the same goes for the
        // OpenFiles function that a test sets.
        SetErrorBoxHook(nullptr);
        FindFileSources() = TFindFileSources();
    }
    TIsolatedUser User;
    std::string Root;
    std::vector<std::string> Errors;
};

TEST_F(FindFilesTest, CollectionAsATable) {
    // Stands in for the editor's tabs. The two paths need not exist on disk, since the test
    // compares names alone.
    FindFileSources().OpenFiles = [this](const std::string& masks) {
        std::vector<std::string> r;
        for (const char* f : {"/o/one.js", "/o/two.css"})
            if (masks == "*.js" ? std::string(f).ends_with(".js") : true) r.push_back(f);
        return r;
    };
    struct TCase {
        TFindScope Scope;
        std::vector<std::string> Expected;  // relative to the tree, sorted
    };
    // Masks are separated by ";" and ignore letter case: "*.HTML" has to find b.html. The last row
    // has SubDirs off, so neither deep/f.js nor anything behind the link "up" may appear.
    const TCase cases[] = {
        {{fwDirectory, Root, "*.js;*.HTML", true}, {"a.js", "b.html", "sub/c.js", "sub/d.HTML", "sub/deep/f.js"}},
        {{fwDirectory, Root, "*.js;*.HTML", false}, {"a.js", "b.html"}},
        {{fwDirectory, Root + "/sub", "*.*", false}, {"c.js", "d.HTML"}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> files;
        EXPECT_TRUE(CollectFindFiles(c.Scope, files));
        // Compared relative to the scope's own folder, so the last row expects "c.js" and not
        // "sub/c.js".
        EXPECT_EQ(Relative(files, c.Scope.Dir), c.Expected) << c.Scope.Mask << " " << c.Scope.SubDirs;
    }
    std::vector<std::string> files;
    EXPECT_TRUE(CollectFindFiles({fwOpenFiles, "", "*.js", true}, files));
    EXPECT_EQ(files, std::vector<std::string>{"/o/one.js"});
    EXPECT_TRUE(Errors.empty());

    // The active project's files by mask; without a project there are none.
    auto project = std::make_shared<TProjectBase>();
    project->SetRootDir(Root + "/sub/");
    SetActiveProject(project);
    // files still holds "/o/one.js" from the call before; the exact list expected below requires a
    // collection to replace the old content, not add to it.
    EXPECT_TRUE(CollectFindFiles({fwProject, "", "*.js;*.html", true}, files));
    // The active project is global: clearing it keeps it out of later tests and sets up the case
    // without a project below.
    SetActiveProject(nullptr);
    EXPECT_EQ(Relative(files, Root), (std::vector<std::string>{"sub/c.js", "sub/d.HTML", "sub/deep/f.js"}));
    EXPECT_TRUE(Errors.empty());

    // No files at all: the error, and false.
    EXPECT_FALSE(CollectFindFiles({fwProject, "", "*.js", true}, files));
    EXPECT_FALSE(CollectFindFiles({fwDirectory, Root, "*.none", true}, files));
    // The project's files were in the list before the two failing calls, so a failure has to empty
    // it too.
    EXPECT_TRUE(files.empty());
    // One message for each of the two failing calls, and none left from the successful ones.
    EXPECT_EQ(Errors, (std::vector<std::string>{"No files found", "No files found"}));
}

TEST(FindTextsTest, KeysDisplaysAndProgress) {
    // The literal is split because a hex escape takes in all hex digits that follow: "\x013" would
    // be read as one character.
    EXPECT_EQ(MakeFindLocationKey("/d/a.js", 3, 12), "/d/a.js\x01" "3:12");
    // 36 distinct characters and 300 x's, long enough to show both the limit of 200 and where the
    // cut begins.
    const std::string line = "0123456789abcdefghijklmnopqrstuvwxyz" + std::string(300, 'x');
    EXPECT_EQ(MakeFindMatchDisplay(2, 12, line), "2:12    " + line.substr(0, 200));
    EXPECT_EQ(MakeFindMatchDisplay(2, 30, "short line"), "2:30    short line");
    // At column 45 the first 29 characters are dropped and the next 200 kept, while at column 30
    // above nothing is dropped.
    EXPECT_EQ(MakeFindMatchDisplay(2, 45, line), "2:45    " + line.substr(29, 200));
    // Characters, not bytes: 29 two-byte letters before the cut.
    std::string wide;
    for (int i = 0; i < 40; ++i) wide += "\xC3\xA9";  // é
    // 29 letters of two bytes make 58 bytes. A cut at 29 bytes would split a letter in half.
    EXPECT_EQ(MakeFindMatchDisplay(1, 70, wide), "1:70    " + wide.substr(58));
    // The first argument counts from zero and its file counts as done: (3 + 1) * 100 / 10 = 40, so
    // the last of ten files gives 100%.
    EXPECT_EQ(FindProgressText(3, 10), "40%");
    EXPECT_EQ(FindProgressText(0, 8), "12%") << "12.5 goes to the even neighbour";
    EXPECT_EQ(FindProgressText(2, 8), "38%") << "37.5 goes to the even neighbour";
    EXPECT_EQ(FindProgressText(9, 10), "100%");
}

// The worker's target finds what the editor's own search finds in the same text.
TEST(FindTargetTest, SameMatchesAsTheEditorsSearch) {
    // Holds near misses on purpose: "food" and "FOO_bar" for whole words, a literal "fo+o" and a
    // long "foooo" for the regular expression.
    const std::string text = "Foo foo food\n  x.foo(1) FOO_bar\nfo+o foooo\n";
    struct TCase {
        const char* Pattern;
        TSynSearchOptions Flags;
    };
    // "fo+o" comes twice: as plain text it matches the literal on the third line, as a regular
    // expression it matches "foo" and "foooo" but not that literal.
    const TCase cases[] = {
        {"foo", 0}, {"foo", ssoMatchCase}, {"foo", ssoWholeWord}, {"foo", ssoWholeWord | ssoMatchCase},
        {"fo+o", 0}, {"fo+o", ssoRegExpr}, {"\\bfoo\\b", ssoRegExpr}, {"FOO", ssoMatchCase | ssoRegExpr},
    };
    TSourceEditor editor;
    editor.SetText(text);
    for (const TCase& c : cases) {
        std::vector<std::pair<int, int>> expected;
        FindAll(editor, c.Pattern, c.Flags, 0, text.size(), [&](const TSearchMatch& m) {
            const int line = int(std::count(text.begin(), text.begin() + long(m.Start), '\n')) + 1;
            // A match at offset 0 is handled apart, because Start - 1 would wrap round to a huge
            // unsigned number.
            const size_t lineStart = text.rfind('\n', m.Start == 0 ? 0 : m.Start - 1);
            const int column = int(m.Start - (lineStart == std::string::npos || m.Start == 0 ? 0 : lineStart + 1)) + 1;
            expected.emplace_back(line, column);
            return true;
        });
        TFindInFileSynEdit target;
        target.TextBuf = text;
        std::vector<std::pair<int, int>> got;
        target.OnMatch = [&](int line, int column, std::string_view) { got.emplace_back(line, column); };
        // The added flags are those a finished worker's job has to carry as well, so the target is
        // tried with the flags of a real search.
        const TSearchReplaceResult r = SearchReplaceText(target, c.Pattern, "", c.Flags | FindInFilesAddedFlags);
        EXPECT_EQ(got, expected) << c.Pattern << " " << c.Flags;
        EXPECT_EQ(r.Replaced, 0);
        // The function called can also replace, so the test makes sure that reporting matches
        // leaves the buffer as it was.
        EXPECT_EQ(target.TextBuf, text) << "nothing replaced";
    }
}

// A sink that records what reaches the page, on the main thread.
class TRecordingSink : public IFindInFilesResults {
public:
    // One string per heading, match or unreadable file, in order of arrival, so a test can compare
    // a whole search with a plain list.
    std::vector<std::string> Events;
    // Kept from StartPage, so that a test can ask for a stop the way the page does.
    std::shared_ptr<TSearchPageState> State;
    std::atomic<bool> Done{false};
    // -1 tells a search that hasn't finished from one that finished after no files.
    int Processed = -1;
    bool Stopped = false;

    void StartPage(const std::string& text, const std::shared_ptr<TSearchPageState>& state) override {
        EXPECT_TRUE(IsMainThread());
        Events.push_back("page " + text);
        State = state;
    }
    void AddMatches(const std::string& file, bool newFile, const std::vector<TFindMatchNode>& matches) override {
        EXPECT_TRUE(IsMainThread());
        // The heading depends on newFile, so a file whose matches come in several calls is still
        // listed once.
        if (newFile) Events.push_back("file " + fs::path(file).filename().string());
        // The key's part before \x01 is the full path, which changes with each temporary folder,
        // so just "line:column" is recorded: "1:1    foo | 1:1".
        for (const TFindMatchNode& m : matches) Events.push_back(m.Display + " | " + m.Key.substr(m.Key.find('\x01') + 1));
    }
    void AddUnreadable(const std::string& file, const std::string& reason) override {
        Events.push_back("unreadable " + fs::path(file).filename().string() + " " + reason);
    }
    void Finished(bool stopped, int processed) override {
        Stopped = stopped;
        Processed = processed;
        // Set last, so that whoever sees Done finds Stopped and Processed already filled in.
        Done = true;
    }
};

class FindWorkerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The hooks refer to local variables of the test body, which are gone by now.
        FindInFilesTestHook = nullptr;
        // Runs what is still queued for the main thread, so that it doesn't turn up in the next
        // test.
        while (CheckSynchronize()) {}
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string full = User.Tmp.Path() + "/w/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    // Serves the main-thread queue until Done.
    template <class F>
    bool Until(F done) {
        // A worker that hangs makes the test fail after 30 seconds instead of blocking the whole
        // run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // The sink's calls are executed in here, on the test's thread; a plain sleep would
            // wait for them in vain.
            CheckSynchronize(5);
        }
        return true;
    }
    TIsolatedUser User;
};

TEST_F(FindWorkerTest, FilesLastListedFirstAndTheJobForTheReplacePass) {
    const std::string a = Write("a.js", "foo\n");
    const std::string b = Write("b.js", "nothing\n");
    const std::string c = Write("c.js", "x foo y\nfoo\n");
    // Bytes that are not text: a NUL (a binary file: listed once, never replaced in), invalid UTF-8,
    // a legacy encoding.
    const char binary[] = "a\0foo\xff\xfe foo";
    // The length is given because the text contains a NUL, at which a plain C string would end;
    // the 1 taken off is the literal's own closing NUL.
    const std::string d = Write("d.bin", std::string(binary, sizeof binary - 1));
    const std::string e = Write("e.txt", "caf\xe9 foo\n");
    const std::string locked = Write("locked.js", "foo\n");
    ::chmod(locked.c_str(), 0);
    // Taking away all permissions doesn't stop root, so the first entries expected depend on who
    // runs the test.
    const bool canReadAnyway = ::access(locked.c_str(), R_OK) == 0;  // root reads everything
    auto sink = std::make_shared<TRecordingSink>();
    // The files are handled from the end of the list, so locked.js comes first and a.js last.
    auto* thread = new TFindInFileThread({a, b, c, d, e, locked}, 0, "foo", "", false, sink);
    TFindReplaceJob job;
    bool gotJob = false;
    thread->OnDone = [&](const TFindReplaceJob& j) {
        job = j;
        gotJob = true;
    };
    // From here the thread deletes itself when it ends, so the test doesn't touch the pointer
    // after Start.
    thread->SetFreeOnTerminate(true);
    thread->Start();
    ASSERT_TRUE(Until([&] { return gotJob; }));
    std::vector<std::string> expected = {"page foo"};
    if (canReadAnyway) {
        expected.insert(expected.end(), {"file locked.js", "1:1    foo | 1:1"});
    } else {
        expected.push_back("unreadable locked.js Cannot read file");
    }
    // The single byte E9 is shown as the two-byte UTF-8 letter, and the column counts those bytes:
    // 3 + 2 + 1 blank come before "foo", which gives 7 and not 6.
    std::vector<std::string> rest = {"file e.txt", "1:7    caf\xc3\xa9 foo | 1:7", "unreadable d.bin binary file skipped",
                                     "file c.js"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Stops the test here if there are too few events, as the iterator arithmetic below would run
    // past the end.
    ASSERT_GE(sink->Events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(sink->Events.begin(), sink->Events.begin() + long(expected.size())), expected);
    // The last five events start with "file c.js", the entry that ended the list above, so the two
    // checks together cover the whole course.
    const std::vector<std::string> tail(sink->Events.end() - 5, sink->Events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"file c.js", "1:3    x foo y | 1:3", "2:1    foo | 2:1", "file a.js",
                                              "1:1    foo | 1:1"}));
    EXPECT_TRUE(std::find(sink->Events.begin(), sink->Events.end(), "file b.js") == sink->Events.end());
    EXPECT_FALSE(sink->Stopped);
    // Files without a match, binary ones and unreadable ones count as processed too.
    EXPECT_EQ(sink->Processed, 6);
    EXPECT_FALSE(job.Stopped);
    // Although a.js was searched last, it stands first here: the job goes back to the order of the
    // list.
    EXPECT_EQ(job.Files.front(), a) << "the files with matches, in list order";
    EXPECT_EQ(std::count(job.Files.begin(), job.Files.end(), b), 0);
    EXPECT_EQ(std::count(job.Files.begin(), job.Files.end(), d), 0) << "a binary file is left to no replace pass";
    EXPECT_EQ(job.Flags & FindInFilesAddedFlags, FindInFilesAddedFlags);
}

TEST(FindBinaryTest, ANulInTheFirstBlockMarksABinaryFile) {
    // The NUL stands just behind the probed block. Its counterpart in the table has it on the
    // block's last byte, so the pair pins the limit to one byte.
    const std::string late = std::string(FindBinaryProbeBytes, 'a') + std::string("\0", 1);
    struct Case {
        const char* name;
        std::string bytes;
        bool binary;
    } const cases[] = {
        {"empty", "", false},
        {"text", "foo\n", false},
        {"a NUL up front", std::string("\x7F" "ELF\0\0", 6), true},
        {"a NUL at the end of the first block", std::string(FindBinaryProbeBytes - 1, 'a') + std::string("\0", 1), true},
        {"a NUL past the first block", late, false},
        {"UTF-16 little endian with its mark", std::string("\xFF\xFE" "f\0o\0", 6), false},
        {"UTF-16 big endian with its mark", std::string("\xFE\xFF\0f\0o", 6), false},
    };
    // The UTF-16 rows contain NULs near the start as well, but their byte order mark has to keep
    // them from being taken for binary.
    for (const Case& c : cases) EXPECT_EQ(LooksBinary(c.bytes), c.binary) << c.name;
}

TEST_F(FindWorkerTest, ABinaryFileIsReadABlockAtATimeAndListedWhenItMatchesAnywhere) {
    // Binary bytes (a NUL in the first block) with "needle" placed at Offset, or nowhere.
    const size_t size = FindBinaryBlockBytes * 2 + FindBinaryBlockBytes / 2;
    auto binary = [&](long offset) {
        std::string bytes(size, 'x');
        // NULs at 7, 104, 201 and so on; the one at 7 lies before every needle position used, so
        // the file stays binary in all rows.
        for (size_t i = 7; i < size; i += 97) bytes[i] = '\0';
        // The needle goes in after the NULs: at offset 100 it covers the one at 104, which would
        // otherwise split the word. It replaces 6 bytes by 6, so the size stays the same.
        if (offset >= 0) bytes.replace(size_t(offset), 6, "needle");
        return bytes;
    };
    // An offset 3 before a block's end leaves "nee" in one block and "dle" in the next, and one of
    // 1 leaves just the "n". Such a match is found only if the search joins neighbouring blocks.
    struct Case {
        const char* name;
        long offset;
        TSynSearchOptions flags;
        const char* search;
        bool listed;
    } cases[] = {
        {"in the first block", 100, 0, "needle", true},
        {"across the end of the first block read ahead", long(FindBinaryProbeBytes) - 3, 0, "needle", true},
        {"across the end of a search block", long(FindBinaryBlockBytes) - 3, 0, "needle", true},
        {"across the second search block's end", long(2 * FindBinaryBlockBytes) - 1, 0, "needle", true},
        {"at the very end", long(size) - 6, 0, "needle", true},
        {"across a block's end, letter case ignored", long(FindBinaryBlockBytes) - 2, 0, "NEEDLE", true},
        {"across a block's end, a regular expression", long(FindBinaryBlockBytes) - 4, ssoRegExpr, "ne+dle", true},
        {"nowhere", -1, 0, "needle", false},
        {"letter case kept", long(FindBinaryBlockBytes) - 3, ssoMatchCase, "NEEDLE", false},
    };
    for (const Case& c : cases) {
        const std::string bin = Write("b.bin", binary(c.offset));
        // A text file longer than the first block: read whole, its match found with its line.
        const std::string text = Write("t.txt", std::string(FindBinaryProbeBytes + 10, 'a') + "\nx needle\n");
        auto sink = std::make_shared<TRecordingSink>();
        auto* thread = new TFindInFileThread({text, bin}, c.flags, c.search, "", false, sink);
        TFindReplaceJob job;
        bool gotJob = false;
        thread->OnDone = [&](const TFindReplaceJob& j) {
            job = j;
            gotJob = true;
        };
        thread->SetFreeOnTerminate(true);
        thread->Start();
        ASSERT_TRUE(Until([&] { return gotJob; })) << c.name;
        std::vector<std::string> expected = {"page " + std::string(c.search)};
        // A binary file gets one entry however it matches, without line or column, and none when
        // nothing in it matches. It comes before t.txt, being listed last.
        if (c.listed) expected.push_back("unreadable b.bin binary file skipped");
        // The row that keeps the letter case of "NEEDLE" finds nothing in the text file either, so
        // there the page stays without entries.
        if (!(c.flags & ssoMatchCase) || std::string(c.search) == "needle")
            expected.insert(expected.end(), {"file t.txt", "2:3    x needle | 2:3"});
        EXPECT_EQ(sink->Events, expected) << c.name;
        // Even a binary file that was listed must stay out of the files for replacing.
        EXPECT_EQ(std::count(job.Files.begin(), job.Files.end(), bin), 0) << c.name;
    }
}

TEST_F(FindWorkerTest, MatchesStreamWhileTheWorkerIsHeldAndStopEndsAfterTheFile) {
    const std::string a = Write("a.js", "foo 1\n");
    const std::string b = Write("b.js", "foo 2\n");
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m, unlike held, which is atomic because the test's thread reads it without the
    // lock.
    bool release = false;
    std::atomic<int> held{0};
    FindInFilesTestHook = [&](int handled) {
        // Holds the worker at the first call alone; later calls pass, so releasing it once is
        // enough.
        if (handled != 0) return;
        ++held;
        std::unique_lock lock(m);
        // The condition is checked before waiting too, so a release that comes early isn't missed.
        cv.wait(lock, [&] { return release; });
    };
    auto sink = std::make_shared<TRecordingSink>();
    auto* thread = new TFindInFileThread({a, b}, 0, "foo", "bar", true, sink);
    bool gotJob = false;
    TFindReplaceJob job;
    thread->OnDone = [&](const TFindReplaceJob& j) {
        job = j;
        gotJob = true;
    };
    thread->SetFreeOnTerminate(true);
    thread->Start();
    // Held after its first file (the last listed): that file's matches are on the page already,
    // and the main thread keeps serving its queue.
    ASSERT_TRUE(Until([&] { return held.load() == 1 && sink->Events.size() >= 3; }));
    EXPECT_EQ(sink->Events, (std::vector<std::string>{"page foo", "file b.js", "1:1    foo 2 | 1:1"}));
    ASSERT_TRUE(sink->State);
    // Requested while the worker is still held. Set after the release, it could come too late and
    // b.js would not be the only file searched.
    sink->State->StopRequested = true;
    {
        // release changes under the same mutex that the waiting worker uses, so the change can't
        // slip in between its check and its sleep.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(Until([&] { return gotJob; }));
    EXPECT_TRUE(sink->Stopped);
    EXPECT_TRUE(job.Stopped) << "a stopped search replaces nothing";
    // The three are the page, the heading of b.js and its one match.
    EXPECT_EQ(sink->Events.size(), 3u) << "the second file was not searched";
}

// Loading reuses the memory of files already searched: big and small files in turn, with and
// without matches, a mark and CR LF breaks, each searched as its own text and nothing else.
TEST_F(FindWorkerTest, EachFileIsSearchedAsItsOwnTextWhateverCameBefore) {
    std::vector<std::string> files;
    std::map<std::string, std::vector<std::string>> expected;  // file name -> "line:column" keys
    for (int i = 0; i < 30; ++i) {
        // Ten big files lie between small ones, so a small file often follows a much longer one in
        // the reused memory.
        const int lines = i % 3 == 0 ? 40000 : 1 + i;  // about 400 KB or a few bytes
        std::string text;
        const std::string name = "f" + std::to_string(i) + ".js";
        const bool matches = i % 2 == 0;
        const std::string brk = i % 5 == 1 ? "\r\n" : "\n";
        if (i % 7 == 3) text = "\xEF\xBB\xBF";
        for (int l = 1; l <= lines; ++l) {
            if (matches && l == (i % 4) + 1) {
                text += "  foo" + std::to_string(i);
                // Column 3, after two blanks. f24.js has its match on the first line behind the
                // mark, so the mark must not count as a column.
                expected[name].push_back(std::to_string(l) + ":3");
            } else {
                // Ends in "fo", one letter short of a match.
                text += "line " + std::to_string(l) + " of " + name + " fo";
            }
            text += brk;
        }
        // The last line of a big file holds a match: a stale rest of it must not show in the next.
        if (lines > 1000) {
            text += "foo";
            // Each line before it ended with a break, so this one is number 40001, and big files
            // with an odd number have a match as well.
            expected[name].push_back(std::to_string(lines + 1) + ":1");
        }
        files.push_back(Write(name, text));
    }
    auto sink = std::make_shared<TRecordingSink>();
    auto* thread = new TFindInFileThread(files, ssoMatchCase, "foo", "", false, sink);
    thread->SetFreeOnTerminate(true);
    thread->Start();
    ASSERT_TRUE(Until([&] { return sink->Done.load(); }));
    std::map<std::string, std::vector<std::string>> found;
    std::vector<std::string> order;
    std::string current;
    for (const std::string& e : sink->Events) {
        // Rebuilds a map of files and keys from the recorded strings: a heading sets the current
        // file, and the matches after it belong to that file.
        if (e.rfind("file ", 0) == 0) {
            current = e.substr(5);
            order.push_back(current);
        } else if (e.find(" | ") != std::string::npos) {
            // The 3 skips " | " itself and leaves the key, such as "40001:1".
            found[current].push_back(e.substr(e.find(" | ") + 3));
        }
    }
    EXPECT_EQ(found, expected);
    std::vector<std::string> wantOrder;
    // Files without matches get no heading and are left out. A heading sent twice would make order
    // longer and fail the comparison.
    for (int i = 29; i >= 0; --i)
        if (expected.count("f" + std::to_string(i) + ".js")) wantOrder.push_back("f" + std::to_string(i) + ".js");
    EXPECT_EQ(order, wantOrder) << "the last listed first";
    EXPECT_EQ(sink->Processed, 30);
}

TEST_F(FindWorkerTest, TerminationEndsTheWorker) {
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i) files.push_back(Write("f" + std::to_string(i) + ".js", "foo\n"));
    std::atomic<bool> terminated{false};
    // Keeps the worker waiting in the hook, so it can't get through all 50 files before the event
    // is fired.
    FindInFilesTestHook = [&](int) {
        while (!terminated.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto sink = std::make_shared<TRecordingSink>();
    auto* thread = new TFindInFileThread(files, 0, "foo", "", false, sink);
    // SetFreeOnTerminate isn't called here, so the test still owns the thread and has to delete
    // it.
    thread->Start();
    ASSERT_TRUE(Until([&] { return !sink->Events.empty(); }));
    // Fired while the worker can't get past the hook; it is let go only afterwards, so termination
    // is already known when it goes on.
    FireAppEvent(AppEventTerminating, nullptr);
    terminated = true;
    ASSERT_TRUE(Until([&] { return sink->Done.load(); }));
    EXPECT_TRUE(sink->Stopped);
    EXPECT_LT(sink->Processed, 50);
    // Done is set before the thread itself has ended, so the test waits for the end before
    // deleting the object.
    thread->WaitFor();
    delete thread;
}

}  // namespace
}  // namespace orvik::test

/*
 * Runs test files written in ini form against the code model and writes the mismatches to a result
 * file. RunTests sets up batch mode and the test completion settings around one runner. The runner
 * opens a test file's project, waits for its scan, then treats each section as a source file with
 * an optional scope and each line as a check. RunSectionChecked must set Items, Info, FileText and
 * Position before Check, since the checks resolve names from that shared state. Outside a run, an
 * event handler picks the completion settings whenever a project opens.
 */
#include "ui/selftest/self_test.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/core/caught.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/projects/project_code_files.h"
#include "codemodel/projects/project_events.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/resolver/com_members.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "ui/selftest/test_checks.h"

#ifndef ORVIK_SELFTEST_DIR
#define ORVIK_SELFTEST_DIR ""
#endif

namespace orvik {

std::string TestDir;
std::string TestResultFile;

namespace {

constexpr const char* kStart = "    ---  Test Start  ---";
constexpr const char* kEnd = "    ---  Test End  ---";
constexpr const char* kSkipByError = "    ---  Skip By Error  ---";
constexpr const char* kTestExt = ".orvtest";
// Its address, not its value, goes to AppEventProc, so registering and unregistering pass the same
// tag.
const int kEventsTag = 0;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A plain prefix test, so dir must end with a delimiter as TestDir does; otherwise "/t/ab.x" would
// count as under "/t/a". The folder itself is not under itself.
bool IsUnder(const std::string& fileName, const std::string& dir) {
    return !dir.empty() && fileName.size() > dir.size() && fileName.compare(0, dir.size(), dir) == 0;
}

size_t FindText(const std::string& text, const std::string& what, size_t from, bool caseSensitive) {
    if (caseSensitive) return text.find(what, from);
    // Byte-wise lower case is enough for the search texts of a test file.
    std::string t = text, w = what;
    // Changing single bytes keeps the length, so an offset found in the copy is also valid in the
    // original text.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return t.find(w, from);
}

bool SameName(const std::string& a, const std::string& b, bool caseSensitive) {
    return caseSensitive ? a == b : CompareTextUTF8(a, b) == 0;
}

std::vector<std::string> TestFilesIn(const std::string& testDir) {
    std::string dir = testDir + "tests/";
    // Without a "tests" subfolder the test files are taken from the folder itself; neither case
    // looks into deeper folders.
    if (!CheckDirExists(dir)) dir = testDir;
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (!e.is_regular_file(ec)) continue;
        std::string name = e.path().string();
        if (HasFileExt(name, kTestExt)) files.push_back(name);
    }
    // Directory order is unspecified; sorting gives runs over the same files the same order in the
    // log.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// ---- the test folder ------------------------------------------------------------------------------

std::string DefaultTestDir() { return ORVIK_SELFTEST_DIR; }

std::string TestIniReadFile() {
    // A test.ini in the all-users folder takes precedence over the user's own, which is where
    // TestIniWriteFile points.
    std::string common = GetAllUsersAppFolder() + "test.ini";
    if (CheckFileExists(common)) return common;
    return TestIniWriteFile();
}

std::string TestIniWriteFile() { return GetUserAppFolder(true) + "test.ini"; }

// Tries the built-in folder, then the saved path, then asks the user unless silent is set. On
// success TestDir ends with a delimiter, which the path joins in this code rely on.
bool InitTestDir(bool silent) {
    // The first answer is kept until ResetTestDir clears it, so a changed setting has no effect
    // before that.
    if (!TestDir.empty()) return true;
    std::string dir = DefaultTestDir();
    if (dir.empty() || !CheckDirExists(dir)) {
        dir = IniReadString(TestIniReadFile(), "Common", "Path", "");
        if (!dir.empty() && !CheckDirExists(dir)) dir.clear();
    }
    if (dir.empty()) {
        TestDir.clear();
        TestResultFile.clear();
        if (silent) return false;
        std::string chosen;
        if (!SelfTestHost().ChooseFolder || !SelfTestHost().ChooseFolder(chosen) || chosen.empty()) return false;
        dir = chosen;
        try {
            // A failed save is only logged; the chosen folder still serves until the reset.
            IniWriteString(TestIniWriteFile(), "Common", "Path", dir);
        } catch (const std::exception& e) {
            LogError(e.what());
        }
    }
    TestDir = IncludeTrailingPathDelimiter(dir);
    TestResultFile = TestDir + "TestResult.txt";
    return true;
}

std::string GetTestDir() {
    InitTestDir(true);
    return TestDir;
}

void ResetTestDir() {
    TestDir.clear();
    TestResultFile.clear();
}

uint32_t SelfTestWaitMs() {
    int seconds = 120;
    try {
        // If reading throws, seconds keeps the 120 it started with.
        if (IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName()))
            seconds = ini->ReadInteger("SelfTest", "WaitTimeout", 120);
    } catch (const std::exception&) {
        LogCaught("Reading the self-test wait time-out");
    }
    // Zero and negative settings fall back to 120 seconds, which gives 120000 ms, so a wait cannot
    // be switched off by the setting.
    if (seconds <= 0) seconds = 120;
    return uint32_t(seconds) * 1000u;
}

TSelfTestHost& SelfTestHost() {
    static TSelfTestHost host;
    return host;
}

// ---- the runner ------------------------------------------------------------------------------------

TTestLangFileNew::TTestLangFileNew() : Info(std::make_unique<TLangsItemInfo>(false)) {
    ClearLangsLocateRec(Resolved);
    RegisterAppEvent(AppEventProjectScanStep, AppEventMethod(this, &TTestLangFileNew::ScanStep));
    const TSelfTestHost& host = SelfTestHost();
    // A non-zero WaitMs from the host overrides the user's setting.
    FWaitMs = host.WaitMs ? host.WaitMs : SelfTestWaitMs();
}

TTestLangFileNew::~TTestLangFileNew() {
    // The registered handler points at this object, so it has to be removed before the runner goes
    // away.
    UnregisterAppEvent(AppEventProjectScanStep, AppEventMethod(this, &TTestLangFileNew::ScanStep));
}

// Steps that are not the finishing one leave the flag alone; RunTestFile polls it through WaitFor.
void TTestLangFileNew::ScanStep(void* data, bool&, int&) {
    // On the scanner's thread: only the flag.
    if (auto* step = static_cast<ScanStepData*>(data); step && step->Finished) ProjectScanDone = 1;
}

void TTestLangFileNew::LogMessage(const std::string& text) {
    // The project and section headings are written only with their first message, so a test that
    // passes leaves no trace in the log. A single-file run omits the project heading.
    if (!SingleFile && !ProjectLogged) {
        Log.push_back(ProjectFile);
        ProjectLogged = true;
    }
    if (!CurrentTest.empty() && !TestLogged) {
        Log.push_back("  [" + CurrentTest + "]");
        TestLogged = true;
    }
    Log.push_back("      " + text);
}

void TTestLangFileNew::SaveLog() {
    if (TestResultFile.empty()) return;
    // The file is replaced on each run, and binary mode keeps the line ends as a bare '\n' on
    // every platform.
    std::ofstream out(TestResultFile, std::ios::binary | std::ios::trunc);
    for (const std::string& line : Log) out << line << '\n';
    if (!out) LogError("Cannot write " + TestResultFile);
}

// Polls done about every 5 ms until the deadline. A condition that already holds returns True at
// once, a time-out is logged and returns False, and a program shutdown throws so that all the
// levels up to Run are left together.
bool TTestLangFileNew::WaitFor(const std::function<bool()>& done, const std::string& what) {
    TSelfTestHost& host = SelfTestHost();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FWaitMs);
    while (!done()) {
        if (host.ShuttingDown && host.ShuttingDown()) throw std::runtime_error("the program ends");
        if (std::chrono::steady_clock::now() >= deadline) {
            LogMessage("Time out waiting for " + what + " (" + std::to_string(FWaitMs / 1000) + " s)");
            return false;
        }
        // Work that depends on the message loop could not finish while this loop blocks the
        // thread, so messages are handled between polls.
        if (host.ProcessMessages) host.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void TTestLangFileNew::Run(const std::string& onlyFile) {
    TSelfTestHost& host = SelfTestHost();
    Log.clear();
    Log.push_back(kStart);
    // Stays -1 when there is no active index to restore at the end.
    int activeIndex = -1;
    bool shutDown = false;
    try {
        bool onlyTestFile = false;
        if (!onlyFile.empty()) {
            SingleFile = true;
            // A test file is run whole. Any other file is treated as a source file, and all test
            // files are searched for sections that name it.
            onlyTestFile = HasFileExt(onlyFile, kTestExt);
            if (host.ActiveIndex) activeIndex = host.ActiveIndex();
        }
        std::vector<std::string> files = onlyTestFile ? std::vector<std::string>{onlyFile} : TestFilesIn(TestDir);
        bool matched = false;
        for (const std::string& f : files)
            if (!RunTestFile(f, onlyTestFile ? std::string() : onlyFile, matched)) break;
        if (!onlyFile.empty() && !matched) {
            // Cleared so that the message is not filed under the last section that ran.
            CurrentTest.clear();
            LogMessage(Quoted(onlyFile) + " not a test file");
        }
    } catch (const std::exception& e) {
        // The exception WaitFor throws at shutdown is expected, so it is not logged as an error,
        // and the active index is not restored into a closing program.
        shutDown = host.ShuttingDown && host.ShuttingDown();
        if (!shutDown) LogError(std::string("self-test: ") + e.what());
        Log.push_back(kSkipByError);
    }
    if (activeIndex >= 0 && !shutDown && host.ActivateIndex) host.ActivateIndex(activeIndex);
    // Reached after an exception too, so the result file still gets the messages collected up to
    // the failure.
    Log.push_back(kEnd);
    SaveLog();
}

// Returns False only when the project file is missing, which stops the remaining test files; other
// failures are logged and return True so that the next file runs. An empty onlyFile means all
// sections.
bool TTestLangFileNew::RunTestFile(const std::string& testFile, const std::string& onlyFile, bool& matched) {
    TSelfTestHost& host = SelfTestHost();
    IPtr<IFPIniFileUTF8> ini = NewIniFile(testFile);
    std::string project = ini->ReadString("Main", "Project", "");
    std::string testDir = GetFileDir(testFile);
    if (!project.empty()) project = ReplaceFileExt(project, ".orvpr");
    if (!project.empty() && project[0] != '/') project = IncludeTrailingPathDelimiter(testDir) + project;
    // In "/t/tests/b.orvtest", Project=../p/a.x first becomes "/t/tests/../p/a.orvpr" and here
    // "/t/p/a.orvpr".
    if (!project.empty()) project = std::filesystem::path(project).lexically_normal().string();
    std::string projectDir = IncludeTrailingPathDelimiter(GetFileDir(project));
    std::vector<std::string> sections;
    if (IPtr<IFPStringListUTF8> list = ini->ReadSections())
        for (int i = 0; i < list->GetCount(); ++i)
            if (CompareTextUTF8(list->Get(i), "Main") != 0) sections.push_back(list->Get(i));
    auto fileOf = [&](const std::string& section) {
        // The part before the first colon is the file, relative to the project's folder and not
        // the test file's: "src/a.js:Run" gives "src/a.js". Without a colon the whole name is the
        // file.
        std::string file = section.substr(0, section.find(':'));
        return std::filesystem::path(!file.empty() && file[0] == '/' ? file : projectDir + file).lexically_normal().string();
    };
    if (!onlyFile.empty()) {
        // A run for one source file: only its sections.
        std::vector<std::string> own;
        for (const std::string& s : sections)
            if (IsSameFileName(fileOf(s), onlyFile)) own.push_back(s);
        // No section for this source file: matched stays as it was and Run goes on to the next
        // test file.
        if (own.empty()) return true;
        sections = own;
    }
    // Set before the project is checked, so a missing project is reported as such and not also as
    // "not a test file".
    matched = true;
    ProjectFile = project;
    ProjectLogged = false;
    CurrentTest.clear();
    TestLogged = false;
    if (project.empty() || !CheckFileExists(project)) {
        LogMessage("Project file not exists");
        return false;
    }
    // A run for a single file neither opens the project nor waits for its scan.
    if (!SingleFile) {
        // Cleared before the project is opened, because the scan may already finish on its own
        // thread during that call.
        ProjectScanDone = 0;
        if (!host.OpenProject || !host.OpenProject(project)) {
            LogMessage("Open Error");
            return true;
        }
        // A project that starts no scan would never set the flag, so the wait is entered only if a
        // scan has finished or is running.
        bool scanAwaited = ProjectScanDone || (host.ScanRunning && host.ScanRunning());
        if (scanAwaited && !WaitFor([this] { return ProjectScanDone != 0; }, "the project scan")) return true;
        if (host.WorkPending && !WaitFor([&host] { return !host.WorkPending(); }, "the definitions check"))
            return true;
    }
    for (const std::string& section : sections) {
        CurrentTest = section;
        TestLogged = false;
        if (IPtr<IFPStringListUTF8> lines = ini->ReadSectionRaw(section)) {
            std::vector<std::string> checks;
            for (int i = 0; i < lines->GetCount(); ++i) checks.push_back(lines->Get(i));
            // False means the parse timed out; the project's remaining sections are dropped and
            // the run goes on with the next test file.
            if (!RunSectionChecked(section, checks, fileOf(section))) return true;
        }
    }
    CurrentTest.clear();
    return true;
}

bool TTestLangFileNew::RunSectionChecked(const std::string& section, const std::vector<std::string>& lines,
                                         const std::string& fileName) {
    TSelfTestHost& host = SelfTestHost();
    // Without a scope, names are resolved from the start of the file.
    Position = 0;
    size_t colon = section.find(':');
    std::string scope = colon == std::string::npos ? std::string() : section.substr(colon + 1);
    if (!CheckFileExists(fileName)) {
        LogMessage("File not exists");
        return true;
    }
    IPtr<ILangsFile> model;
    if (!host.OpenFile || !host.OpenFile(fileName, model) || !model) {
        LogMessage("Open Error");
        return true;
    }
    LangsFile = model;
    // A file is parsed once per runner, however many sections name it. It is noted before the
    // wait, so a file that timed out is not requested again by a later section.
    if (std::find(FParsedFiles.begin(), FParsedFiles.end(), fileName) == FParsedFiles.end()) {
        FParsedFiles.push_back(fileName);
        if (host.RequestParse) host.RequestParse(model);
        if (host.ParseDone && !WaitFor([&] { return host.ParseDone(model); }, "the parse of " + fileName))
            return false;
    }
    Items = nullptr;
    model->GetItems(Items);
    if (!Items) {
        LogMessage("Open Error");
        return true;
    }
    // The items' own source text is preferred; the files list is asked only when that is empty.
    // Scope and text searches both work on this copy.
    FileText = Items->GetSourceText();
    if (FileText.empty())
        if (TLangsFilesList* list = GetLangsFilesList()) list->GetFileText(model, nullptr, FileText);
    Info->SetFileItems(Items);
    Info->MoveTo(0);
    LangOpts = Info->Opts;
    // Without language options names are compared without regard to case.
    CaseSensitive = LangOpts && LangOpts->CaseSensitive;
    if (!scope.empty()) {
        int32_t found = -1;
        // The first method, function or sub with the name wins; items of other kinds that share
        // the name are passed over.
        for (int32_t i = 0; i < Items->Count(); ++i) {
            TLangsVarInfRec* rec = Items->GetItem(i);
            if (!rec || !SameName(rec->Name, scope, CaseSensitive)) continue;
            if (rec->Kind == ikMethod || rec->Kind == ikFunction || rec->Kind == ikSub) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            LogMessage("not found scope " + Quoted(scope));
            return true;
        }
        TLangsVarInfRec* rec = Items->GetItem(found);
        int32_t start = std::max<int32_t>(rec->StartPos, 0);
        // Into the body: past its opening brace, else past the declaration's line.
        size_t brace = FileText.find('{', size_t(start));
        size_t eol = FileText.find('\n', size_t(start));
        // The brace counts only if it lies before the item's end, or if no usable end is known.
        // For "function f() { x }" at 0 with end 18, the brace at 13 gives position 14. Otherwise
        // the position is the start of the next line, or the end of the text if there is none.
        size_t body = brace != std::string::npos && (rec->EndPos <= start || brace < size_t(rec->EndPos)) &&
                              LangsFile->GetHighlighterKind() != 5
                          ? brace + 1
                          : (eol == std::string::npos ? FileText.size() : eol + 1);
        Position = int32_t(std::min(body, FileText.size()));
    }
    for (const std::string& line : lines) {
        // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c". A line
        // without one is all key, with an empty value.
        size_t eq = line.find('=');
        std::string key = line.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        Check(key, value);
    }
    return true;
}

void TTestLangFileNew::Check(const std::string& key, const std::string& expected) {
    // Lines starting with ';' are comments.
    if (key.empty() || key[0] == ';') return;
    const int32_t saved = Position;
    // A '>' key moves the position before its check. The texts are searched in turn, each from the
    // end of the one before, and the check runs at the start of the last match: "foo" then "bar"
    // in "foo(); bar.x" gives 7.
    if (key[0] == '>') {
        std::vector<std::string> texts;
        std::string rest;
        SplitSearchKey(key, texts, rest);
        size_t from = size_t(std::max<int32_t>(Position, 0)), last = std::string::npos;
        bool all = !texts.empty();
        for (const std::string& t : texts) {
            size_t p = FindText(FileText, t, from, CaseSensitive);
            if (p == std::string::npos) {
                all = false;
                break;
            }
            last = p;
            from = p + t.size();
        }
        if (all && !rest.empty()) {
            Position = int32_t(last);
            CheckDispatch(rest, expected);
        }
    } else {
        CheckDispatch(key, expected);
    }
    // Restored so that a search in one line does not shift the place where the next line starts.
    Position = saved;
}

// Splits the key and picks the check by its sign: '@' for a class or its property, '$' for the
// file's module, anything else for an expression. The text for messages is built before the name
// gets its encoded module prefix, so the log stays readable.
void TTestLangFileNew::CheckDispatch(const std::string& key, const std::string& expected) {
    TSelfTestKey k = SplitCheckKey(key);
    std::string shown = (k.Sign ? std::string(1, k.Sign) : std::string()) + k.Name;
    std::string name = k.Name;
    if (!k.FileName.empty() && (k.Sign == '#' || k.Sign == '@' || k.Sign == 0)) {
        std::string file = k.FileName;
        // In TypeScript files a module may be named without its extension: "lib" is looked up as
        // "lib.d.ts".
        if ((HasFileExt(LangsFile->GetFileName(), ".ts") || HasFileExt(LangsFile->GetFileName(), ".tsx")) &&
            GetFileExt(file).empty())
            file += ".d.ts";
        IPtr<ILangsFile> other;
        // If no such file is found, the name goes on without a module prefix.
        if (FindProjectCodeFile(file, other, 0, LangsFile->GetHighlighterKind()) && other) {
            if (k.Sign == '@') {
                IPtr<ILangsFileItems> otherItems;
                other->GetItems(otherItems);
                EncodeModuleQualifiedName(name, otherItems.get(), name);
            } else {
                name = EncodeModuleRef('m', other->GetId()) + name;
            }
        }
    }
    switch (k.Sign) {
        case '@':
            CheckClass(shown, name, expected);
            break;
        case '$':
            CheckModule(key, expected);
            break;
        default:
            CheckName(name, shown, expected);
    }
}

void TTestLangFileNew::CheckName(const std::string& name, const std::string& shown, const std::string& expected) {
    Info->MoveTo(Position);
    // The previous check's answer is cleared so that it cannot be taken for this one's.
    ClearLangsLocateRec(*Info->CurLocate);
    if (name.empty() || !ResolveExpression(name, *Info, 0, Position, -1, nullptr, reKeepAnswer)) {
        LogMessage("not located " + Quoted(shown));
        return;
    }
    TLangsLocateRec& loc = *Info->CurLocate;
    Resolved = loc;
    // A record means the name was found as a code item and can be compared directly; without one,
    // only a type index of 0 or more leaves something to describe.
    if (loc.Rec) {
        CompareRec(shown, *loc.Rec, expected);
        return;
    }
    if (loc.TypeIndex < 0) {
        LogMessage("recVar=nil and iTypeLib=-1 " + shown);
        return;
    }
    // A type-library member: its description comes from its hint.
    std::string member = name.substr(name.find_last_of('.') == std::string::npos ? 0 : name.find_last_of('.') + 1);
    // Cleared first, so that a hint left by an earlier lookup is not compared in place of this
    // member's.
    Info->ResolverText1.clear();
    ResolveTypeLibMember(*Info, loc.Text1, member, loc.TypeIndex);
    TSelfTestFound found;
    if (!FoundFromHint(Info->ResolverText1, found)) {
        LogMessage("Hint of TypeLib Item (" + shown + ") is empty");
        return;
    }
    std::vector<std::string> messages;
    CompareFound(shown, found, ParseExpectedValue(expected), CaseSensitive, messages);
    for (const std::string& m : messages) LogMessage(m);
}

// Looks in the module that the name refers to, or else in the current file and its linked files,
// and falls back on the resolver if no store has the class. On True, items and index give the
// class record.
bool TTestLangFileNew::FindClassDefinition(const std::string& name, IPtr<ILangsFileItems>& items, int32_t& index) {
    std::string plain = name;
    std::vector<IPtr<ILangsFileItems>> stores;
    if (!name.empty() && name[0] == RefMarker) {
        // A class of the module the key named.
        IPtr<ILangsFile> file;
        if (DecodeModuleRef(name, plain, file) && file) {
            IPtr<ILangsFileItems> own;
            file->GetItems(own);
            if (own) stores.push_back(own);
        }
    } else {
        // The current file goes first, so its class wins over one of the same name in a linked
        // file; the loop skips the file if it is also listed as linked.
        stores.push_back(Items);
        for (const IPtr<ILangsFileItems>& s : Info->GetLinkedFiles())
            if (s && s.get() != Items.get()) stores.push_back(s);
    }
    for (const IPtr<ILangsFileItems>& s : stores) {
        int32_t i = s->FindClassNamed(plain, false);
        if (i >= 0) {
            items = s;
            index = i;
            return true;
        }
    }
    // A class the resolver knows by its name (a constructor function, a library's class).
    Info->MoveTo(Position);
    ClearLangsLocateRec(*Info->CurLocate);
    // The resolver gets the name as passed in, with any module prefix, and not the decoded plain
    // one.
    if (!ResolveExpression(name, *Info, 0, Position, -1, nullptr, 0) || !Info->CurLocate->Rec) return false;
    items = Info->CurLocate->Items;
    index = Info->CurLocate->ItemIndex;
    return items && items->GetItem(index);
}

void TTestLangFileNew::CheckClass(const std::string& key, const std::string& name, const std::string& expected) {
    // The last dot separates the property: "@Foo.bar" checks bar of Foo, while "@Foo" has no
    // property and checks only the number of members.
    size_t dot = name.rfind('.');
    std::string cls = name.substr(0, dot);
    std::string prop = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // The key still carries its sign, which is dropped for the messages.
    std::string plainKey = key.substr(1);
    std::string clsShown = plainKey.substr(0, plainKey.rfind('.'));
    // A trailing dot, as in "@Foo.", is reported and not treated as a check of the class itself.
    if (dot != std::string::npos && prop.empty()) {
        LogMessage("Not correct ClassProp path: " + Quoted(key));
        return;
    }
    IPtr<ILangsFileItems> clsItems;
    int32_t clsIndex = -1;
    if (cls.empty() || !FindClassDefinition(cls, clsItems, clsIndex)) {
        LogMessage("Class not located " + Quoted(clsShown));
        return;
    }
    TLangsVarInfRec* clsRec = clsItems->GetItem(clsIndex);
    if (prop.empty()) {
        // Only the child count is copied from the expected value, so other parts written there
        // play no role for a whole class.
        TSelfTestExpected e;
        e.ChildCount = ParseExpectedValue(expected).ChildCount;
        TSelfTestFound found;
        found.ChildCount = GetChildIndexCount(clsRec->Members);
        std::vector<std::string> messages;
        CompareFound(clsShown, found, e, CaseSensitive, messages);
        for (const std::string& m : messages) LogMessage(m);
        return;
    }
    int32_t propIndex = -1;
    if (!clsItems->FindMember(prop, CaseSensitive, clsRec, propIndex) || !clsItems->GetItem(propIndex)) {
        LogMessage("Property not located " + Quoted(plainKey));
        return;
    }
    CompareRec(plainKey, *clsItems->GetItem(propIndex), expected);
}

void TTestLangFileNew::CheckModule(const std::string& key, const std::string& expected) {
    // A declaration file "x.d.ts" declares the module "x".
    std::string moduleName = GetFileName(LangsFile->GetFileName());
    // "node.d.ts" has 9 characters and is cut to the 4 of "node"; the length test keeps a bare
    // ".d.ts" from becoming an empty name.
    if (moduleName.size() > 5 && moduleName.compare(moduleName.size() - 5, 5, ".d.ts") == 0)
        moduleName.resize(moduleName.size() - 5);
    else
        moduleName = ExtractFileNameOnly(moduleName);
    int32_t moduleIndex = -1;
    for (int32_t i : Items->GetModuleIndexes()) {
        TLangsVarInfRec* rec = Items->GetItem(i);
        if (rec && SameName(rec->Name, moduleName, CaseSensitive)) {
            moduleIndex = i;
            break;
        }
    }
    if (moduleIndex < 0) {
        LogMessage("Not Locate Module: " + moduleName);
        return;
    }
    TLangsVarInfRec* module = Items->GetItem(moduleIndex);
    // The key arrives whole, sign included. "$.name" checks that member of the module; any other
    // '$' key compares the module's number of members.
    if (key.rfind("$.", 0) != 0) {
        TSelfTestExpected e;
        e.ChildCount = ExpectedCount(expected);
        TSelfTestFound found;
        found.ChildCount = GetChildIndexCount(module->Members);
        std::vector<std::string> messages;
        CompareFound(moduleName, found, e, CaseSensitive, messages);
        for (const std::string& m : messages) LogMessage(m);
        return;
    }
    std::string member = key.substr(2);
    for (int32_t i : GetSortedChildIndexes(module->Members, Items.get(), CaseSensitive)) {
        TLangsVarInfRec* rec = Items->GetItem(i);
        if (rec && SameName(rec->Name, member, CaseSensitive)) {
            CompareRec(moduleName + "." + member, *rec, expected);
            return;
        }
    }
}

// Turns a code item into the same form that CheckName makes from a type-library hint, so both go
// through CompareFound with the same rules.
void TTestLangFileNew::CompareRec(const std::string& name, const TLangsVarInfRec& rec, const std::string& expected) {
    TSelfTestFound found;
    found.Kind = rec.Kind;
    GetItemKindName(rec.Kind, found.KindName);
    LangsItemTypeName(rec, true, found.TypeText);
    found.Params = rec.Params;
    found.ChildCount = GetChildIndexCount(rec.Members);
    std::vector<std::string> messages;
    CompareFound(name, found, ParseExpectedValue(expected), CaseSensitive, messages);
    for (const std::string& m : messages) LogMessage(m);
}

// ---- a run ---------------------------------------------------------------------------------------

bool RunTests(const std::string& onlyFile) {
    // False tells the caller that there is no test folder. Mismatches and errors in the tests
    // still return True and are found in the logs.
    if (TestDir.empty() && !InitTestDir(false)) return false;
    TSelfTestHost& host = SelfTestHost();
    TCodeCompletionHelper* helper = GetCodeCompletionHelper();
    std::string userFile;
    if (helper) {
        helper->GetUserFileName(userFile);
        helper->SetUserFileName(TestDir + "config/codecomp.ini");
    }
    // Copied so that the end call names the same file as the begin call even if the test folder is
    // reset during the run.
    const std::string resultFile = TestResultFile;
    if (host.SetBatchMode) host.SetBatchMode(true);
    if (host.BeginIgnoreFileChange) host.BeginIgnoreFileChange(resultFile);
    try {
        TTestLangFileNew runner;
        runner.Run(onlyFile);
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    if (host.EndIgnoreFileChange) host.EndIgnoreFileChange(resultFile);
    if (host.SetBatchMode) host.SetBatchMode(false);
    // The helper is fetched again because the earlier pointer may be out of date after the run;
    // the old file name is put back only into the same helper.
    if (TCodeCompletionHelper* h = GetCodeCompletionHelper(); h && h == helper) h->SetUserFileName(userFile);
    return true;
}

// ---- the completion settings of test projects ----------------------------------------------------

namespace {

bool GEventsRegistered = false;

void ProjectOpened(void* data, bool&, int&) {
    TCodeCompletionHelper* helper = GetCodeCompletionHelper();
    if (!helper) return;
    auto* project = static_cast<TProjectBase*>(data);
    // The silent lookup keeps a project opening from asking for a folder. Opening a project
    // outside the test folder switches back to the common settings, which undoes the choice made
    // for a test project.
    if (project && InitTestDir(true) && IsUnder(project->GetFileName(), TestDir))
        helper->SetUserFileName(TestDir + "config/codecomp.ini");
    else
        helper->SetUserFileName(GetVendorCommonFolder(true) + "codecomp.ini");
}

TAppEventHandler ProjectOpenedHandler() { return AppEventProc(&kEventsTag, "selftest.opened", &ProjectOpened); }

}  // namespace

void RegisterSelfTestEvents() {
    // A repeated call does nothing, so the handler is not registered twice.
    if (GEventsRegistered) return;
    GEventsRegistered = true;
    RegisterAppEvent(AppEventProjectOpened, ProjectOpenedHandler());
}

void UnregisterSelfTestEvents() {
    if (!GEventsRegistered) return;
    GEventsRegistered = false;
    UnregisterAppEvent(AppEventProjectOpened, ProjectOpenedHandler());
    // The folder is forgotten as well, so the next use looks it up afresh.
    ResetTestDir();
}

bool SelfTestEventsRegistered() { return GEventsRegistered; }

}  // namespace orvik

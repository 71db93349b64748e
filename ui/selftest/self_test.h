// The self-test runner of the code model: the test folder (a build setting, else "test.ini"), the
// ".orvtest" test files, their checks against the completion resolver and the log
// "TestResult.txt". The program around the run (the main window, its project and its documents,
// the waits) comes in through TSelfTestHost, which the window side installs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/lookup/item_info.h"
#include "foundation/core/base.h"

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TCustomLangOpts;

// The folder with its trailing "/", and its "TestResult.txt"; empty until InitTestDir found one.
extern std::string TestDir;
extern std::string TestResultFile;

// The built-in default folder (a build setting); empty when the build names none.
std::string DefaultTestDir();
// "test.ini" read (all-users program folder first, then the user's) and written (the user's).
std::string TestIniReadFile();
std::string TestIniWriteFile();

bool InitTestDir(bool silent);
// The test folder, looked for silently first; empty when none.
std::string GetTestDir();
// Forgets the folder (the end of the program; tests).
void ResetTestDir();

// How long each wait of a run may take: "WaitTimeout" (seconds) of section "SelfTest" of the user
// settings, 120 by default.
uint32_t SelfTestWaitMs();

struct TSelfTestHost {
    // Serves the main thread's queue and the window's events once.
    std::function<void()> ProcessMessages;
    // Batch mode of the main window: no dialog shows while it is on.
    std::function<void(bool on)> SetBatchMode;
    std::function<void(const std::string& fileName)> BeginIgnoreFileChange;
    std::function<void(const std::string& fileName)> EndIgnoreFileChange;
    std::function<int()> ActiveIndex;
    std::function<void(int index)> ActivateIndex;
    std::function<std::string()> ActiveFileName;
    std::function<bool(const std::string& projectFile)> OpenProject;
    // A project scan runs (its end comes as event 30 with Finished set).
    std::function<bool()> ScanRunning;
    // The definitions check runs or the code model has queued work.
    std::function<bool()> WorkPending;
    // Opens a source file as a document: its model; false when it cannot be opened.
    std::function<bool(const std::string& fileName, IPtr<ILangsFile>& model)> OpenFile;
    // Asks for a parse of the model; ParseDone tells when it is over.
    std::function<void(const IPtr<ILangsFile>& model)> RequestParse;
    std::function<bool(const IPtr<ILangsFile>& model)> ParseDone;
    // "Choose test directory": true with Folder chosen.
    std::function<bool(std::string& folder)> ChooseFolder;
    // The program ends: a run stops.
    std::function<bool()> ShuttingDown;
    // The bound of each wait; 0: SelfTestWaitMs().
    uint32_t WaitMs = 0;
};
TSelfTestHost& SelfTestHost();

class TTestLangFileNew {
public:
    TTestLangFileNew();
    ~TTestLangFileNew();
    TTestLangFileNew(const TTestLangFileNew&) = delete;
    TTestLangFileNew& operator=(const TTestLangFileNew&) = delete;

    // Runs every test file of the folder, or with OnlyFile a test file's project or the sections of a
    // source file; the log goes to TestResultFile.
    void Run(const std::string& onlyFile);

    std::unique_ptr<TLangsItemInfo> Info;
    TLangsLocateRec Resolved;
    IPtr<ILangsFile> LangsFile;
    IPtr<ILangsFileItems> Items;
    std::string CurrentTest;
    TCustomLangOpts* LangOpts = nullptr;
    bool CaseSensitive = false;
    std::vector<std::string> Log;
    std::string ProjectFile;
    bool ProjectLogged = false, TestLogged = false, SingleFile = false;
    int32_t Position = 0;
    std::string FileText;
    std::atomic<int> ProjectScanDone{0};

private:
    void ScanStep(void* data, bool& stop, int& result);
    // False when the program ended meanwhile; a time-out is logged.
    bool WaitFor(const std::function<bool()>& done, const std::string& what);
    // False: the run ends.
    bool RunTestFile(const std::string& testFile, const std::string& onlyFile, bool& matched);
    // False: the next test file runs (a parse that did not end).
    bool RunSectionChecked(const std::string& section, const std::vector<std::string>& lines,
                           const std::string& fileName);
    void Check(const std::string& key, const std::string& expected);
    void CheckDispatch(const std::string& key, const std::string& expected);
    void CheckName(const std::string& name, const std::string& shown, const std::string& expected);
    void CheckClass(const std::string& key, const std::string& name, const std::string& expected);
    void CheckModule(const std::string& key, const std::string& expected);
    bool FindClassDefinition(const std::string& name, IPtr<ILangsFileItems>& items, int32_t& index);
    void CompareRec(const std::string& name, const TLangsVarInfRec& rec, const std::string& expected);
    void LogMessage(const std::string& text);
    void SaveLog();

    std::vector<std::string> FParsedFiles;
    uint32_t FWaitMs = 0;
};

// Runs the tests (all when OnlyFile is empty); false when there is no test folder.
bool RunTests(const std::string& onlyFile);

// Event 20: the completion settings follow the opened project (the test folder's for a test project).
void RegisterSelfTestEvents();
void UnregisterSelfTestEvents();
bool SelfTestEventsRegistered();

}  // namespace orvik

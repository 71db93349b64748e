// The self-test runner in the running program: its host over the main window, the project model
// and the definitions check, the "Run Self-Test" command for the current file, and the batch mode
// that keeps every dialog from showing during a run.
#pragma once

#include <functional>
#include <string>

namespace orvik {

// Fills the runner's host with the program's window, project model and waits.
void InstallSelfTestHost();
void RemoveSelfTestHost();

// What the window does in batch mode; the window installs it (unset: the dialogs' own batch mode).
std::function<void(bool on)>& SelfTestBatchModeHook();

// Every message, file, folder and check-list dialog answers its default without showing while
// batch mode is on; the texts go to the program's log. Counted.
void SetDialogBatchMode(bool on);
bool DialogBatchMode();

// "Run Self-Test": enabled while a document is active and a test folder is known.
bool CanRunSelfTestForFile(const std::string& activeFile);
// Runs the tests of the file (a ".orvtest" file: its project; a source file: its sections); false
// when there is no test folder.
bool RunSelfTestForFile(const std::string& activeFile);

}  // namespace orvik

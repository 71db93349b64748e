// The graphical side of the start: the registrations of the GUI libraries (part of stage 3), the
// Qt loop for the console commands that need one, and stage 5: the application object, the hooks
// that tie the main-thread queue and the idle list to the Qt loop, the file types, the parser's
// tool process, event 9, the main window and the loop.
#pragma once

#include <functional>

namespace orvik {

// The GUI libraries' part of stage 3.
void StartUpGuiRegistration();
// The self-test runner's host and the window's self-test hooks ("-testAll", "Run Self-Test").
void InstallSelfTestRunner();

// Gives "-ns" and "-ipc" a QCoreApplication loop. ArgC and ArgV must outlive the application.
void InstallConsoleLoop(int& argc, char** argv);

// What must be set before the program's QApplication exists (the help viewer's URL scheme, web
// views drawn in software), and what is undone once it exists (RunGraphicalStart calls it).
void BeforeGuiApplication();
void AfterGuiApplication();

// Without a desktop session Qt finds no icon theme, and the toolbars' buttons would show their
// captions: the system's default theme is looked in then. Called by stage 5.
void UseSystemIconTheme();

// Creates and shows the main window (its owner keeps it); false when there is none (the start
// handed its command line to a running instance). Installed by the program.
void SetCreateMainWindowHook(std::function<bool()> hook);

// Stage 5. Makes a QApplication unless one exists. Without a main-window hook, or when it makes no
// window, the start ends after event 9. With RunLoop the Qt loop runs until the program quits; its
// result is returned.
int RunGraphicalStart(int& argc, char** argv, bool runLoop = true);

// Undoes stage 5's hooks and frees the application object it made; after the window is gone.
void ShutDownGraphical();

}  // namespace orvik

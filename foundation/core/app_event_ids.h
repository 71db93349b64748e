// Every fixed application event number of the program, each named once. Senders and receivers in
// every layer use these names; run-time numbers come from AllocAppEventIds.
#pragma once

namespace orvik {

enum TAppEventId : int {
    AppEventWindowClosing = 4,           // the main window is closing (data: the window)
    AppEventTerminating = 6,             // the program is terminating; also drops what is still posted
    AppEventStartupDone = 9,             // the graphical start is done, before the main window exists
    AppEventSettingsLoaded = 10,         // the desktop was loaded (data: the settings file)
    AppEventFirstIdle = 11,              // the first idle moment after start-up
    AppEventSettingsSaved = 13,          // the settings were saved (data: the settings file)
    AppEventOptionsApplied = 14,         // the options were applied (data: the settings file)
    AppEventProjectSaving = 16,          // a project is being saved (data: its JSON settings store)
    AppEventProjectClosing = 17,         // a project is about to close
    AppEventProjectOpening = 18,         // a project is opening
    AppEventProjectSettingsLoaded = 19,  // a project's settings were loaded (data: its JSON settings)
    AppEventProjectOpened = 20,          // a project was opened (data: the project)
    AppEventChildOpened = 21,            // a document frame loaded its file (data: the frame)
    AppEventChildClosed = 22,            // a document frame closed (data: the frame)
    AppEventBeforeSave = 23,             // a document is about to be saved (data: the frame)
    AppEventAfterSave = 24,              // a document was saved (data: the frame)
    AppEventChildReloaded = 25,          // a document frame was reloaded from its file (data: the frame)
    AppEventChildDeactivating = 26,      // a document frame is being deactivated (data: the frame)
    AppEventChildActivated = 27,         // a document frame was activated (data: the frame)
    AppEventProjectItemAdded = 28,       // an item was added to the project tree (data: the item)
    AppEventProjectItemRemoved = 29,     // an item is removed from the project tree (data: the item)
    AppEventProjectScanStep = 30,        // one entry of a project scan (data: ScanStepData)
    AppEventProjectFilesChanged = 31,    // a project file changed on disk (data: FilesChangedData)
    AppEventTimerTick = 32,              // the application timer's tick, on the timer's thread
    AppEventDebug = 3000,                // a debugger's event to the windows (data: TDebugEventData)
    FirstRunTimeAppEventId = 10001,      // the first number that AllocAppEventIds hands out
};

// The typed faces of the events (foundation/core/app_events.h defines the template).
template <class TData, int Id>
class TAppEvent;
struct TDebugEventData;  // debug/framework/debug_events.h
using TDebugAppEvent = TAppEvent<TDebugEventData, AppEventDebug>;

}  // namespace orvik

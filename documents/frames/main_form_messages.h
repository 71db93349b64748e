// Commands to the main window: a message number (WM_USER and up), a whole-number parameter and a
// second parameter that may carry a number, a text, an interface or an owned record. A posted
// message runs later on the main thread; its parameter lives until then and is freed after the
// call, or when the message is dropped (no window any more).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "foundation/core/base.h"

namespace orvik {

// Every message and WM_USER command number of the main window and the document frames, each named
// once; senders and receivers in every layer use these names.
inline constexpr uint32_t WM_HELP = 0x0053;
inline constexpr uint32_t WM_HOTKEY = 0x0312;
// The command message: the command number is the first parameter, its argument the second.
inline constexpr uint32_t WM_USER = 1024;
// A deferred open: the parameter is a TOpenDocRec.
inline constexpr uint32_t WM_OPENDOC = WM_USER + 1;

// WM_USER commands to the main window.
enum TMainFormCommand : intptr_t {
    MainCmdBringToFront = 1,
    MainCmdContextHelpAvailable = 8,      // argument: 1 when help is available at the caret
    MainCmdOpenFile = 10,                 // argument: the file name; result: the frame
    MainCmdOpenFileNoRecent = 11,         // as MainCmdOpenFile, not added to the recent files
    MainCmdNewFromTemplate = 12,          // argument: the template file
    MainCmdSelectTab = 14,                // argument: the tab index
    MainCmdBackupChild = 17,              // argument: the file name of the document to back up
    MainCmdShowInformation = 40,          // argument: the text
    MainCmdTrayNotice = 42,               // argument: the text
    MainCmdClose = 99,
    MainCmdNothing = 100,                 // accepted and ignored
    MainCmdReloadChild = 101,             // argument: the frame
    MainCmdEnableStyles = 1000,           // the HTML styles box
    MainCmdDisableStyles = 1001,
    MainCmdMarkAllFiles = 1011,
    MainCmdRunCommandsChanged = 1025,     // file types or run commands changed
    MainCmdNothing2 = 1050,               // accepted and ignored
    MainCmdHostKind = 1060,               // argument: the host kind of the active document
    MainCmdEditorSettingsChanged = 1071,
    MainCmdDebugEvent = 3000,             // argument: the debug event code (delivered)
    MainCmdPostDebugEvent = 3001,         // argument: the debug event code (posted)
};

// WM_USER commands to a document frame.
enum TFrameCommand : intptr_t {
    FrameCmdCaretToOffset = 19,           // argument: the character offset
    FrameCmdCaretToLine = 20,             // argument: the line
    FrameCmdToggleDesign = 1002,          // HTML frame: switch between source and design view
    FrameCmdFocusView = 1003,             // HTML frame: focus the view shown
    FrameCmdUpdateRunFlags = 1025,        // recompute the run and debug flags
    FrameCmdFocusBrowser = 1000000,       // HTML frame: focus the browser
};

// WM_USER command to the shared editor services' form.
inline constexpr intptr_t ServicesCmdCheckDefinitions = 1010;  // argument: 1 to force the check

class TMsgParam {
public:
    enum class TKind { None, Int, Text, Intf, Record };

    TMsgParam() = default;
    TMsgParam(intptr_t value) : FKind(TKind::Int), FInt(value) {}
    static TMsgParam Text(std::string text) {
        TMsgParam p;
        p.FKind = TKind::Text;
        p.FText = std::move(text);
        return p;
    }
    static TMsgParam Intf(IPtr<IInterface> intf) {
        TMsgParam p;
        p.FKind = TKind::Intf;
        p.FIntf = std::move(intf);
        return p;
    }
    template <class T>
    static TMsgParam Record(std::unique_ptr<T> record) {
        TMsgParam p;
        p.FKind = TKind::Record;
        p.FType = std::type_index(typeid(T));
        p.FRecord = std::shared_ptr<void>(record.release(), [](void* r) { delete static_cast<T*>(r); });
        return p;
    }

    TKind Kind() const { return FKind; }
    intptr_t AsInt() const { return FKind == TKind::Int ? FInt : 0; }
    const std::string& AsText() const { return FText; }
    const IPtr<IInterface>& AsIntf() const { return FIntf; }
    // The record when it is a T; null otherwise.
    template <class T>
    T* AsRecord() const {
        return FKind == TKind::Record && FType == std::type_index(typeid(T)) ? static_cast<T*>(FRecord.get())
                                                                              : nullptr;
    }

private:
    TKind FKind = TKind::None;
    intptr_t FInt = 0;
    std::string FText;
    IPtr<IInterface> FIntf;
    std::type_index FType = std::type_index(typeid(void));
    std::shared_ptr<void> FRecord;
};

// The window's handler of its messages (runs on the main thread).
using TMainFormMessageHandler = std::function<intptr_t(uint32_t msg, intptr_t wParam, TMsgParam& lParam)>;
// The window installs its handler; an empty one clears it, and messages still posted are dropped.
void SetMainFormMessageHandler(TMainFormMessageHandler handler);
bool HasMainFormMessageHandler();

// Queues the message for the main thread, also when called there (it runs later). False, with the
// parameter freed at once, when there is no window.
bool PostMainFormMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam = {});
// Runs the handler at once on the main thread, or through the main-thread queue and waits; its
// result, 0 when there is no window.
intptr_t SendMainFormMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam = {});

}  // namespace orvik

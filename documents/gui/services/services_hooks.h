// What the shared editor services need of the document frames and the main window. The frames
// and the window fill these when they exist; unset, the services see no active document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class TSourceEditor;
struct TLangsItemInfo;
struct TPoint;

struct TEditorServicesHooks {
    // The active frame's editor; null without one.
    std::function<TSourceEditor*()> ActiveEditor;
    std::function<std::string()> ActiveFileName;
    // The active frame runs an incremental search.
    std::function<bool()> IncrementalSearchActive;
    // The active frame fills the context (at its caret when AtCaret) and resolves the symbol.
    std::function<bool(TLangsItemInfo& itemInfo, bool atCaret)> PrepareItemInfo;
    // The highlighter kind of the active frame's file type.
    std::function<uint8_t()> ActiveHighlighterKind;
    // The active frame parses again.
    std::function<void()> RequestParse;
    // The main window's status text, and its help flag (command 8).
    std::function<void(const std::string& text)> SetStatusText;
    std::function<void(bool helpAvailable)> SetHelpAvailable;
    // Shows or clears the "Parsing" mark of the frame that was activated (event 27's data).
    std::function<void(void* frame, bool parsing)> SetParsingIndicator;
    // The active frame fills the context at Pos (its caret when null) without resolving it; true
    // when the context changed.
    std::function<bool(TLangsItemInfo& itemInfo, const TPoint* pos)> FillItemInfo;
    // The file type of the active frame (0 without one).
    std::function<uint8_t()> ActiveFileType;
    // The active frame's model must be parsed again (its needs-parse flag).
    std::function<void()> SetNeedParse;
    // The definitions check; Force runs it whatever changed. Unset: no check.
    std::function<void(bool force)> CheckDefinitions;
    // Brings the active frame's model up to date before a fill (until the background definitions
    // check keeps it so).
    std::function<void()> ParseActiveModel;
    // Opens a file as a document of the main window.
    std::function<void(const std::string& fileName)> OpenFile;
};
TEditorServicesHooks& EditorServicesHooks();

}  // namespace orvik

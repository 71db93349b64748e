// The active document as the shared editor services reach it: the main window's active text frame
// (its editor, file, code context and parse state) and the window's status text, help flag and
// document opening. Without a window or an active text frame each gives the least answer (null,
// empty, 0, false) or does nothing. Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

class TSourceEditor;
struct TLangsItemInfo;
struct TPoint;

TSourceEditor* ActiveEditor();
std::string ActiveFileName();
// The active frame runs an incremental search.
bool ActiveIncrementalSearch();
// The active frame fills the context (at its caret when AtCaret) and resolves the symbol.
bool PrepareActiveItemInfo(TLangsItemInfo& itemInfo, bool atCaret);
// The active frame fills the context at Pos (its caret when null) without resolving it; true when
// the context changed.
bool FillActiveItemInfo(TLangsItemInfo& itemInfo, const TPoint* pos);
// The highlighter kind of the active frame's model, and the frame's file type.
uint8_t ActiveHighlighterKind();
uint8_t ActiveFileType();
// The active frame parses again; its model must be parsed again (its needs-parse flag); its model
// is brought up to date before a fill when the flag is set.
void RequestActiveParse();
void SetActiveNeedParse();
void ParseActiveModel();
// Shows or clears the "Parsing" mark of Frame (a document frame given as an event's data; other
// frames have none).
void SetFrameParsingIndicator(void* frame, bool parsing);
// While a parse waits for the parser's tool process to start, the active frame's parsing panel
// says so (painted at once: the main thread itself may be the one waiting). Each waiting parse
// calls it with true and then with false.
inline constexpr char rs_doc_parser_starting[] = "Starting the parser";
void ShowParserStarting(bool starting);
bool ParserStartingShown();
// The same while the definition files' models are being filled (a completion in a blank script
// right after the start waits for them): each fill calls it with true and then with false.
inline constexpr char rs_doc_definitions_loading[] = "Loading the definition models...";
void ShowDefinitionsLoading(bool loading);
bool DefinitionsLoadingShown();
// The main window's status text, its help flag (command 8), and a file opened as its document.
void SetMainStatusText(const std::string& text);
void SetMainHelpAvailable(bool helpAvailable);
void OpenDocumentFile(const std::string& fileName);

}  // namespace orvik

// The request protocol between the window and its hidden tool processes ("-ipc"): server and
// reply ids, the request message and its fields, and the table of tool procedures by kind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvik {

// Tool kinds: 1 parser, 2 JSHint, 3 beautifier, 4 source-map lookups (served by kind 3's process).
inline constexpr uint8_t IpcToolKindParser = 1;
inline constexpr uint8_t IpcToolKindJsHint = 2;
inline constexpr uint8_t IpcToolKindBeautifier = 3;
inline constexpr uint8_t IpcToolKindSourceMap = 4;
inline constexpr uint8_t IpcToolKindLast = 4;

// Separates the payload fields of a request (never escaped: payloads holding it are refused).
inline constexpr char IpcToolFieldSeparator = '\x01';
// The reply that stands for an empty result.
inline constexpr const char* IpcToolEmptyReply = "__empty__";
// The start of the reply of a request whose procedure failed; the failure's text follows.
inline constexpr std::string_view IpcToolErrorReply = "__error__:";

// A tool procedure: (Text, FileName, out Result, Mode, Options). Its Boolean is not looked at.
using TIPCToolProc = std::function<bool(const std::string& text, const std::string& fileName, std::string& result,
                                        int mode, const std::string& options)>;

// "IpcToolId_<start stamp>_<kind>", kind 4 mapped to 3. The stamp is the tick count of the first
// call in this process, claimed for this process alone (see ClaimIpcToolStartStamp).
std::string IpcToolServerId(uint8_t kind);
// Tick, or the first later one that no running process holds, claimed by a file in the private
// message folder that names this process (its name goes to ClaimFile; empty when nothing was
// claimed). Two windows started in the same millisecond would otherwise share tool processes, and
// the one that resets its tool would end the other's requests.
uint64_t ClaimIpcToolStartStamp(uint64_t tick, std::string* claimFile);
// "IpcToolId_<tick>_<process id>_<counter>": unique also for requests made in the same millisecond.
std::string IpcToolReplyId();
// The integer in Text when it converts and lies in 1..4, else 0.
uint8_t IpcToolKindFromText(std::string_view text);

// A request: "<reply id>,<kind>,<FileName>\1<Text>\1<Mode>\1<Options>".
std::string BuildIpcToolMessage(const std::string& replyId, uint8_t kind, const std::string& fileName,
                                const std::string& text, int mode, const std::string& options);
// The same message with FileName, Text and Options as the engine reads them (EngineValidUtf8), in
// three parts sent one after the other. Text, the bulk of a request, is sent as it is when the
// engine reads it unchanged (the usual case), else as a checked copy.
struct TIpcToolRequestParts {
    std::string Head;         // "<reply id>,<kind>,<file name>\1"
    std::string_view Text;    // the caller's text, when it is sent as it is
    std::string CheckedText;  // else its checked copy
    bool Checked = false;
    std::string Tail;  // "\1<mode>\1<options>"

    std::string_view TextPart() const { return Checked ? std::string_view(CheckedText) : Text; }
    size_t Size() const { return Head.size() + TextPart().size() + Tail.size(); }
};
// Text must outlive the result.
TIpcToolRequestParts BuildIpcToolRequestParts(std::string_view replyId, uint8_t kind, std::string_view fileName,
                                              std::string_view text, int mode, std::string_view options);
// The fields of a request, each taken unchanged; a missing separator leaves the later ones empty.
struct TIpcToolMessageFields {
    std::string ReplyId;
    std::string KindText;
    std::string FileName;
    std::string Text;
    std::string ModeText;
    std::string Options;
};
TIpcToolMessageFields SplitIpcToolMessage(std::string_view message);
// The same split, with the text left in Message itself (moved into place): the text of a request
// is its bulk, and a copy of it would only double the tool process's peak. Fields.Text stays empty.
TIpcToolMessageFields SplitIpcToolMessageKeepText(std::string& message);
// False when FileName or Text holds the field separator: such a request would arrive cut.
bool IpcToolPayloadAcceptable(std::string_view fileName, std::string_view text);

// The tool table (kinds 1..4; other kinds are ignored). Filled at start-up, read by the server.
void RegisterIpcToolProc(uint8_t kind, TIPCToolProc proc);
bool GetIpcToolProc(uint8_t kind, TIPCToolProc& proc);
void ClearIpcToolProcs();

}  // namespace orvik

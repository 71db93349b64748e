// The connection of one language to its language server (Language Server Protocol over TCP on the
// loopback address): the server started on demand, the opening handshake, the documents mirrored
// to it (open, change, save, close), the requests and the readers of their answers. Positions
// that the protocol counts in UTF-16 units of a line are converted to and from byte offsets.
#pragma once

#include "foundation/core/base.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class IJSONData;
class IJsonArray;
class IJsonObject;
class ILangsFile;
class TCustomTransportClient;
class TJob;
class TJsonRpcEndpoint;

// A line and column counted from 1 (the column in bytes of its line).
struct TLspPosition {
    int32_t Line = 0, Column = 0;
};
// StartPos and EndPos: 0-based byte offsets in the text the range was read against; -1 for none.
struct TLspRange {
    int32_t StartPos = -1, EndPos = -1;
    TLspPosition Start, End;
};
struct TLspLocation {
    std::string FileName;
    TLspRange Range, Range2, Range3;
};
using TLspLocationArray = std::vector<TLspLocation>;

// ---- positions, URIs and answers ----

// The byte offset of a protocol position (0-based line, UTF-16 character) in Text; a position past
// a line's end gives that end. -1 for a line past the text's end.
int32_t LspOffsetOf(const std::string& text, int32_t line, int32_t character);
// The protocol position of a byte offset.
void LspPositionOf(const std::string& text, int32_t offset, int32_t& line, int32_t& character);
// "file://" and the percent-encoded path.
std::string LspFileUri(const std::string& fileName);
// The path of a "file:" URI (decoded); any other text decoded as it stands. Empty for empty.
void LspUriToFileName(const std::string& uri, std::string& fileName);

bool LspReadPosition(const IPtr<IJsonObject>& position, TLspPosition& p, bool increment);
bool LspReadRange(const IPtr<IJsonObject>& range, const std::string& text, TLspRange& r);
// Reads Object (or its member Key) as a location; a file other than the one Text is of takes its
// positions from that file's own text. KeepOffsets is kept for the callers' sake: offsets are
// 0-based either way.
bool LspReadLocation(const IPtr<IJsonObject>& object, const std::string& text, TLspLocation& location,
                     const std::string& key = std::string(), bool keepOffsets = false,
                     const std::string& textFile = std::string());
// One location object, an array of locations, or an array of location links.
bool LspReadLocations(const IPtr<IJSONData>& answer, const std::string& text, TLspLocationArray& locations,
                      const std::string& textFile = std::string());
// The text of a hover's "contents": a string, a {"kind","value"} or {"language","value"} object,
// or an array of those joined by a blank line.
bool LspHoverText(const IPtr<IJSONData>& contents, std::string& text);

// ---- what the session needs of the program ----

// The documents open in the main window (installed by the shell); none without it.
using TLspOpenDocumentsHook = std::function<std::vector<IPtr<ILangsFile>>()>;
// The code model of a document frame, the data of the document events (installed by the frames).
using TLspFrameModelHook = std::function<IPtr<ILangsFile>(void* frame)>;
void SetLspOpenDocumentsHook(TLspOpenDocumentsHook hook);
void SetLspFrameModelHook(TLspFrameModelHook hook);

// Time limits: connecting, the "initialize" answer, every other answer.
struct TLspTimeouts {
    int ConnectMs = 60000;
    int InitializeMs = 10000;
    int RequestMs = 3000;
};
void SetLspTimeouts(const TLspTimeouts& timeouts);
TLspTimeouts GetLspTimeouts();

// The first port the servers are looked for from.
inline constexpr uint16_t LspFirstPort = 27443;
// Another first port, for several programs on one machine that start servers at the same moment (tests).
void SetLspFirstPort(uint16_t port);
uint16_t GetLspFirstPort();

using TServerCommandLineProvider =
    std::function<bool(std::string& exe, std::string& params, std::string& host, uint16_t& port)>;
using TLspTransportFactory =
    std::function<std::unique_ptr<TCustomTransportClient>(const std::string& host, uint16_t port, bool framing)>;
using TFileTypeSet = std::bitset<256>;

class TLangServerSession {
public:
    TLangServerSession(TLspTransportFactory transportFactory, TServerCommandLineProvider commandLineProvider,
                       const TFileTypeSet& fileTypes);
    ~TLangServerSession();
    TLangServerSession(const TLangServerSession&) = delete;
    TLangServerSession& operator=(const TLangServerSession&) = delete;

    // Makes sure the server runs: false while the last start failed (until a project closes).
    bool LspEnsureStarted();
    bool LspStop();

    void LspDidOpen(const IPtr<ILangsFile>& file);
    void LspDidClose(const IPtr<ILangsFile>& file);
    void LspDidSave(const IPtr<ILangsFile>& file);

    // Line and character are protocol positions (0-based, UTF-16).
    bool LspCompletion(const IPtr<ILangsFile>& file, int32_t line, int32_t character, IPtr<IJSONData>& answer);
    bool LspHover(const IPtr<ILangsFile>& file, int32_t line, int32_t character, IPtr<IJSONData>& contents);
    bool LspDefinition(const IPtr<ILangsFile>& file, int32_t line, int32_t character, TLspLocationArray& locations);
    bool LspDocumentSymbol(const IPtr<ILangsFile>& file, IPtr<IJsonArray>& symbols);

    // Without Result the request is sent and not waited for.
    bool LspPositionRequest(const IPtr<ILangsFile>& file, int32_t line, int32_t character, const std::string& name,
                            IPtr<IJSONData>* result);
    bool LspTextDocumentRequest(const IPtr<ILangsFile>& file, const std::string& name, IPtr<IJSONData>* result);
    bool LspTextDocumentItemRequest(const IPtr<ILangsFile>& file, const std::string& name, IPtr<IJSONData>* result);

    // The text of a document as the program holds it (the editor's, else the file's).
    static std::string DocumentText(const IPtr<ILangsFile>& file);

    bool Failed();
    bool Started();
    uint16_t Port();
    std::string Host();
    IPtr<TJob> Job();
    TFileTypeSet FileTypes;
    // Times this session started a server process (for tests and checks).
    int ServerStarts();
    // The endpoint of the running connection; nil when stopped.
    std::shared_ptr<TJsonRpcEndpoint> Endpoint();
    // The reply time of the connection's last request (from its last byte written to the answer's
    // first byte read), for the benchmark.
    double LastReplySeconds();

private:
    struct TConnection;
    bool StartServer(const std::string& exe, const std::string& params);
    void AfterStart();
    bool Serves(const IPtr<ILangsFile>& file);
    // The connection of a started server; nil when none could be had.
    std::shared_ptr<TConnection> Connection();
    bool Request(const std::shared_ptr<TConnection>& conn, const std::string& method, const std::string& params,
                 IPtr<IJSONData>* result);
    void Notify(const std::shared_ptr<TConnection>& conn, const std::string& method, const std::string& params);
    // Sends the document's text again when it changed since it was last sent.
    void SyncDocument(const std::shared_ptr<TConnection>& conn, const IPtr<ILangsFile>& file);
    void OnAppEvent(void* data, bool& stop, int& result, int id);
    void OnServerExit(TJob* job, bool isJob);
    void StopLocked();

    std::recursive_mutex FLock;  // starting and stopping
    TLspTransportFactory FTransportFactory;
    TServerCommandLineProvider FCommandLineProvider;
    std::shared_ptr<TConnection> FConn;
    bool FFailed = false;
    bool FStarted = false;
    std::string FHost;
    uint16_t FPort = 0;
    IPtr<TJob> FJob;
    int FStarts = 0;
    std::shared_ptr<bool> FAlive;
    std::mutex FDocsLock;
    struct TDocState {
        int64_t Version = 0;
        std::string Text;
    };
    std::map<std::string, TDocState> FDocs;  // by URI: what the server was sent
};

}  // namespace orvik

// The message transport over a TCP connection, read by a stream reader thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/net/transport.h"

namespace orvik {

class TqxInetSocket;
class TAsyncStreamReader;

// Received data are cut into messages on the reader thread, and OnMessage and the report of a lost
// connection (OnDisconnected) run there too; their handlers pass the work on to the main thread.
// Connect, Disconnect and the destructor belong to one controlling thread at a time; a handler on
// the reader thread may call Connect or Disconnect, but must not destroy the client.
class TSocketTransportClient : public TCustomTransportClient {
public:
    // An empty Host is the local machine's loopback name. Does not connect.
    explicit TSocketTransportClient(uint16_t port, const std::string& host = "", bool framing = true);
    ~TSocketTransportClient() override;

    const std::string& Host() const { return FHost; }
    uint16_t Port() const { return FPort; }
    // True while connected and the reader has not seen the connection end.
    bool Connected() const;
    // The reason the last connection attempt failed or the connection was lost; empty when none.
    std::string LastError() const;

    // Writes Data on the calling thread; false when not connected or the write failed.
    bool Send(const std::string& data, int tag) override;

protected:
    // Closes any current connection, clears what was pending of it, and connects; false (nothing
    // raised) when the connection fails.
    bool DoConnect() override;
    // Stops the reader (shutting the socket down first so that a blocked read returns) and frees
    // the socket once the reader has ended. True.
    bool DoDisconnect() override;

private:
    struct TLink;
    void ReaderEnded(TLink* link, long result);
    void Collect(bool all);

    std::string FHost;
    uint16_t FPort;
    std::unique_ptr<TLink> FLink;
    // Links closed from their own reader thread; freed later from another thread.
    std::vector<std::unique_ptr<TLink>> FClosed;
    mutable std::mutex FErrorLock;
    std::string FLastError;
};

}  // namespace orvik

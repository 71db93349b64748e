#include "foundation/net/socket_transport.h"

#include <cstring>

#include "foundation/core/base_classes.h"
#include "foundation/net/socket.h"

namespace orvik {

// One connection: the socket, the stream the reader reads, and the reader.
struct TSocketTransportClient::TLink : public TReadStream {
    TSocketTransportClient* Owner = nullptr;
    std::unique_ptr<TqxInetSocket> Socket;
    std::unique_ptr<TAsyncStreamReader> Reader;
    std::atomic<bool> Closing{false};
    std::atomic<bool> Lost{false};
    std::atomic<TThread*> ReaderThread{nullptr};
    // Held while the reader is made and stored, so that a handler that stops the link from the
    // reader thread finds Reader set.
    std::mutex StartLock;

    long Read(void* buffer, size_t count) override {
        // Known before any handler of the reader runs.
        if (!ReaderThread.load()) {
            std::lock_guard started(StartLock);
            ReaderThread = TThread::CurrentThread();
        }
        long n = Socket->Read(buffer, count);
        if (n <= 0 && !Closing.load()) Owner->ReaderEnded(this, n);
        return n;
    }

    bool OnReaderThread() const { return ReaderThread.load() == TThread::CurrentThread(); }

    // Makes the reader end; true when it has ended and the link may be freed.
    bool Stop() {
        Closing = true;
        if (Reader) Reader->SetOnData(nullptr);
        if (Socket) Socket->Shutdown();
        if (OnReaderThread()) return false;
        if (Reader) {
            Reader->Terminate();
            Reader.reset();  // waits for the reader's end
        }
        return true;
    }
};

TSocketTransportClient::TSocketTransportClient(uint16_t port, const std::string& host, bool framing)
    : TCustomTransportClient(framing), FHost(host.empty() ? "localhost" : host), FPort(port) {}

TSocketTransportClient::~TSocketTransportClient() {
    if (FLink) FLink->Stop();
    FLink.reset();
    Collect(true);
}

bool TSocketTransportClient::Connected() const { return FLink && !FLink->Lost.load(); }

std::string TSocketTransportClient::LastError() const {
    std::lock_guard lock(FErrorLock);
    return FLastError;
}

void TSocketTransportClient::Collect(bool all) {
    for (auto it = FClosed.begin(); it != FClosed.end();) {
        if (all || !(*it)->OnReaderThread()) {
            (*it)->Stop();
            it = FClosed.erase(it);
        } else {
            ++it;
        }
    }
}

bool TSocketTransportClient::DoDisconnect() {
    if (FLink) {
        if (FLink->Stop())
            FLink.reset();
        else
            FClosed.push_back(std::move(FLink));  // still inside its own reader
        // The reader has ended (or is this thread): nothing more of that stream is delivered.
        ResetReceived();
    }
    Collect(false);
    return true;
}

bool TSocketTransportClient::DoConnect() {
    DoDisconnect();
    // Half a frame of the old connection would spoil the first frames of the new one.
    ResetReceived();
    {
        std::lock_guard lock(FErrorLock);
        FLastError.clear();
    }
    auto link = std::make_unique<TLink>();
    link->Owner = this;
    try {
        link->Socket = std::make_unique<TqxInetSocket>(FHost, FPort);
    } catch (const std::exception& e) {
        std::lock_guard lock(FErrorLock);
        FLastError = e.what();
        return false;
    }
    TLink* raw = link.get();
    FLink = std::move(link);
    std::lock_guard started(raw->StartLock);
    raw->Reader = std::make_unique<TAsyncStreamReader>(
        raw, true,
        [this, raw](const char* buffer, int count) {
            if (raw->Closing.load()) return;
            HandleReceived(std::string(buffer, static_cast<size_t>(count)), 0, TThread::CurrentThread());
        },
        false);
    return true;
}

void TSocketTransportClient::ReaderEnded(TLink* link, long result) {
    link->Lost = true;
    {
        std::lock_guard lock(FErrorLock);
        FLastError = result < 0 ? std::string("Connection failed: ") + std::strerror(link->Socket->LastError())
                                : std::string("Connection closed by the peer");
    }
    if (OnDisconnected) OnDisconnected(this);
}

bool TSocketTransportClient::Send(const std::string& data, int tag) {
    if (!FLink || FLink->Lost.load()) return false;
    return FLink->Socket->WriteText(data) == static_cast<int>(data.size());
}

}  // namespace orvik

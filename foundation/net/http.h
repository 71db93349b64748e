// HTTP fetches: a blocking GET/POST with a time-out, retries and a cancel test, and two small
// routines that turn every failure into false.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/core/base.h"
#include "foundation/threads/thread.h"

namespace orvik {

// A request failed: no connection, a protocol error or an HTTP error status (400 and above).
class EHttpError : public Exception {
public:
    EHttpError(const std::string& message, int status) : Exception(message), Status(status) {}
    const int Status;  // the HTTP status, 0 when no response came
};

// An HTTP client over http:// and https:// URLs. TLS certificates and host names are verified;
// redirects are followed (to http and https only); loopback addresses never go through a proxy.
// One request at a time per client.
class THttpClient {
public:
    THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;
    ~THttpClient();

    uint32_t ConnectTimeoutMs = 10000;
    // The whole request, transfer included.
    uint32_t TimeoutMs = 300000;

    // The response body; raises EHttpError. The request gives up soon after *Cancel turns true.
    std::string Get(const std::string& url, const std::atomic<bool>* cancel = nullptr);
    std::string Post(const std::string& url, const std::string& body, const std::atomic<bool>* cancel = nullptr);
    // Aborts the request in progress, from any thread; later requests are not affected.
    void Disconnect();
    // The status of the last response; 0 when none came.
    int ResponseCode() const { return FResponseCode.load(); }

private:
    std::string Request(const std::string& url, const std::string* body, const std::atomic<bool>* cancel);

    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::atomic<int> FResponseCode{0};
};

// One attempt of GetUrl: a thread that fetches Url with Client (a POST when PostData is not empty)
// and stores the body, or the error message, in Text. Started at once; its owner deletes it, which
// waits for the end.
class TGetUrlASync : public TThread {
public:
    TGetUrlASync(THttpClient* client, const std::string& url, const std::string& postData);
    ~TGetUrlASync() override;

    THttpClient* const Client;  // not owned
    const std::string Url;
    std::atomic<bool> Done{false};
    std::atomic<bool> Failed{false};
    std::string Text;  // read it once Done is true
    const std::string PostData;
    // Makes the attempt give up (with Client->Disconnect for one that is already running).
    std::atomic<bool> Abort{false};

protected:
    void Execute() override;
};

using TCancelQuery = std::function<bool()>;

// Fetches Url within about TimeoutMs, waiting in 10 ms steps on the calling thread; a failed
// attempt is repeated at once until one succeeds, OnCancel answers true (after which the running
// attempt may still finish and count, but no new one starts) or the time runs out. With
// ReturnTextOnError the first failure ends the call with false and its message in Response.
// Otherwise Response is the body on success and empty on failure. Nothing is raised. Without a
// Client one is made for the call.
bool GetUrl(const std::string& url, std::string& response, uint32_t timeoutMs, THttpClient* client = nullptr,
            bool returnTextOnError = false, TCancelQuery onCancel = nullptr, const std::string& postData = "");

// One GET with a client of its own: true with the body, or false with an empty Text.
bool HttpGetText(const std::string& url, std::string& text);
// True when Url answers a GET with a success status.
bool HttpUrlExists(const std::string& url);

}  // namespace orvik

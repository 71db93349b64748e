/*
 * Runs blocking HTTP requests over libcurl that another thread can interrupt. Get and Post both go
 * through Request, which drives one easy handle on a multi handle in a loop, so that between steps
 * it can look at the caller's cancel flag and at the one Disconnect sets. GetUrl puts each attempt
 * on a TGetUrlASync thread and watches its Done flag from the calling thread; the attempts share
 * one client, so one must have ended before the next starts. HttpGetText and HttpUrlExists use a
 * client directly, without that thread.
 */
#include "foundation/net/http.h"
#include "foundation/core/caught.h"

#include <curl/curl.h>

#include <chrono>
#include <thread>

namespace orvik {

namespace {

void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Keeps the status line of the last response (after redirects, the final one).
size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        *static_cast<std::string*>(user) = line;
    }
    return size * count;
}

}  // namespace

struct THttpClient::TImpl {
    CURL* Easy = nullptr;
    CURLM* Multi = nullptr;
    std::mutex Lock;
    bool Busy = false;
    std::atomic<bool> AbortNow{false};
};

THttpClient::THttpClient() : FImpl(std::make_unique<TImpl>()) {
    EnsureCurl();
    FImpl->Easy = curl_easy_init();
    FImpl->Multi = curl_multi_init();
    if (!FImpl->Easy || !FImpl->Multi) {
        if (FImpl->Easy) curl_easy_cleanup(FImpl->Easy);
        if (FImpl->Multi) curl_multi_cleanup(FImpl->Multi);
        throw EHttpError("The HTTP client could not be made", 0);
    }
}

THttpClient::~THttpClient() {
    curl_multi_cleanup(FImpl->Multi);
    curl_easy_cleanup(FImpl->Easy);
}

std::string THttpClient::Get(const std::string& url, const std::atomic<bool>* cancel) {
    return Request(url, nullptr, cancel);
}

std::string THttpClient::Post(const std::string& url, const std::string& body, const std::atomic<bool>* cancel) {
    return Request(url, &body, cancel);
}

// With no request running this does nothing, so it leaves no flag behind to stop the next one. The
// wakeup ends the poll in Request early instead of letting it run out its 50 ms.
void THttpClient::Disconnect() {
    std::lock_guard lock(FImpl->Lock);
    if (!FImpl->Busy) return;
    FImpl->AbortNow = true;
    curl_multi_wakeup(FImpl->Multi);
}

std::string THttpClient::Request(const std::string& url, const std::string* body, const std::atomic<bool>* cancel) {
    CURL* h = FImpl->Easy;
    std::string text, status;
    char errors[CURL_ERROR_SIZE] = {0};
    FResponseCode = 0;
    // Clears the options of the previous request, among them pointers to its local variables and a
    // possible POST body, while open connections are kept for reuse.
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeoutMs));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &WriteHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &status);
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    curl_slist* headers = nullptr;
    if (body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The size is given apart, so a body may hold zero bytes. curl does not copy the body
        // here, so the caller's string must stay unchanged until the transfer ends.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
        // No "Expect: 100-continue" round trip before a large body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    }

    auto cancelled = [&] { return FImpl->AbortNow.load() || (cancel && cancel->load()); };
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Busy = true;
        FImpl->AbortNow = false;
    }
    curl_multi_add_handle(FImpl->Multi, h);
    CURLcode result = CURLE_OK;
    bool aborted = false, done = false;
    while (!done) {
        if (cancelled()) {
            aborted = true;
            break;
        }
        int running = 0;
        CURLMcode mc = curl_multi_perform(FImpl->Multi, &running);
        if (mc != CURLM_OK) {
            // The multi handle failed as a whole, so the loop ends without a result message; the
            // text put in errors becomes the message of the exception below.
            result = CURLE_FAILED_INIT;
            snprintf(errors, sizeof errors, "%s", curl_multi_strerror(mc));
            break;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(FImpl->Multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                result = msg->data.result;
                done = true;
            }
        }
        // Waits for the transfer or a Disconnect; the short cap keeps the cancel test responsive.
        if (!done) curl_multi_poll(FImpl->Multi, nullptr, 0, 50, nullptr);
    }
    // Detaching also ends a transfer that was broken off half-way. It must come before the header
    // list is freed, since curl may use that list until then.
    curl_multi_remove_handle(FImpl->Multi, h);
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Busy = false;
        FImpl->AbortNow = false;
    }
    if (headers) curl_slist_free_all(headers);

    if (aborted) throw EHttpError("The request was cancelled", 0);
    if (result != CURLE_OK) throw EHttpError(errors[0] ? errors : curl_easy_strerror(result), 0);
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    // Stored before the test below, so after a 404 the caller catches an EHttpError and
    // ResponseCode() answers 404 too. The failures above leave the 0 set at the start.
    FResponseCode = static_cast<int>(code);
    if (code >= 400) throw EHttpError(status.empty() ? "HTTP error " + std::to_string(code) : status, static_cast<int>(code));
    return text;
}

// ---------------------------------------------------------------------------------------------

TGetUrlASync::TGetUrlASync(THttpClient* client, const std::string& url, const std::string& postData)
    : Client(client), Url(url), PostData(postData) {
    Start();
}

TGetUrlASync::~TGetUrlASync() {
    if (Started() && !Finished()) WaitForNoThrow();
}

void TGetUrlASync::Execute() {
    std::string text;
    try {
        text = PostData.empty() ? Client->Get(Url, &Abort) : Client->Post(Url, PostData, &Abort);
    } catch (const std::exception& e) {
        text = e.what();
        Failed = true;
    }
    Text = std::move(text);
    // Text and Failed are written first; the release here pairs with the acquire in GetUrl, which
    // makes Text complete for its reader.
    Done.store(true, std::memory_order_release);
}

bool GetUrl(const std::string& url, std::string& response, uint32_t timeoutMs, THttpClient* client,
            bool returnTextOnError, TCancelQuery onCancel, const std::string& postData) {
    response.clear();
    // Declared before attempt, so on every return the client is destroyed after the thread that
    // uses it has ended.
    std::unique_ptr<THttpClient> own;
    if (!client) {
        try {
            own = std::make_unique<THttpClient>();
        } catch (const std::exception& e) {
            if (returnTextOnError) response = e.what();
            return false;
        }
        client = own.get();
    }
    uint32_t elapsed = 0;
    bool cancelled = false;
    auto attempt = std::make_unique<TGetUrlASync>(client, url, postData);
    // Time is counted in sleeps, not read from a clock. With timeoutMs 25 the steps end at 10, 20
    // and 30, and the loop stops as 30 exceeds 25; with 0 there is still one step.
    while (elapsed <= timeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        elapsed += 10;
        if (attempt && attempt->Done.load(std::memory_order_acquire)) {
            bool success = !attempt->Failed.load();
            if (success || returnTextOnError) {
                response = attempt->Text;
                return success;
            }
            attempt.reset();
            if (cancelled) break;
            attempt = std::make_unique<TGetUrlASync>(client, url, postData);
        }
        if (!cancelled && onCancel && onCancel()) cancelled = true;
        if (elapsed > UINT32_MAX - 10) break;  // the step count would wrap
    }
    if (attempt) {
        // Abort is set before Disconnect: if the thread has not yet reached its request,
        // Disconnect does nothing, but the flag is seen at the first test in Request's loop.
        attempt->Abort = true;
        client->Disconnect();
        attempt.reset();  // waits for its thread
    }
    return false;
}

bool HttpGetText(const std::string& url, std::string& text) {
    text.clear();
    try {
        THttpClient client;
        text = client.Get(url);
        return true;
    } catch (...) {
        LogCaught("Fetching " + url);
        text.clear();
        return false;
    }
}

bool HttpUrlExists(const std::string& url) {
    std::string text;
    // The whole body is fetched and thrown away, so the cost is that of a full download.
    return HttpGetText(url, text);
}

}  // namespace orvik

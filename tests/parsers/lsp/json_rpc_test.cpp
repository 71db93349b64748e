// The JSON-RPC layer: parameter texts, request texts, waits, and the endpoint against a small peer
// on 127.0.0.1.
#include "parsers/lsp/json_rpc.h"

#include "foundation/core/boxed_values.h"
#include "foundation/net/socket_transport.h"
#include "foundation/text/json.h"
#include "foundation/threads/promise.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace orvik;

namespace {

// A transport that keeps what it is given and answers nothing.
class TSilentTransport : public TCustomTransport {
public:
    TSilentTransport() : TCustomTransport(true) {}
    std::vector<std::string> Sent;
    // Reports success, so the endpoint takes the message as sent and a request stays pending until
    // its wait runs out.
    bool Send(const std::string& data, int) override {
        Sent.push_back(data);
        return true;
    }
};

// A scalar is wrapped in an array, while an object or array is passed as it is. A bare word
// becomes a string, also when it is just a piece of a literal or number, such as ue or e. Text
// like a,b that is neither a word nor JSON fails.
TEST(JsonRpc, ParameterTexts) {
    struct Case {
        const char* Params;
        const char* Text;  // "" for a failure
    };
    const Case cases[] = {
        {"", "[]"},         {"42", "[42]"},       {"abc", "[\"abc\"]"}, {"null", "[null]"},
        {"e", "[\"e\"]"},   {"ue", "[\"ue\"]"},   {"true", "[true]"},   {"{\"a\":1}", "{\"a\":1}"},
        {"[1,2]", "[1,2]"}, {"\"q\"", "[\"q\"]"}, {"1.5", "[1.5]"},     {"a,b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Params);
        // The output starts filled, so the rows that fail also show that it is emptied.
        std::string s = "junk";
        EXPECT_EQ(JsonRpcNormalizeParams(c.Params, s), *c.Text != '\0');
        EXPECT_EQ(s, c.Text);
    }
    std::string text;
    JsonRpcBuildRequest("1", "initialize", "", text);
    EXPECT_EQ(text, "{\"id\": \"1\",\"method\": \"initialize\",\"params\":[],\"jsonrpc\": \"2.0\"}");
    // The text still holds the first request here, so an empty result proves that a failed build
    // clears it.
    JsonRpcBuildRequest("2", "m", "a,b", text);
    EXPECT_TRUE(text.empty());
}

TEST(JsonRpc, IdsAndTimedOutWaits) {
    TSilentTransport transport;
    TJsonRpcEndpoint endpoint(transport);
    IPtr<IJSONData> result;
    // Nothing answers within the 50 ms, so the call fails but still hands back a JSON null. A
    // pending count of zero shows that the timed-out request was taken off the list.
    EXPECT_FALSE(JsonRpcRequest(endpoint, result, "ping", "", 50));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->IsNull());
    EXPECT_EQ(endpoint.PendingCount(), 0u);
    ASSERT_EQ(transport.Sent.size(), 1u);
    // Ids start at 1 and are written as strings.
    EXPECT_NE(transport.Sent[0].find("{\"id\": \"1\",\"method\": \"ping\""), std::string::npos);
    // Parameters that make no JSON send nothing.
    EXPECT_FALSE(JsonRpcRequest(endpoint, result, "ping", "a,b", 10));
    EXPECT_EQ(transport.Sent.size(), 1u);
    EXPECT_TRUE(JsonRpcNotify(endpoint, "initialized", "{}"));
    EXPECT_EQ(transport.Sent.back().find("\"id\""), std::string::npos) << "a notification has no id";
}

// The peer: reads framed requests and runs the test's script on them.
std::string Frame(const std::string& body) {
    // The length counts bytes of the body alone: {} becomes Content-Length: 2, a blank line and
    // the two characters.
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One receive can bring half a message or several, so the caller keeps the buffer between calls
// and what follows the last frame taken stays in it. When no more data comes, the result has fewer
// frames than asked for.
std::vector<std::string> ReadFrames(int fd, std::string& buffer, size_t count) {
    std::vector<std::string> frames;
    while (frames.size() < count) {
        size_t head = buffer.find("\r\n\r\n");
        if (head == std::string::npos) {
            if (!testnet::RecvMore(fd, buffer, 5000)) break;
            continue;
        }
        // The number is taken after the first colon in the buffer, so Content-Length has to be the
        // first header. stoul skips the space and stops at the carriage return.
        const size_t length = std::stoul(buffer.substr(buffer.find(':') + 1, head));
        // The 4 is the length of the blank-line mark between header and body.
        if (buffer.size() < head + 4 + length) {
            if (!testnet::RecvMore(fd, buffer, 5000)) break;
            continue;
        }
        frames.push_back(buffer.substr(head + 4, length));
        buffer.erase(0, head + 4 + length);
    }
    return frames;
}

// The requests a, b and c get the ids 1, 2 and 3. The peer's handler and the test body share the
// seen list, which is why both take the lock.
TEST(JsonRpc, EndpointAgainstALoopbackPeer) {
    std::mutex lock;
    std::vector<std::string> seen;
    testnet::LoopbackServer peer([&](int fd, int) {
        std::string buffer;
        // All three requests are read before the first answer goes out, else the reversed order
        // would not be tested.
        std::vector<std::string> requests = ReadFrames(fd, buffer, 3);
        {
            std::lock_guard g(lock);
            seen = requests;
        }
        // Answers in reverse order; the third gets an error.
        testnet::SendAll(fd, Frame("{\"jsonrpc\":\"2.0\",\"id\":\"3\",\"error\":{\"code\":1,\"message\":\"no\"}}"));
        testnet::SendAll(fd, Frame("{\"jsonrpc\":\"2.0\",\"id\":\"2\",\"result\":{\"n\":2}}"));
        // A request of the peer whose id is pending on our side: answered with an error, the pending
        // request keeps waiting.
        testnet::SendAll(fd, Frame("{\"jsonrpc\":\"2.0\",\"id\":\"1\",\"method\":\"window/ask\",\"params\":{}}"));
        testnet::SendAll(fd, Frame("{\"jsonrpc\":\"2.0\",\"method\":\"window/logMessage\",\"params\":{}}"));
        // Waits for our error reply to window/ask before answering request 1, so the reply is in
        // the seen list by the time the first promise settles.
        std::vector<std::string> reply = ReadFrames(fd, buffer, 1);
        {
            std::lock_guard g(lock);
            seen.insert(seen.end(), reply.begin(), reply.end());
        }
        // The id is a number here although the request carried the string "1"; the two must match.
        testnet::SendAll(fd, Frame("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":[1]}"));
        testnet::WaitPeerClosed(fd);
    });
    TSocketTransportClient transport(peer.Port(), "127.0.0.1", true);
    ASSERT_TRUE(transport.Connect());
    TJsonRpcEndpoint endpoint(transport);
    IPtr<IPromise> first = JsonRpcRequestAsync(endpoint, "a", "");
    IPtr<IPromise> second = JsonRpcRequestAsync(endpoint, "b", "");
    IPtr<IPromise> third = JsonRpcRequestAsync(endpoint, "c", "");
    // The later requests are waited for first, as request 1 gets its answer last.
    second->Wait(5000);
    third->Wait(5000);
    EXPECT_EQ(second->GetState(), psResolved);
    // The cast gives null when the resolved value is not JSON data, which the assertion below
    // catches.
    IPtr<IJSONData> value(dynamic_cast<IJSONData*>(second->GetValue()->AsInterface().get()));
    ASSERT_TRUE(value);
    IPtr<IJsonObject> obj;
    ASSERT_TRUE(value->TryGetObject(obj) && obj);
    EXPECT_EQ(obj->ReadInteger("n", 0), 2);
    EXPECT_EQ(third->GetState(), psRejected);
    // The peer's own request was answered with an error; ours (id 1) is settled only by its answer.
    first->Wait(5000);
    EXPECT_EQ(first->GetState(), psResolved);
    std::lock_guard g(lock);
    // Three requests and one reply to the peer.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[3].find("\"id\":\"1\""), std::string::npos);
    // -32601 is the JSON-RPC code for a method that is not found.
    EXPECT_NE(seen[3].find("-32601"), std::string::npos);
    transport.Disconnect();
}

}  // namespace

// The packet layer on a scripted server: the packet text per version, JSON-escaped values, reads
// that split or join packets, and what a request takes for its answer (given by callback while the
// test turns the main thread).
#include <gtest/gtest.h>

#include "tests/debug/firefox/ff_fixture.h"

namespace orvik::test {
namespace {

// Drives the Firefox back-end's packet layer directly, without a full start-up. A recording
// subclass notes each packet passed to HandlePacket and then lets the real handler work. A test
// scripts a peer's answers, gets a connected back-end with its actors already registered, sends a
// request and turns the main thread until the callback reports. It then compares three results:
// the reply, the list of packets routed as events, and the bytes left in the receive buffer. The
// greeting must be read before the socket's reader is enabled, otherwise it would arrive as an
// ordinary packet.
class TRecordingFF : public TFFDebugger40 {
public:
    void HandlePacket(IJsonObject& packet) override {
        Handled.push_back(packet.ReadString("from", "") + "/" + packet.ReadString("type", ""));
        TFFDebugger40::HandlePacket(packet);
    }
    // Entries read "from/type" in order of arrival. A packet without a type leaves the part after
    // the slash empty, as in "console1/". A reply taken by a waiting request does not appear here,
    // which is how the tests tell answers from events.
    std::vector<std::string> Handled;
};

class FirefoxPacketsTest : public FirefoxFixture {
protected:
    // A back-end of our own on the peer's connection, the greeting read.
    std::unique_ptr<TRecordingFF> Connected(TFFPeer& peer, int version = 153) {
        auto d = std::make_unique<TRecordingFF>();
        d->Host = "127.0.0.1";
        d->Port = peer.Port();
        d->FirefoxVersion = version;
        // The qualified call runs the socket layer's Connect and no override of it, so no attach
        // sequence starts and the peer receives just what the test sends.
        EXPECT_TRUE(d->TSocketDebugger::Connect());
        std::string greeting;
        EXPECT_TRUE(d->Socket && d->Socket->ReadText(greeting, 3000));
        // With no attach sequence to fill the table, the actors are entered by hand under the
        // names the scripted answers use.
        d->Actors.emplace_back("thread1", ffThread);
        d->Actors.emplace_back("target1", ffTab);
        d->ThreadActor = "thread1";
        d->TabActor = "target1";
        // the socket's reader delivers, as in a session
        if (d->Socket) d->Socket->Enabled.store(true);
        return d;
    }
};

// RequestLater's answer: the main thread turns (its poll ticks included) until the callback came;
// false when none came (Reply: null) or the request was not sent.
bool Answered(TFFDebugger40& d, const std::string& to, const std::string& type, int timeoutMs,
              const std::string& expectType, IPtr<IJsonObject>& reply, const std::string& args = std::string()) {
    struct TGot {
        bool Came = false;
        IPtr<IJsonObject> Reply;
    };
    // Shared with the callback, so the result still exists if the callback runs after this
    // function has given up and returned.
    auto got = std::make_shared<TGot>();
    reply = nullptr;
    if (!d.RequestLater(to, type, timeoutMs, expectType,
                        [got](IPtr<IJsonObject> r) {
                            EXPECT_FALSE(got->Came) << "answered twice";
                            got->Came = true;
                            got->Reply = std::move(r);
                        },
                        args))
        return false;
    // The wait is 5 s longer than the request's own time-out, so an unanswered request can report
    // its null reply by callback before the pump gives up.
    EXPECT_TRUE(PumpUntil(
        [&] {
            d.OnPollTick(nullptr);
            return got->Came;
        },
        timeoutMs + 5000));
    reply = got->Reply;
    return reply != nullptr;
}

// Up to version 66 the packet is sent as given. From 67 on an empty "options" object is appended,
// unless the arguments bring their own: with "condition":"x" the packet keeps that one object and
// gets no second.
TEST_F(FirefoxPacketsTest, PacketTextPerVersion) {
    struct Case {
        int Version;
        std::string Args, Want;
    } cases[] = {
        {66, "", R"({"to":"a1","type":"listTabs"})"},
        {66, R"("when":"onNext")", R"({"to":"a1","type":"listTabs","when":"onNext"})"},
        {67, "", R"({"to":"a1","type":"listTabs","options":{}})"},
        {67, R"("when":"onNext")", R"({"to":"a1","type":"listTabs","when":"onNext","options":{}})"},
        {67, R"("options":{"condition":"x"})", R"({"to":"a1","type":"listTabs","options":{"condition":"x"}})"},
    };
    TFFDebugger40 d;
    for (const Case& c : cases) {
        d.FirefoxVersion = c.Version;
        EXPECT_EQ(d.PacketText("a1", "listTabs", c.Args), c.Want) << c.Version << " " << c.Args;
    }
    // the actor and type are JSON text as well
    d.FirefoxVersion = 66;
    // Version 66 keeps "options" out of the expected text, so only the escaping shows: the quote
    // in the actor and the backslash in the type each gain a backslash.
    EXPECT_EQ(d.PacketText("a\"1", "t\\", ""), R"({"to":"a\"1","type":"t\\"})");
}

TEST_F(FirefoxPacketsTest, AUrlWithAQuoteMakesAValidPacket) {
    TFFPeer peer(74);
    auto d = Connected(peer, 74);
    d->StartUrl = "file:///tmp/a \"b\"\\c.html";
    // The open page differs from StartUrl, so Navigate has to send navigateTo; a page that is
    // already open is reloaded instead.
    d->PageUrl = "about:blank";
    d->Navigate();
    ASSERT_TRUE(peer.WaitReceived("navigateTo"));
    IPtr<IJsonObject> o;
    ASSERT_TRUE(JsonParseObject(peer.ReceivedOf("navigateTo")[0], o, false));
    // Parsing the packet and comparing the decoded value shows that the quotes and the backslash
    // survive the round trip, whatever escapes were chosen.
    EXPECT_EQ(o->ReadString("url", ""), d->StartUrl);
    EXPECT_EQ(o->ReadString("to", ""), "target1");
}

TEST_F(FirefoxPacketsTest, WhatARequestTakesForItsAnswer) {
    const std::string answer = R"({"from":"thread1","frames":[]})";
    const std::string paused = R"({"from":"thread1","type":"paused","why":{"type":"breakpoint"}})";
    const std::string newSource = R"({"from":"thread1","type":"newSource","source":{"actor":"s1"}})";
    const std::string stranger = R"({"from":"nobody","type":"tabNavigated"})";
    // Handled lists what must be routed as events. The answer itself is never in it, and an
    // unanswered request still has its events handled.
    struct Case {
        const char* Name;
        std::vector<std::string> Packets;
        bool Answered;
        std::vector<std::string> Handled;
    } cases[] = {
        {"split over two reads",
         {"RAW:" + FFPacket(answer).substr(0, 10), "SLEEP:60", "RAW:" + FFPacket(answer).substr(10)},
         true,
         {}},
        {"two in one read, in order", {"RAW:" + FFPacket(paused) + FFPacket(answer)}, true, {"thread1/paused"}},
        {"an unknown actor is passed by", {stranger, "SLEEP:30", answer}, true, {"nobody/tabNavigated"}},
        {"events of the actor are routed", {paused, newSource, answer}, true, {"thread1/paused", "thread1/newSource"}},
        {"no answer: false, what came is handled", {paused}, false, {"thread1/paused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has its own peer and back-end, so the handled list and the receive buffer
        // start empty.
        TFFPeer peer(153);
        peer.SetAnswer("thread1/frames", c.Packets);
        auto d = Connected(peer);
        // routed packets reach no session here
        d->Status.Include(TDebuggerStatus::BackEndFlag3);
        IPtr<IJsonObject> reply;
        // No type is expected here, so the answer is the packet from thread1 that has no type;
        // "paused" and "newSource" come from the same actor but are events. The unanswered case
        // waits 400 ms instead of 3000 to keep the test short.
        EXPECT_EQ(Answered(*d, "thread1", "frames", c.Answered ? 3000 : 400, "", reply), c.Answered);
        if (c.Answered) {
            ASSERT_TRUE(reply);
            EXPECT_TRUE(reply->Exists("frames"));
        } else {
            EXPECT_FALSE(reply);
        }
        // what came before the time-out is handled by then
        if (!c.Answered) PumpFor(100);
        EXPECT_EQ(d->Handled, c.Handled);
        // Nothing may stay behind. In the split case the first read ends after "30:" and seven
        // bytes of JSON, and the buffer must empty once the other 23 bytes arrive.
        EXPECT_TRUE(d->ReceiveBuffer.empty());
    }
}

// Evaluation answers twice from the same actor: first a packet without a type that carries the
// resultID, then the result. Naming the expected type makes the request pass the first on to
// HandlePacket and take the second.
TEST_F(FirefoxPacketsTest, AnExpectedTypeWaitsForThatType) {
    TFFPeer peer(153);
    peer.SetAnswer("console1/evaluateJSAsync",
                   {R"({"from":"console1","resultID":"1"})",
                    R"({"from":"console1","type":"evaluationResult","resultID":"1","result":3})"});
    auto d = Connected(peer);
    d->Actors.emplace_back("console1", ffConsole);
    IPtr<IJsonObject> reply;
    ASSERT_TRUE(Answered(*d, "console1", "evaluateJSAsync", 3000, "evaluationResult", reply, R"("text":"1+2")"));
    EXPECT_EQ(reply->ReadString("type", ""), "evaluationResult");
    EXPECT_EQ(d->Handled, std::vector<std::string>{"console1/"});
    // a plain post waits for nothing
    EXPECT_TRUE(d->Post("console1", "evaluateJSAsync", R"("text":"1+2")"));
    // Post registers no waiter, so the count of open requests stays at zero even though the peer
    // answers.
    EXPECT_EQ(d->RequestsLater(), 0u);
}


TEST_F(FirefoxPacketsTest, ARequestGoesOnFromAPacketCutShortBeforeIt) {
    // a "newSource" packet of 111 bytes whose first part was read before the request was made
    std::string source = R"({"from":"thread1","type":"newSource","source":{"actor":"source9","url":"file:///x.js"},"p":""})";
    // Pads "p" so that the JSON has 107 bytes: 94 as written plus 111 - 94 - 4 = 13 filler
    // characters. The 4 is the prefix "107:" that framing adds.
    source.insert(source.size() - 2, std::string(111 - source.size() - 4, 'x'));
    const std::string framed = FFPacket(source);
    ASSERT_EQ(framed.size(), 111u);
    const std::string answer = R"({"from":"thread1","frames":[]})";
    // Tries all 110 cuts. Cuts 1 to 3 fall inside the length prefix or before its colon, cut 4
    // leaves the prefix alone, and the later ones split the JSON.
    for (size_t cut = 1; cut < framed.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut));
        TFFPeer peer(153);
        peer.SetAnswer("thread1/frames", {"RAW:" + framed.substr(cut), answer});
        auto d = Connected(peer);
        d->Status.Include(TDebuggerStatus::BackEndFlag3);
        peer.Send("RAW:" + framed.substr(0, cut));
        ASSERT_TRUE(PumpUntil([&] { return d->ReadPending(20) || !d->ReceiveBuffer.empty(); }, 3000));
        // The incomplete packet has to stay in the buffer byte for byte, because the peer sends
        // the rest only when the request reaches it.
        ASSERT_EQ(d->ReceiveBuffer, framed.substr(0, cut));
        IPtr<IJsonObject> reply;
        ASSERT_TRUE(Answered(*d, "thread1", "frames", 3000, "", reply)) << "the request failed";
        EXPECT_TRUE(reply->Exists("frames"));
        // The completed packet is routed as an event and not taken for the answer, although it
        // comes from the actor that was asked.
        EXPECT_EQ(d->Handled, std::vector<std::string>{"thread1/newSource"});
        EXPECT_TRUE(d->ReceiveBuffer.empty());
        // the next request is answered too
        IPtr<IJsonObject> again;
        EXPECT_TRUE(Answered(*d, "thread1", "sources", 3000, "", again));
    }
}

TEST_F(FirefoxPacketsTest, AnAnswerHandledWhileAnotherRequestWaitsReachesItsOwnWaiter) {
    // the thread's packet makes the back-end ask the console while the thread's answer is on its way
    class TNesting : public TRecordingFF {
    public:
        // Sends a second request from inside packet handling, while the request for the frames is
        // still open.
        void HandlePacket(IJsonObject& packet) override {
            TRecordingFF::HandlePacket(packet);
            if (packet.ReadString("type", "") == "paused")
                Inner = RequestLater("console1", "evaluateJSAsync", 3000, "", [this](IPtr<IJsonObject> r) {
                    InnerAnswered = true;
                    InnerReply = std::move(r);
                });
        }
        bool Inner = false, InnerAnswered = false;
        IPtr<IJsonObject> InnerReply;
    };
    TFFPeer peer(153);
    // The frames request is answered with an event alone. Its real answer is sent by the console's
    // entry below, so it arrives only if the nested request went out.
    peer.SetAnswer("thread1/frames", {R"({"from":"thread1","type":"paused","why":{"type":"breakpoint"}})"});
    // the console's answer comes after the thread's own answer
    peer.SetAnswer("console1/evaluateJSAsync", {R"({"from":"thread1","frames":[1]})", R"({"from":"console1","r":2})"});
    auto d = std::make_unique<TNesting>();
    d->Host = "127.0.0.1";
    d->Port = peer.Port();
    d->FirefoxVersion = 153;
    ASSERT_TRUE(d->TSocketDebugger::Connect());
    std::string greeting;
    ASSERT_TRUE(d->Socket && d->Socket->ReadText(greeting, 3000));
    d->Actors.emplace_back("thread1", ffThread);
    d->Actors.emplace_back("console1", ffConsole);
    d->ThreadActor = "thread1";
    d->Status.Include(TDebuggerStatus::BackEndFlag3);
    d->Socket->Enabled.store(true);
    IPtr<IJsonObject> reply;
    ASSERT_TRUE(Answered(*d, "thread1", "frames", 3000, "", reply));
    EXPECT_TRUE(reply->Exists("frames"));
    EXPECT_TRUE(d->Inner);
    // The outer request may finish first, so the console's callback needs its own wait.
    ASSERT_TRUE(PumpUntil([&] { return d->InnerAnswered; }, 5000));
    ASSERT_TRUE(d->InnerReply);
    EXPECT_EQ(d->InnerReply->ReadInteger("r", 0), 2);
    // Both answers went to their waiters; had either been routed as an event, it would be listed
    // here too.
    EXPECT_EQ(d->Handled, std::vector<std::string>{"thread1/paused"});
}

}  // namespace
}  // namespace orvik::test

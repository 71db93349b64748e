// The packet layer on a scripted server: the packet text per version, JSON-escaped values, reads
// that split or join packets, and what a request takes for its answer.
#include <gtest/gtest.h>

#include "tests/debug/firefox/ff_fixture.h"

namespace orvik::test {
namespace {

class TRecordingFF : public TFFDebugger40 {
public:
    void HandlePacket(IJsonObject& packet) override {
        Handled.push_back(packet.ReadString("from", "") + "/" + packet.ReadString("type", ""));
        TFFDebugger40::HandlePacket(packet);
    }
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
        EXPECT_TRUE(d->TSocketDebugger::Connect());
        std::string greeting;
        EXPECT_TRUE(d->Socket && d->Socket->ReadText(greeting, 3000));
        d->Actors.emplace_back("thread1", ffThread);
        d->Actors.emplace_back("target1", ffTab);
        d->ThreadActor = "thread1";
        d->TabActor = "target1";
        return d;
    }
};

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
    EXPECT_EQ(d.PacketText("a\"1", "t\\", ""), R"({"to":"a\"1","type":"t\\"})");
}

TEST_F(FirefoxPacketsTest, AUrlWithAQuoteMakesAValidPacket) {
    TFFPeer peer(74);
    auto d = Connected(peer, 74);
    d->StartUrl = "file:///tmp/a \"b\"\\c.html";
    d->PageUrl = "about:blank";
    d->Navigate();
    ASSERT_TRUE(peer.WaitReceived("navigateTo"));
    IPtr<IJsonObject> o;
    ASSERT_TRUE(JsonParseObject(peer.ReceivedOf("navigateTo")[0], o, false));
    EXPECT_EQ(o->ReadString("url", ""), d->StartUrl);
    EXPECT_EQ(o->ReadString("to", ""), "target1");
}

TEST_F(FirefoxPacketsTest, WhatARequestTakesForItsAnswer) {
    const std::string answer = R"({"from":"thread1","frames":[]})";
    const std::string paused = R"({"from":"thread1","type":"paused","why":{"type":"breakpoint"}})";
    const std::string newSource = R"({"from":"thread1","type":"newSource","source":{"actor":"s1"}})";
    const std::string stranger = R"({"from":"nobody","type":"tabNavigated"})";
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
        TFFPeer peer(153);
        peer.SetAnswer("thread1/frames", c.Packets);
        auto d = Connected(peer);
        // routed packets reach no session here
        d->Status.Include(TDebuggerStatus::BackEndFlag3);
        IPtr<IJsonObject> reply;
        EXPECT_EQ(d->Request("thread1", "frames", c.Answered ? 3000 : 400, "", reply), c.Answered);
        if (c.Answered) {
            ASSERT_TRUE(reply);
            EXPECT_TRUE(reply->Exists("frames"));
        } else {
            EXPECT_FALSE(reply);
        }
        EXPECT_EQ(d->Handled, c.Handled);
        EXPECT_TRUE(d->ReceiveBuffer.empty());
    }
}

TEST_F(FirefoxPacketsTest, AnExpectedTypeWaitsForThatType) {
    TFFPeer peer(153);
    peer.SetAnswer("console1/evaluateJSAsync",
                   {R"({"from":"console1","resultID":"1"})",
                    R"({"from":"console1","type":"evaluationResult","resultID":"1","result":3})"});
    auto d = Connected(peer);
    d->Actors.emplace_back("console1", ffConsole);
    IPtr<IJsonObject> reply;
    ASSERT_TRUE(d->Request("console1", "evaluateJSAsync", 3000, "evaluationResult", reply, R"("text":"1+2")"));
    EXPECT_EQ(reply->ReadString("type", ""), "evaluationResult");
    EXPECT_EQ(d->Handled, std::vector<std::string>{"console1/"});
    // time-out 0 only posts
    EXPECT_TRUE(d->Request("console1", "evaluateJSAsync", 0, "", reply));
    EXPECT_FALSE(reply);
}

}  // namespace
}  // namespace orvik::test

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/core/helpers.h"
#include "foundation/net/simple_ipc.h"
#include "foundation/threads/thread.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

using namespace orvik;

namespace {

class SimpleIpcTest : public ::testing::Test {
protected:
    SimpleIpcTest() { Env.Set("XDG_RUNTIME_DIR", Run.Path()); }

    // Runs queued main-thread calls until Count messages arrived (bounded, so a fault fails
    // instead of hanging).
    void WaitFor(size_t count) {
        for (int i = 0; i < 500 && Got.size() < count; ++i) CheckSynchronize(10);
    }
    void Serve(TSimpleIPCServer& s, const std::string& id) {
        s.ServerID = id;
        s.OnMessage = [this](TSimpleIPCServer& srv) { Got.emplace_back(srv.MsgType(), srv.StringMessage()); };
        s.StartServer();
    }
    static void Send(const std::string& id, uint32_t type, const std::string& text) {
        TSimpleIPCClient c;
        c.ServerID = id;
        c.Connect();
        c.SendMessage(type, text);
    }
    // A connection of our own to the server of Id: its socket, or -1.
    static int ConnectRaw(const std::string& id) {
        std::string path = IpcSocketFileName(id);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
        ::close(fd);
        return -1;
    }
    // A connection of our own that writes raw bytes and closes.
    static void SendRaw(const std::string& id, const std::string& bytes) {
        int fd = ConnectRaw(id);
        ASSERT_NE(fd, -1);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    static std::string Frame(uint32_t type, uint32_t len, const std::string& text) {
        std::string f(8, '\0');
        for (int i = 0; i < 4; ++i) {
            f[i] = char((type >> (8 * i)) & 0xFF);
            f[4 + i] = char((len >> (8 * i)) & 0xFF);
        }
        return f + text;
    }

    TempDir Run;
    TEnvScope Env;
    std::vector<std::pair<uint32_t, std::string>> Got;
};

TEST_F(SimpleIpcTest, AMessageSentInPartsArrivesWhole) {
    TSimpleIPCServer s;
    Serve(s, "parts");
    const std::string big(100000, 'b');
    TSimpleIPCClient c;
    c.ServerID = "parts";
    c.Connect();
    c.SendMessageParts(3, {"head,", "", big, "\x01tail"});
    c.SendMessageParts(4, {});
    WaitFor(2);
    ASSERT_EQ(Got.size(), 2u);
    EXPECT_EQ(Got[0], std::make_pair(3u, "head," + big + "\x01tail"));
    EXPECT_EQ(Got[1], std::make_pair(4u, std::string()));
    c.Disconnect();
    EXPECT_THROW(c.SendMessageParts(3, {"x"}), EIPCError);
}

TEST_F(SimpleIpcTest, MessagesArriveOnTheMainThreadInOrder) {
    TSimpleIPCServer s;
    Serve(s, "one");
    EXPECT_TRUE(IpcServerAnswers("one"));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(GetIpcFolder().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    const std::vector<std::pair<uint32_t, std::string>> sent = {
        {2, "a.js|b c.js|"}, {1000, "Grüße, ☃"}, {7, ""}, {1, std::string(100000, 'x')}};
    std::thread sender([&] {
        for (auto& m : sent) Send("one", m.first, m.second);
    });
    sender.join();
    WaitFor(sent.size());
    EXPECT_EQ(sent, Got);
}

TEST_F(SimpleIpcTest, ServerLifeAndItsFile) {
    {
        TSimpleIPCServer s;
        Serve(s, "life");
        TSimpleIPCServer second;
        second.ServerID = "life";
        EXPECT_FALSE(second.TryStartServer());
        EXPECT_THROW(second.StartServer(), EIPCError);
        EXPECT_FALSE(second.Active());
        s.StopServer();
        EXPECT_FALSE(IpcServerAnswers("life"));
        EXPECT_FALSE(std::filesystem::exists(IpcSocketFileName("life")));
        EXPECT_TRUE(second.TryStartServer());
    }
    EXPECT_FALSE(IpcServerAnswers("life"));

    // A file left by a dead server does not count as a server and is replaced.
    std::string path = IpcSocketFileName("dead");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(IpcServerAnswers("dead"));
    TSimpleIPCServer s;
    Serve(s, "dead");
    Send("dead", 3, "back");
    WaitFor(1);
    EXPECT_EQ(Got.size(), 1u);

    // Ids are one file name each, whatever they hold.
    EXPECT_EQ(GetIpcFolder(), std::filesystem::path(IpcSocketFileName("../x/y")).parent_path().string() + "/");
    EXPECT_NE(IpcSocketFileName(std::string(300, 'a')), IpcSocketFileName(std::string(301, 'a')));
}

TEST_F(SimpleIpcTest, BadFramesDropTheirConnectionOnly) {
    TSimpleIPCServer s;
    s.MaxMessageSize = 16;
    Serve(s, "bad");
    SendRaw("bad", Frame(5, 3, "ok!") + Frame(5, 4, "\xff\xfe\xfd\xfc") + Frame(5, 2, "no"));  // not UTF-8
    SendRaw("bad", Frame(6, 10, "abc"));                            // truncated
    SendRaw("bad", Frame(7, 17, std::string(17, 'z')));             // over the limit
    SendRaw("bad", "\x01\x02\x03\x04\xff\xff\xff\x7f garbage");     // garbage
    SendRaw("bad", "xy");                                            // not even a header
    TSimpleIPCClient big;
    big.ServerID = "bad";
    big.Connect();
    EXPECT_THROW(big.SendMessage(1, std::string(17, 'q')), EIPCError);
    Send("bad", 8, "next");
    WaitFor(2);
    CheckSynchronize(50);
    ASSERT_EQ(Got.size(), 2u);
    EXPECT_EQ(Got[0], std::make_pair(5u, std::string("ok!")));
    EXPECT_EQ(Got[1], std::make_pair(8u, std::string("next")));
}

// Frames back to back on one connection, a large one among them that comes in many reads, each
// arrive whole and in order, whether a read holds one frame, the end of one and the start of the
// next, or several.
TEST_F(SimpleIpcTest, FramesBackToBackOnOneConnectionArriveWholeAndInOrder) {
    TSimpleIPCServer s;
    s.MaxMessageSize = 4u << 20;
    Serve(s, "stream");
    std::string big;
    for (int i = 0; big.size() < (3u << 20); ++i) big += "{\"type\":" + std::to_string(i % 53) + ",\"start\":" + std::to_string(i) + "},";
    const std::vector<std::pair<uint32_t, std::string>> sent = {{1, "first"}, {2, big}, {3, "x"}, {4, ""}, {5, big.substr(7, 70001)}};
    std::string bytes;
    for (const auto& [type, text] : sent) bytes += Frame(type, uint32_t(text.size()), text);
    std::thread sender([&] {
        const int fd = ConnectRaw("stream");
        if (fd < 0) return;
        // Uneven pieces, with pauses, so that reads end inside headers and inside texts.
        size_t at = 0, piece = 5;
        while (at < bytes.size()) {
            const size_t n = std::min(piece, bytes.size() - at);
            if (::send(fd, bytes.data() + at, n, MSG_NOSIGNAL) <= 0) break;
            at += n;
            piece = piece * 7 % 400009 + 3;
            if (at < 64 || piece % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(fd);
    });
    WaitFor(sent.size());
    sender.join();
    ASSERT_EQ(Got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(Got[i].first, sent[i].first) << i;
        EXPECT_TRUE(Got[i].second == sent[i].second) << i << ": " << Got[i].second.size() << " bytes";
    }
}

// A large message may take longer than the stall limit to arrive on a busy machine: a frame is
// dropped when its bytes stop coming, not when it takes long.
TEST_F(SimpleIpcTest, ASlowFrameThatKeepsComingArrives) {
    TSimpleIPCServer s;
    Serve(s, "slow");
    const std::string frame = Frame(9, 6, "steady");
    std::thread sender([&] {
        const int fd = ConnectRaw("slow");
        if (fd < 0) return;
        // The frame's last bytes come 7 s after its first, never more than 1 s apart.
        ::send(fd, frame.data(), 8, MSG_NOSIGNAL);
        for (size_t i = 8; i < frame.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            ::send(fd, frame.data() + i, 1, MSG_NOSIGNAL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(fd);
    });
    sender.join();
    WaitFor(1);
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0], std::make_pair(9u, std::string("steady")));
}

TEST_F(SimpleIpcTest, FramesAreCheckedAsUtf8AndRefusalsReported) {
    TSimpleIPCServer s;
    s.MaxMessageSize = 64;
    s.ReportRefusedFrames = true;
    Serve(s, "utf");
    // Valid UTF-8 that an encoding guess would refuse arrives as it is.
    const std::string bom = "\xEF\xBB\xBF{\"a\":1}";
    const std::string tag = "{%encoding windows-1252}x";
    const std::string nul = std::string("a\0b", 3);
    for (const std::string& text : {bom, tag, nul}) Send("utf", 3, text);
    WaitFor(3);
    ASSERT_EQ(Got.size(), 3u);
    EXPECT_EQ(Got[0].second, bom);
    EXPECT_EQ(Got[1].second, tag);
    EXPECT_EQ(Got[2].second, nul);
    // Ill-formed text (a lone surrogate, an overlong form, a cut sequence) and an oversized
    // frame are refused and reported at once.
    Got.clear();
    for (const char* bad : {"\xED\xA0\x80", "\xC0\xAF", "ab\xE2\x82"}) SendRaw("utf", Frame(4, uint32_t(std::strlen(bad)), bad));
    SendRaw("utf", Frame(4, 65, std::string(65, 'z')));
    WaitFor(4);
    ASSERT_EQ(Got.size(), 4u);
    for (const auto& [type, text] : Got) {
        EXPECT_EQ(type, mtRefusedFrame);
        EXPECT_FALSE(text.empty());
    }
}

TEST_F(SimpleIpcTest, ClientWaitsForALateServerAndFailsWithoutOne) {
    TSimpleIPCClient c;
    c.ServerID = "late";
    EXPECT_THROW(c.SendStringMessage("not active"), EIPCError);
    c.Connect();
    c.ConnectRetryMs = 50;
    EXPECT_FALSE(c.ServerRunning());
    EXPECT_THROW(c.SendStringMessage("nobody"), EIPCError);

    c.ConnectRetryMs = 5000;
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        c.SendStringMessage("eventually");
        sent = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TSimpleIPCServer s;
    Serve(s, "late");
    sender.join();
    EXPECT_TRUE(sent);
    WaitFor(1);
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].first, mtString);
}

TEST_F(SimpleIpcTest, PeekWithoutHandlerAndAHandlerThatFreesItsServer) {
    TSimpleIPCServer plain;
    plain.ServerID = "plain";
    plain.StartServer();
    EXPECT_FALSE(plain.PeekMessage(1, true));
    std::thread([] { Send("plain", 9, "reply"); }).join();
    ASSERT_TRUE(plain.PeekMessage(5000, true));
    EXPECT_EQ(plain.MsgType(), 9u);
    EXPECT_EQ(plain.StringMessage(), "reply");
    CheckSynchronize(0);  // the queued delivery finds nothing more

    auto owned = std::make_unique<TSimpleIPCServer>();
    owned->ServerID = "self";
    int calls = 0;
    owned->OnMessage = [&](TSimpleIPCServer& srv) {
        ++calls;
        EXPECT_EQ(srv.StringMessage(), "first");
        owned.reset();
    };
    owned->StartServer();
    std::thread([] {
        Send("self", 1, "first");
        Send("self", 1, "second");
    }).join();
    for (int i = 0; i < 50; ++i) CheckSynchronize(10);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IpcServerAnswers("self"));
}

// Root can run a client as another user; the server must not read it.
TEST_F(SimpleIpcTest, AnotherUsersClientIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TSimpleIPCServer s;
    Serve(s, "uid");
    std::string path = IpcSocketFileName("uid");
    // Let the other user reach the endpoint at all; the folders are private otherwise.
    std::string folder = GetIpcFolder();
    for (std::string d : {Run.Path(), std::filesystem::path(folder).parent_path().parent_path().string(),
                          std::filesystem::path(folder).parent_path().string()})
        ::chmod(d.c_str(), 0711);
    ::chmod(path.c_str(), 0666);
    std::string frame = Frame(1, 5, "other");
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(4);
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        char ack = 0;
        ::_exit(::recv(fd, &ack, 1, 0) == 1 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's frame was taken (1) or could not be sent (3, 4)";
    Send("uid", 2, "mine");
    WaitFor(1);
    CheckSynchronize(50);
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].second, "mine");
    ::chmod(Run.Path().c_str(), 0700);
}

}  // namespace

/*
 * Checks that FindFreePort searches upwards from a given port and passes over ports reserved in
 * this process as well as ports bound by a socket. Reservations outlive a test, so each test
 * releases its own.
 */
#include "foundation/tools/tool_ports.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvik;

TEST(ToolPorts, AReservedPortIsSkippedUntilReleased) {
    // The tool's own first port: other tool processes on this machine may hold the next ones too.
    ReservePort(9305);
    uint16_t port = 0;
    ASSERT_TRUE(FindFreePort(9305, port));
    EXPECT_GE(port, 9306);
    ReleasePort(9305);
    EXPECT_FALSE(IsPortReserved(9305));

    // Exactly, in a quiet range.
    uint16_t start = 0, next = 0;
    // If start is 47307 and next is 47310, the search resumes at 47308, until the two are
    // neighbours.
    for (uint16_t from = 47305; from < 47400; from = uint16_t(start + 1)) {
        ASSERT_TRUE(FindFreePort(from, start));
        ASSERT_TRUE(FindFreePort(uint16_t(start + 1), next));
        if (next == start + 1) break;  // two free ports in a row
    }
    ASSERT_EQ(next, start + 1);
    ReservePort(start);
    ReservePort(start);  // twice is once
    ASSERT_TRUE(FindFreePort(start, port));
    EXPECT_EQ(port, start + 1);
    // Reservations are not counted: one release undoes both calls.
    ReleasePort(start);
    EXPECT_FALSE(IsPortReserved(start));
    ASSERT_TRUE(FindFreePort(start, port));
    EXPECT_EQ(port, start);
}

TEST(ToolPorts, APortBoundByAnotherProgramIsSkipped) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one, which getsockname then reads
    // back.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    uint16_t held = ntohs(a.sin_port);
    uint16_t port = 0;
    // The search must run while the socket is still open, or the port would be free again.
    bool found = FindFreePort(held, port);
    ::close(fd);
    if (held < 65535) {
        ASSERT_TRUE(found);
        EXPECT_GT(port, held);
    } else {
        EXPECT_FALSE(found);
        EXPECT_EQ(port, 0);
    }
}

TEST(ToolPorts, NothingFreeAboveTheLastPort) {
    ReservePort(65535);
    // Starts non-zero, so the zero below shows that a failed search clears it.
    uint16_t port = 1;
    EXPECT_FALSE(FindFreePort(65535, port));
    EXPECT_EQ(port, 0);
    ReleasePort(65535);
}

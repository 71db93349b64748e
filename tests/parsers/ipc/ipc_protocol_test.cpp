// Ids, request messages and the engine's reading of text.
#include "parsers/ipc/ipc_tool_protocol.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "parsers/ipc/engine_text.h"

namespace orvik {
namespace {

TEST(IpcProtocolTest, ServerIdsShareKindThreeAndFour) {
    // Kind 4 is mapped to 3 before the id is built, so both kinds reach the same server and the id
    // ends in "_3" for either.
    std::string three = IpcToolServerId(3);
    EXPECT_EQ(IpcToolServerId(4), three);
    EXPECT_NE(IpcToolServerId(1), three);
    // Calling rfind with position 0 can match at the start alone, which makes it a prefix test.
    EXPECT_EQ(three.rfind("IpcToolId_", 0), 0u);
    EXPECT_EQ(three.substr(three.size() - 2), "_3");
    // The start stamp is taken once.
    EXPECT_EQ(IpcToolServerId(1), IpcToolServerId(1));
    // Reply ids stay unique within one millisecond.
    EXPECT_NE(IpcToolReplyId(), IpcToolReplyId());
}

// The private message folder in a folder of the test's own.
class StartStampClaimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/orvik-stamp-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Root = tmpl;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Remembers whether the variable existed at all, since an unset variable and an empty one
        // must be restored differently. The value is copied before setenv, which may invalidate
        // the pointer from getenv.
        HadOld = old != nullptr;
        if (old) Old = old;
        ::setenv("XDG_RUNTIME_DIR", Root.c_str(), 1);
    }
    void TearDown() override {
        if (HadOld) ::setenv("XDG_RUNTIME_DIR", Old.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(Root);
    }
    // A claim file holds its owner's process id in decimal. A file that cannot be read gives an
    // empty string, which matches no process.
    static std::string Owner(const std::string& claim) {
        std::string pid;
        std::ifstream(claim) >> pid;
        return pid;
    }
    std::string Root, Old;
    bool HadOld = false;
};

TEST_F(StartStampClaimTest, AStampHeldByALiveProcessMovesOnAndAStaleOneIsTakenOver) {
    const uint64_t t = 5000000;
    std::string first, second, third;
    EXPECT_EQ(ClaimIpcToolStartStamp(t, &first), t);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Owner(first), std::to_string(::getpid()));
    // The first claim belongs to this very process, which is alive, so asking for 5000000 again
    // moves on to 5000001 with a claim file of its own.
    EXPECT_EQ(ClaimIpcToolStartStamp(t, &second), t + 1);
    EXPECT_NE(second, first);

    // a claim left by a process that has ended
    const pid_t gone = ::fork();
    // The child leaves through _exit, so it runs none of the test program's exit handlers. The
    // parent then waits for it, because an ended child keeps its process id until it has been
    // reaped.
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    // Claims are files named "stamp_" plus the number, next to one another. Using 5000007 stays
    // clear of the two stamps already held.
    const std::string stale = std::filesystem::path(first).parent_path() / ("stamp_" + std::to_string(t + 7));
    std::ofstream(stale) << gone;
    // Taking over a stale claim keeps the requested stamp and the same file; what changes is the
    // owner written in it.
    EXPECT_EQ(ClaimIpcToolStartStamp(t + 7, &third), t + 7);
    EXPECT_EQ(third, stale);
    EXPECT_EQ(Owner(stale), std::to_string(::getpid()));
}

TEST_F(StartStampClaimTest, ProcessesStartingInTheSameMillisecondGetStampsOfTheirOwn) {
    const uint64_t t = 7000000;
    const int n = 8;
    // One pipe brings the stamps back to the parent. The other carries no data: children block
    // reading it until the parent closes its write end.
    int results[2], hold[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(hold), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        const pid_t c = ::fork();
        if (c == 0) {
            ::close(results[0]);
            ::close(hold[1]);
            // The child has just closed its copy of the hold pipe's write end. Were it left open,
            // the read below would never see the end of the pipe and the child would hang.
            std::string claim;
            const uint64_t got = ClaimIpcToolStartStamp(t, &claim);
            // Eight bytes are far below the size up to which pipe writes are atomic, so the values
            // of several children cannot mix.
            if (::write(results[1], &got, sizeof got) != ssize_t(sizeof got)) ::_exit(1);
            char c1;
            (void)!::read(hold[0], &c1, 1);  // the claim stays until every process has one
            ::_exit(0);
        }
        children.push_back(c);
    }
    ::close(results[1]);
    ::close(hold[0]);
    // The parent has closed its own write end of the results pipe, so if a child dies without
    // reporting, the read ends with 0 bytes and fails the assertion instead of blocking.
    std::set<uint64_t> stamps;
    for (int i = 0; i < n; ++i) {
        uint64_t got = 0;
        ASSERT_EQ(::read(results[0], &got, sizeof got), ssize_t(sizeof got));
        stamps.insert(got);
    }
    ::close(hold[1]);
    ::close(results[0]);
    // The hold pipe is closed by now, which lets the blocked children exit; waiting before that
    // would deadlock.
    for (pid_t c : children) ::waitpid(c, nullptr, 0);
    // Eight distinct values from 7000000 to 7000007 mean that the children shared no stamp and
    // skipped none. The set is ordered, so its ends are the lowest and highest stamp.
    EXPECT_EQ(stamps.size(), size_t(n));
    EXPECT_EQ(*stamps.begin(), t);
    EXPECT_EQ(*stamps.rbegin(), t + n - 1);
}

TEST(IpcProtocolTest, KindFromText) {
    struct {
        const char* Text;
        uint8_t Kind;
    } cases[] = {{"0", 0}, {"5", 0}, {"x", 0}, {"4", 4}, {"1", 1}, {"", 0}, {"-1", 0}, {"2 ", 0}, {"03", 3}};
    // The whole text must be a number from 1 to 4, and anything else gives 0. A leading zero is
    // accepted, so "03" is 3, but the trailing blank in "2 " is not.
    for (auto& c : cases) EXPECT_EQ(IpcToolKindFromText(c.Text), c.Kind) << c.Text;
}

TEST(IpcProtocolTest, MessageFields) {
    std::string text = "  \r\n line one\n\tline two \r\n  ";
    // The layout is id, kind and file name split by commas, then text, mode and options split by
    // the byte 1. Just the first two commas separate, so a file name may contain more of them, and
    // the options may hold the byte 1 because nothing follows them.
    std::string m = BuildIpcToolMessage("IpcToolId_1", 4, "/a,b/c.js", text, -7, "opt,\x01more");
    TIpcToolMessageFields f = SplitIpcToolMessage(m);
    EXPECT_EQ(f.ReplyId, "IpcToolId_1");
    EXPECT_EQ(f.KindText, "4");
    EXPECT_EQ(f.FileName, "/a,b/c.js");
    EXPECT_EQ(f.Text, text);
    EXPECT_EQ(f.ModeText, "-7");
    EXPECT_EQ(f.Options, "opt,\x01more") << "Options are the rest of the message";

    // Messages that break off early: fields not reached come out empty. The literal before "3" is
    // split in two because a hex escape takes all hex digits after it, and "\x013" would be a
    // single character.
    struct {
        const char* Message;
        TIpcToolMessageFields Fields;
    } cut[] = {
        {"id", {"id", "", "", "", "", ""}},
        {"id,1", {"id", "1", "", "", "", ""}},
        {"id,1,f.js", {"id", "1", "f.js", "", "", ""}},
        {"id,1,f.js\x01text", {"id", "1", "f.js", "text", "", ""}},
        {"id,1,f.js\x01text\x01" "3", {"id", "1", "f.js", "text", "3", ""}},
        {"id,1,f.js\x01\x01\x01", {"id", "1", "f.js", "", "", ""}},
    };
    for (auto& c : cut) {
        TIpcToolMessageFields g = SplitIpcToolMessage(c.Message);
        EXPECT_EQ(g.ReplyId, c.Fields.ReplyId) << c.Message;
        EXPECT_EQ(g.KindText, c.Fields.KindText) << c.Message;
        EXPECT_EQ(g.FileName, c.Fields.FileName) << c.Message;
        EXPECT_EQ(g.Text, c.Fields.Text) << c.Message;
        EXPECT_EQ(g.ModeText, c.Fields.ModeText) << c.Message;
        EXPECT_EQ(g.Options, c.Fields.Options) << c.Message;
        // The split that leaves the text in the message itself finds the same fields.
        std::string kept = c.Message;
        // This variant changes its argument: the string passed in ends up holding just the text,
        // and the Text field stays empty. The caller must not need the whole message afterwards.
        TIpcToolMessageFields k = SplitIpcToolMessageKeepText(kept);
        EXPECT_EQ(kept, c.Fields.Text) << c.Message;
        EXPECT_EQ(k.Text, "") << c.Message;
        EXPECT_EQ(k.ReplyId, c.Fields.ReplyId) << c.Message;
        EXPECT_EQ(k.KindText, c.Fields.KindText) << c.Message;
        EXPECT_EQ(k.FileName, c.Fields.FileName) << c.Message;
        EXPECT_EQ(k.ModeText, c.Fields.ModeText) << c.Message;
        EXPECT_EQ(k.Options, c.Fields.Options) << c.Message;
    }
    std::string kept = m;
    TIpcToolMessageFields k = SplitIpcToolMessageKeepText(kept);
    EXPECT_EQ(kept, text);
    EXPECT_EQ(k.FileName, "/a,b/c.js");
    EXPECT_EQ(k.Options, "opt,\x01more");
    EXPECT_TRUE(IpcToolPayloadAcceptable("a.js", "var x;"));
    // A byte 1 in the file name or the text would be taken for a separator and shift the later
    // fields, so such a payload is refused.
    EXPECT_FALSE(IpcToolPayloadAcceptable("a\x01.js", "var x;"));
    EXPECT_FALSE(IpcToolPayloadAcceptable("a.js", "var\x01x;"));
}

TEST(IpcProtocolTest, EngineReadingOfText) {
    // ASCII, two-byte, three-byte, four-byte (two units), invalid bytes (one unit each), NUL.
    EXPECT_EQ(EngineUtf16Units("abc"), 3u);
    EXPECT_EQ(EngineUtf16Units("\xC3\xA9"), 1u);
    EXPECT_EQ(EngineUtf16Units("\xE2\x82\xAC"), 1u);
    // Characters above U+FFFF take a surrogate pair in UTF-16, hence two units for one four-byte
    // sequence.
    EXPECT_EQ(EngineUtf16Units("\xF0\x9F\x98\x80"), 2u);
    EXPECT_EQ(EngineUtf16Units("\xFF\xC3"), 2u);
    EXPECT_EQ(EngineUtf16Units("\xE2\x82"), 2u) << "a cut sequence is one unit per byte";
    EXPECT_EQ(EngineUtf16Units(std::string("a\0b", 3)), 3u);
    EXPECT_EQ(EngineValidUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // Each invalid byte becomes its own U+FFFD, written EF BF BD, so the cut sequence E2 82 gives
    // two of them.
    EXPECT_EQ(EngineValidUtf8("a\xFF" "b\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
    // One replacement per bad byte keeps the count the same before and after cleaning: five units
    // on both sides here.
    EXPECT_EQ(EngineUtf16Units(EngineValidUtf8("a\xFF" "b\xE2\x82")), EngineUtf16Units("a\xFF" "b\xE2\x82"));
}

// The engine's reading, character by character: the reference for the faster runs.
std::string ValidUtf8ByChars(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // The step is the number of bytes the character reports, which must be at least one or the
        // loop would not end.
        TEngineChar ch = EngineCharAt(text, i);
        if (ch.Valid) out.append(text.substr(i, ch.Bytes));
        else out += "\xEF\xBF\xBD";
        i += ch.Bytes;
    }
    return out;
}

TEST(IpcProtocolTest, ValidTextMatchesTheEngineCharacterByCharacter) {
    // At 34 characters this is longer than four eight-byte words, so a run that handles ASCII a
    // word at a time is used both before and after the odd bytes.
    const std::string ascii = "function f(a, b) { return a + b; }";
    const std::string cases[] = {
        "",
        ascii,
        std::string("a\0b", 3),
        ascii + "\xC3\xA9" + ascii,                       // two bytes after a long ASCII run
        "1234567\xE2\x82\xAC" + ascii,                    // a character across an eight-byte word
        "12345678\xF0\x9F\x98\x80",                       // four bytes right at a word's start
        ascii + "\xFF",                                    // invalid at the very end
        "\x80" + ascii,                                    // a lone continuation byte first
        ascii + "\xE2\x82",                                // a sequence cut at the end
        "abc\xE2\x82" + ascii,                             // a sequence cut by ASCII
        "\xC0\x80\xE0\x80\x80\xF0\x80\x80\x80",              // overlong forms
        "\xED\xA0\x80" + ascii + "\xF4\x90\x80\x80\xF5\x80",  // a surrogate, above U+10FFFF, F5
        "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8\xF7",                // invalid bytes only
    };
    for (const std::string& text : cases) {
        const std::string expected = ValidUtf8ByChars(text);
        EXPECT_EQ(EngineValidUtf8(text), expected) << text;
        // Starts with text already in the output, to show that the function appends and leaves
        // what was there alone.
        std::string out = "kept,";
        AppendEngineValidUtf8(out, text);
        EXPECT_EQ(out, "kept," + expected) << text;
        EXPECT_EQ(EngineUtf16Units(expected), EngineUtf16Units(text)) << text;
    }
}

TEST(IpcProtocolTest, RequestPartsCarryTheEngineReadingOfEachPayloadField) {
    struct {
        std::string FileName, Text, Options;
        bool TextAsItIs;
    } cases[] = {
        {"/a,b/c.js", "var x = 1;\n", "", true},
        {"/caf\xC3\xA9/\xFF.js", "x = '\xF0\x9F\x98\x80';", "{\"a\":\"\xFE\"}", true},
        {"a.js", "x\xE2\x82 = 1;", "", false},
        {"", "", "opt", true},
    };
    for (const auto& c : cases) {
        // The parts may point into the caller's text instead of owning it, so that string has to
        // outlive them. The loop takes each case by reference and the strings stay put.
        const TIpcToolRequestParts parts = BuildIpcToolRequestParts("IpcToolId_9", 1, c.FileName, c.Text, 3, c.Options);
        const std::string whole = parts.Head + std::string(parts.TextPart()) + parts.Tail;
        // Joining the three pieces must give the same bytes as the one-string builder fed with
        // cleaned fields, so a receiver cannot tell which way a request was built.
        EXPECT_EQ(whole, BuildIpcToolMessage("IpcToolId_9", 1, EngineValidUtf8(c.FileName), EngineValidUtf8(c.Text), 3,
                                             EngineValidUtf8(c.Options)));
        EXPECT_EQ(parts.Size(), whole.size());
        // Comparing addresses shows whether a copy was made. The third case has a cut sequence in
        // its text, so it needs a cleaned copy at another address; bad bytes in the name or
        // options, as in the second case, do not force one.
        EXPECT_EQ(parts.TextPart().data() == c.Text.data(), c.TextAsItIs) << "a valid text is not copied";
        TIpcToolMessageFields f = SplitIpcToolMessage(whole);
        EXPECT_EQ(f.Text, EngineValidUtf8(c.Text));
        EXPECT_EQ(f.ModeText, "3");
    }
}

}  // namespace
}  // namespace orvik

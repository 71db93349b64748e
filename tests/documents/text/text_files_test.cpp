// Streaming text loads and saves: encodings guessed and given, marks, characters split between
// chunks, the saved text's lines, breaks, trimming and final break, strict code pages, failed
// reads and writes, line-break conversion of a file, and the first break of a file.
#include <gtest/gtest.h>

#include "documents/text/saved_text.h"
#include "documents/text/text_loading.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/text/strings.h"
#include "support/user_env_fixture.h"
#include "foundation/files/atomic_file_testing.h"

#include <sys/stat.h>

using namespace orvik;

namespace {

// Begin empties the text because a load may start over in another encoding; what the first pass
// delivered must not stay in front of the second. Begins therefore counts the passes.
struct StringSink : ITextLoadSink {
    std::string Text;
    int Begins = 0;
    void Begin(uint64_t) override {
        Text.clear();
        ++Begins;
    }
    void Append(const char* data, size_t size) override { Text.append(data, size); }
};

// Sets the global chunk size for one scope and puts the old value back, also when an ASSERT leaves
// the test early.
class ChunkSize {
public:
    explicit ChunkSize(size_t n) : FOld(TextLoadChunkSize) { TextLoadChunkSize = n; }
    ~ChunkSize() { TextLoadChunkSize = FOld; }

private:
    size_t FOld;
};

struct TextFilesTest : ::testing::Test {
    TempDir Dir;
    std::string Path(const std::string& name) const { return Dir.Path() + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) {
        TIsolatedUser::WriteFile(Path(name), bytes);
        return Path(name);
    }
    static std::string Read(const std::string& name) { return TIsolatedUser::ReadFile(name); }
    // The hooks are global, so one left set by a test would make reads or writes fail in the tests
    // after it.
    void TearDown() override { GetAtomicFileHooks() = AtomicFileHooks(); }
};

}  // namespace

TEST_F(TextFilesTest, EncodingsAreGuessedOrTakenAndRoundTripByteIdentical) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* given;
        const char* encoding;
        std::string text;
    } cases[] = {
        {"utf8", "caf\xC3\xA9\nline 2\n", "", "utf8", "caf\xC3\xA9\nline 2\n"},
        {"utf8 mark", "\xEF\xBB\xBF" "caf\xC3\xA9\r\n", "", "utf8bom", "caf\xC3\xA9\r\n"},
        {"ucs2le", std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0", 10), "", "ucs2le", "a\xC3\xA9\r\n"},
        {"ucs2be", std::string("\xFE\xFF\0a\0\xE9\0\n", 8), "", "ucs2be", "a\xC3\xA9\n"},
        {"cp1252", "caf\xE9 \x80\n", "", "cp1252", "caf\xC3\xA9 \xE2\x82\xAC\n"},
        {"tag", "{%encoding cp1251}\n\xC0", "", "cp1251", "{%encoding cp1251}\n\xD0\x90"},
        // A given encoding wins over the file's mark.
        {"given over mark", "\xEF\xBB\xBF" "a", "cp1252", "cp1252", "\xC3\xAF\xC2\xBB\xC2\xBF" "a"},
        // NUL bytes and invalid UTF-8 stay as they are in a "utf8" document.
        {"utf8 raw", std::string("a\0b\xFF\xFE" "c", 6), "utf8", "utf8", std::string("a\0b\xFF\xFE" "c", 6)},
        {"unknown name", "plain", "no-such-page", "utf8", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Write("f.txt", c.bytes);
        // Three bytes cut 2-byte units apart: the ucs2le case begins with FF FE 61, and the zero
        // byte that completes the "a" comes in the next chunk. One megabyte takes the whole file
        // at once. Both must give the same result.
        for (size_t chunk : {size_t(3), size_t(1) << 20}) {
            ChunkSize cs(chunk);
            StringSink sink;
            TTextLoadResult r = LoadTextFileStreamed(file, c.given, sink);
            EXPECT_TRUE(r.Exists);
            EXPECT_TRUE(r.ReadOk);
            EXPECT_EQ(r.Encoding, c.encoding);
            EXPECT_EQ(sink.Text, c.text);
            // Size counts the converted text, not the file: the cp1252 case has 7 bytes on disk
            // and 10 as UTF-8, since E9 becomes two bytes and 80 becomes three.
            EXPECT_EQ(r.Size, c.text.size());
            // Saved back with the breaks as they are and no change of the final break.
            TSavedTextOptions opt;
            // Saving writes one style for the whole text, so a byte-identical round trip needs
            // cases that do not mix their breaks.
            opt.LineBreakStyle = DetectLineBreak(sink.Text, 0);
            // With false a final break would be cut off, with true one would be added, so the
            // option follows the text: "plain" must not gain a break.
            opt.InsertFinalNewline = !sink.Text.empty() && (sink.Text.back() == '\n' || sink.Text.back() == '\r');
            TSaveTextResult res;
            const std::string out = Path("out.txt");
            ASSERT_TRUE(SaveTextStreamed(out, sink.Text, opt, r.Encoding, res)) << res.Message;
            EXPECT_EQ(Read(out), c.bytes);
        }
    }
}

TEST_F(TextFilesTest, GuessAgreesWithTheWholeFileReaderAndReadsValidUtf8Once) {
    // Invalid UTF-8 far behind the first chunk: the load starts again in the legacy page.
    std::string bytes(5000, 'x');
    // The bad byte is at offset 5000, in the fifth chunk of 1024. By then four chunks of plain x
    // have passed as UTF-8, hence the two Begins expected below.
    bytes += "\xE9";
    const std::string file = Write("late.txt", bytes);
    ChunkSize cs(1024);
    StringSink sink;
    TTextLoadResult r = LoadTextFileStreamed(file, "", sink);
    std::string enc;
    const std::string whole = LoadTextFileUTF8(enc, file);
    EXPECT_EQ(r.Encoding, enc);
    EXPECT_EQ(sink.Text, whole);
    EXPECT_EQ(sink.Begins, 2);

    // A character split between chunks, and a valid file: one pass.
    std::string utf;
    // 1024 is 3 * 341 + 1, so the first chunk ends one byte into the 342nd character. An
    // incomplete character at a chunk's end must not be taken for invalid UTF-8, or the load would
    // start again.
    for (int i = 0; i < 2000; ++i) utf += "\xE6\x97\xA5";
    StringSink sink2;
    r = LoadTextFileStreamed(Write("u.txt", utf), "", sink2);
    EXPECT_EQ(r.Encoding, "utf8");
    EXPECT_EQ(sink2.Text, utf);
    EXPECT_EQ(sink2.Begins, 1);

    // A UCS-2 character split between chunks.
    std::string ucs = "\xFF\xFE";
    for (int i = 0; i < 1001; ++i) ucs += std::string("\xE5\x65", 2);  // U+65E5
    StringSink sink3;
    r = LoadTextFileStreamed(Write("w.txt", ucs), "", sink3);
    EXPECT_EQ(r.Encoding, "ucs2le");
    // The same character 1001 times, at three UTF-8 bytes each, is the front part of utf.
    EXPECT_EQ(sink3.Text, utf.substr(0, 1001 * 3));
}

TEST_F(TextFilesTest, MissingAndUnreadableFiles) {
    StringSink sink;
    TTextLoadResult r = LoadTextFileStreamed(Path("none.txt"), "", sink);
    EXPECT_FALSE(r.Exists);
    // A missing file is no read error: it loads as empty text in utf8, and Exists alone tells the
    // difference.
    EXPECT_TRUE(r.ReadOk);
    EXPECT_EQ(r.Encoding, "utf8");
    EXPECT_EQ(sink.Text, "");

    const std::string file = Write("secret.txt", "data");
    // The hook refuses the read whatever the file's mode, so the test also works for a user who
    // may read everything.
    GetAtomicFileHooks().CanRead = [](const std::string&) { return false; };
    r = LoadTextFileStreamed(file, "", sink);
    EXPECT_TRUE(r.Exists);
    EXPECT_FALSE(r.ReadOk);
    EXPECT_NE(r.ErrorCode, 0);
    EXPECT_EQ(sink.Text, "");
}

TEST_F(TextFilesTest, FirstBreakOfTheTextAndOfTheFile) {
    struct Case {
        std::string bytes;
        const char* encoding;
        // The styles are 0 for LF, 1 for CR LF and 2 for CR; -1 means that the text has no break.
        int style;
    } cases[] = {
        {"a\nb\r\n", "", 0},
        {"a\r\nb\n", "", 1},
        {"a\rb\n", "", 2},
        {"a\r", "", 2},
        {"abc", "", -1},
        {std::string("\xFF\xFE" "a\0\r\0\n\0", 8), "", 1},
        {std::string("\xFE\xFF\0a\0\r\0b", 8), "", 2},
        {std::string("a\0\r\0\n\0", 6), "ucs2le", 1},
        // Breaks past the first block read, and a CR LF across its end.
        {std::string(5000, 'x') + "\r\n", "", 1},
        {std::string(4095, 'x') + "\r\ny\n", "", 1},
        {std::string(4095, 'x') + "\ry\n", "", 2},
        {std::string(70000, 'x') + "\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        const std::string file = Write("b.txt", c.bytes);
        // With one byte per chunk the CR and the LF of a pair arrive separately, so a CR at a
        // chunk's end cannot be judged until the next byte or the end of the file. At 4096 the
        // cases with 4095 x put the CR on the chunk's last byte.
        for (size_t chunk : {size_t(1), size_t(2), size_t(4096)}) {
            ChunkSize cs(chunk);
            StringSink sink;
            EXPECT_EQ(LoadTextFileStreamed(file, c.encoding, sink).FirstBreak, c.style);
        }
        // 7 is no style, so getting it back proves that the fallback was used and not a detected
        // value.
        EXPECT_EQ(DetectFileLineBreak(file, c.encoding, 7), c.style < 0 ? 7 : c.style);
    }
}

TEST_F(TextFilesTest, SavedTextLinesBreaksTrimAndFinalBreak) {
    struct Case {
        std::string text;
        int style;
        bool trim;
        // False takes off one final break and no more: "a\n\n" becomes "a\n". True adds a break
        // where it is missing, except to an empty text, which stays empty.
        bool finalBreak;
        std::string saved;
    } cases[] = {
        {"a\n", 0, false, true, "a\n"},
        {"a\n", 0, false, false, "a"},
        {"a", 0, false, true, "a\n"},
        {"a", 0, false, false, "a"},
        {"", 0, false, true, ""},
        {"\n", 0, false, false, ""},
        {"\n", 0, false, true, "\n"},
        {"a\n\n", 0, false, false, "a\n"},
        {"a  \nb\t\n", 0, false, true, "a  \nb\t\n"},
        {"a  \nb\t\n", 0, true, true, "a\nb\n"},
        {"a  \r\nb \x01", 1, true, false, "a\r\nb"},
        {"a\nb\rc\r\nd", 1, false, false, "a\r\nb\r\nc\r\nd"},
        {"a\r\nb\r\n", 0, false, true, "a\nb\n"},
        {"a\nb\n", 2, false, true, "a\rb\r"},
        {"   \n", 0, true, true, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The values go in by position: break style, trimming, final break. Trimming also removes
        // the control character 01 after the blank in the CR LF case.
        TSavedTextOptions opt{c.style, c.trim, c.finalBreak};
        EXPECT_EQ(MakeSavedText(c.text, opt), c.saved);
    }
}

TEST_F(TextFilesTest, ACodePageThatCannotHoldACharacterFailsAndLeavesTheFile) {
    const std::string file = Write("page.txt", "old");
    const std::string text = "first\nsecond \xC3\xA9 \xE6\x97\xA5 x\n";
    TSaveTextResult res;
    EXPECT_FALSE(SaveTextStreamed(file, text, TSavedTextOptions{0, false, true}, "cp1252", res));
    EXPECT_EQ(res.Kind, TSaveTextResult::skUnmappable);
    EXPECT_EQ(res.Line, 2);
    // Columns count characters, not bytes: "second " fills columns 1 to 7, the accented letter is
    // 8, the blank 9 and the unmappable character 10. Counted in UTF-8 bytes it would be 11.
    EXPECT_EQ(res.Column, 10);
    EXPECT_NE(res.Message.find("cp1252"), std::string::npos);
    EXPECT_NE(res.Message.find("line 2, column 10"), std::string::npos);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Dir.List().size(), 1u);  // no leftover of the new file

    // The text it can hold saves, and what it returns is the saved text.
    std::string saved;
    ASSERT_TRUE(SaveTextStreamed(file, "caf\xC3\xA9\n", TSavedTextOptions{1, false, true}, "cp1252", res, &saved));
    EXPECT_EQ(Read(file), "caf\xE9\r\n");
    // The returned text is UTF-8 with the new breaks, while the file holds the same text in the
    // code page.
    EXPECT_EQ(saved, "caf\xC3\xA9\r\n");
}

TEST_F(TextFilesTest, AFailedWriteLeavesTheOldFile) {
    const std::string file = Write("keep.txt", "old");
    // Makes the write fail. The old content can survive only if the new text does not go straight
    // over it, and the single entry in the folder shows that no partial file stays behind.
    GetAtomicFileHooks().WriteChunk = [](const std::string&, size_t) { return false; };
    TSaveTextResult res;
    EXPECT_FALSE(SaveTextStreamed(file, "new text", TSavedTextOptions{}, "utf8", res));
    EXPECT_EQ(res.Kind, TSaveTextResult::skWriteFailed);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Dir.List().size(), 1u);
}

TEST_F(TextFilesTest, ConvertingAFilesBreaksChangesOnlyTheBreaks) {
    struct Case {
        std::string bytes;
        const char* encoding;
        int style;
        std::string result;
    } cases[] = {
        {"\xEF\xBB\xBF" "a\nb\r\nc", "utf8bom", 1, "\xEF\xBB\xBF" "a\r\nb\r\nc"},
        {"a\r\nb\r\n", "utf8", 0, "a\nb\n"},
        {"x\xE9\ny", "cp1252", 2, "x\xE9\ry"},
        {std::string("\xFF\xFE" "a\0\n\0\x0D\x26", 8), "ucs2le", 1, std::string("\xFF\xFE" "a\0\r\0\n\0\x0D\x26", 10)},
        {std::string("\xFE\xFF\0a\0\r\0\n", 8), "ucs2be", 0, std::string("\xFE\xFF\0a\0\n", 6)},
    };
    // In the ucs2le case the last unit is the bytes 0D 26, the one character U+260D. A conversion
    // that looked at single bytes would take its 0D for a CR. The LF before it grows to CR LF, so
    // 8 bytes become 10.
    for (const Case& c : cases) {
        const std::string file = Write("c.txt", c.bytes);
        EXPECT_TRUE(ConvertFileLineBreaks(file, c.encoding, c.style));
        EXPECT_EQ(Read(file), c.result);
    }
    // No rewrite without a read.
    const std::string file = Write("c.txt", "a\nb\n");
    GetAtomicFileHooks().CanRead = [](const std::string&) { return false; };
    // A failed read must not count as an empty text, or the conversion would write that over the
    // file.
    EXPECT_FALSE(ConvertFileLineBreaks(file, "utf8", 1));
    GetAtomicFileHooks().CanRead = nullptr;
    EXPECT_EQ(Read(file), "a\nb\n");
}

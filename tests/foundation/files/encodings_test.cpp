/*
 * Checks how text files travel between bytes on disk and UTF-8 in memory. Most tests put raw bytes
 * in a temporary folder, load them with LoadTextFileUTF8, save them with SaveTextFileUTF8 and
 * compare the bytes again. The encoding name is passed by reference: empty asks for a guess, and
 * the load writes back the name that a later save needs. The remaining tests cover wide files,
 * pipes, waiting opens, failures and error messages. Atomic file hooks, the ANSI page and the
 * error box hook are shared state, so a test that changes one puts it back.
 */
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/core/helpers.h"
#include "support/test_util.h"
#include "foundation/files/atomic_file_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvik;
using namespace std::string_literals;

namespace {

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. A failed
// read is recorded and the test goes on with whatever the buffer holds.
std::string ReadAll(const std::string& f) {
    std::string b;
    EXPECT_TRUE(ReadFileBytes(f, b)) << f;
    return b;
}

// A failing ASSERT here returns from this helper only. The calling test is marked as failed but
// carries on.
void WriteRaw(const std::string& f, std::string_view bytes) { ASSERT_TRUE(WriteFileAtomic(f, bytes)) << f; }

// "Grüße, Ċ!" followed by CR LF and "ok": U+010A is 0A 01 in UTF-16LE, a byte that looks like LF.
const std::string kText = "Gr\xC3\xBC\xC3\x9F" "e, \xC4\x8A!\r\nok";

// Writes each code unit low byte first and adds no mark, so callers prepend FF FE where they want
// one. A character outside the BMP arrives as two surrogate units and comes out as four bytes.
std::string Utf16Le(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}
// The same with the high byte first: U+010A becomes 01 0A.
std::string Utf16Be(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}

}  // namespace

// Each row runs one load and checks both results, the decoded text and the name left in the
// encoding argument. A mark in the bytes is dropped from the text when it belongs to the encoding
// in use, while an encoding tag stays in the text.
TEST(Encodings, GuessingAndMarksOnLoad) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string given;  // encoding passed in ("" to guess)
        std::string wantEncoding;
        std::string wantText;
    };
    const std::u16string u16 = u"Gr\u00FC\u00DFe";
    // Literals are split after \x9F because the following "e" is a hex digit and would join the
    // escape. The s suffix keeps the NUL bytes of the UTF-16 rows. In "lone 0xE9" the byte opens a
    // three-byte sequence but a space follows, so the text is not UTF-8 and falls to cp1252. The
    // same page turns EF BB BF into three separate characters of two UTF-8 bytes each.
    const Case cases[] = {
        {"utf8 mark", "\xEF\xBB\xBFh\xC3\xA9", "", "utf8bom", "h\xC3\xA9"},
        {"ucs2le mark", "\xFF\xFE" + Utf16Le(u16), "", "ucs2le", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"ucs2be mark", "\xFE\xFF" + Utf16Be(u16), "", "ucs2be", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"encoding tag", "{%Encoding  cp1251}\xCF\xF0\xE8", "", "cp1251",
         "{%Encoding  cp1251}\xD0\x9F\xD1\x80\xD0\xB8"},
        {"plain ascii", "just text", "", "utf8", "just text"},
        {"valid utf8", "caf\xC3\xA9", "", "utf8", "caf\xC3\xA9"},
        {"lone 0xE9", "caf\xE9 au lait", "", "cp1252", "caf\xC3\xA9 au lait"},
        {"truncated sequence at end", "ab\xC3", "", "cp1252", "ab\xC3\x83"},
        {"empty file", "", "", "utf8", ""},
        {"given utf8bom strips", "\xEF\xBB\xBFx", "utf8bom", "utf8bom", "x"},
        {"given ucs2le strips", "\xFF\xFE" "x\0"s, "ucs2le", "ucs2le", "x"},
        {"given ucs2be strips", "\xFE\xFF" "\0x"s, "ucs2be", "ucs2be", "x"},
        {"given cp1252 keeps a utf8 mark as text", "\xEF\xBB\xBFx", "cp1252", "cp1252", "\xC3\xAF\xC2\xBB\xC2\xBFx"},
        {"given utf8 keeps the mark", "\xEF\xBB\xBFx", "utf8", "utf8", "\xEF\xBB\xBFx"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string f = dir.Path() + "/f.txt";
        WriteRaw(f, c.bytes);
        // The load overwrites this argument, so it gets a fresh copy of the row's name.
        std::string enc = c.given;
        EXPECT_EQ(c.wantText, LoadTextFileUTF8(enc, f)) << c.what;
        EXPECT_EQ(c.wantEncoding, enc) << c.what;
    }
}

// Saves each sample, loads it back and saves the loaded text again. The second file must equal the
// first, so neither direction may lose or add a byte.
TEST(Encodings, EveryEncodingRoundTripsByteForByte) {
    // A sample per encoding with characters outside ASCII that the encoding can hold.
    struct Case { const char* enc; std::string text; };
    const Case cases[] = {
        {"utf8", kText},
        {"utf8bom", kText},
        {"ucs2le", kText + " \xF0\x9F\x98\x80"},  // a character outside the BMP too
        {"ucs2be", kText},
        {"cp1252", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\nok"},
        {"cp1250", "\xC5\xBC\xC3\xB3\xC5\x82w\r\nok"},
        {"cp1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\nok"},
        {"cp1253", "\xCE\xB1\xCE\xB2\r\nok"},
        {"cp866", "\xD0\x9F\xD1\x80\xD0\xB8\r\nok"},
        {"koi8", "\xD0\x9F\xD1\x80\xD0\xB8\r\nok"},
        {"cp437", "\xC3\xA9\xE2\x94\x80\r\nok"},
        {"cp932", "\xE6\x97\xA5\xE6\x9C\xAC\r\nok"},
        {"cp936", "\xE4\xB8\xAD\xE6\x96\x87\r\nok"},
        {"cp949", "\xED\x95\x9C\xEA\xB8\x80\r\nok"},
        {"cp950", "\xE4\xB8\xAD\xE6\x96\x87\r\nok"},
        {"iso88591", "caf\xC3\xA9\r\nok"},
        {"iso885915", "\xE2\x82\xAC\r\nok"},
        {"iso88592", "\xC5\xBC\r\nok"},
        {"ansi", "caf\xC3\xA9\r\nok"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string f = dir.Path() + "/" + c.enc + ".txt";
        ASSERT_TRUE(SaveTextFileUTF8(f, c.text, c.enc)) << c.enc;
        // The first save serves as the reference for both passes below. It is read before the loop
        // because the loop overwrites the file.
        const std::string bytes = ReadAll(f);
        // The samples contain no line break other than CR LF, so normalising to the first break
        // must change nothing.
        for (bool normalize : {false, true}) {
            std::string enc = c.enc;
            std::string loaded = LoadTextFileUTF8(enc, f, normalize);
            EXPECT_EQ(c.text, loaded) << c.enc << " normalize=" << normalize;
            // The name must come back just as it was given, also for "ansi", and not as the page
            // it stands for.
            EXPECT_EQ(c.enc, enc);
            ASSERT_TRUE(SaveTextFileUTF8(f, loaded, enc)) << c.enc;
            EXPECT_EQ(bytes, ReadAll(f)) << c.enc << " normalize=" << normalize;
        }
    }
}

TEST(Encodings, MarkWrittenExactlyOnce) {
    TempDir dir;
    std::string f = dir.Path() + "/m.txt";
    // The literal is split because "a", "b" and "c" are hex digits and would run into \xBF.
    const std::string original = "\xEF\xBB\xBF" "abc\n";
    WriteRaw(f, original);
    std::string enc;
    // The mark is removed from the text here and survives only as the name "utf8bom". Passing that
    // name to the save is what puts the mark back.
    std::string text = LoadTextFileUTF8(enc, f);
    ASSERT_EQ("utf8bom", enc);
    ASSERT_TRUE(SaveTextFileUTF8(f, text, enc));
    EXPECT_EQ(original, ReadAll(f));
    // A text that already carries the mark does not get a second one.
    ASSERT_TRUE(SaveTextFileUTF8(f, original, "utf8bom"));
    EXPECT_EQ(original, ReadAll(f));

    const std::string le = "\xFF\xFE" + Utf16Le(u"a\r\nb");
    WriteRaw(f, le);
    // Without this the name would still be "utf8bom" from above, and the load would take it as
    // given instead of guessing from FF FE.
    enc.clear();
    text = LoadTextFileUTF8(enc, f);
    EXPECT_EQ("ucs2le", enc);
    EXPECT_EQ("a\r\nb", text);
    ASSERT_TRUE(SaveTextFileUTF8(f, text, enc));
    EXPECT_EQ(le, ReadAll(f));
}

TEST(Encodings, LineBreaksNormalisedAfterDecoding) {
    TempDir dir;
    std::string f = dir.Path() + "/u16.txt";
    // U+010A and U+0D0A have bytes 0A/0D inside them; mixed breaks, CR LF first.
    const std::u16string u = u"\u010A\r\n\u0D0A\nx\ry";
    // In little-endian form U+010A is 0A 01 and U+0D0A is 0A 0D. Replacing breaks in the raw bytes
    // would insert bytes inside these pairs and shift everything after them, so decoding has to
    // come first. The first real break is CR LF, so the lone LF and the lone CR both become CR LF.
    WriteRaw(f, "\xFF\xFE" + Utf16Le(u));
    std::string enc;
    std::string text = LoadTextFileUTF8(enc, f, true);
    EXPECT_EQ("ucs2le", enc);
    EXPECT_EQ("\xC4\x8A\r\n\xE0\xB4\x8A\r\nx\r\ny", text);

    WriteRaw(f, "\xFE\xFF" + Utf16Be(u));
    // The name still says "ucs2le" from the first half, which would decode the big-endian bytes in
    // the wrong order.
    enc.clear();
    EXPECT_EQ("\xC4\x8A\r\n\xE0\xB4\x8A\r\nx\r\ny", LoadTextFileUTF8(enc, f, true));

    struct Case { const char* in; const char* want; };
    // The first break found sets the style for the whole text, and CR LF counts as one break. In
    // "a\rb\nc\r\n" the first is CR, so LF becomes CR and the closing CR LF shrinks to a single
    // CR.
    const Case cases[] = {
        {"a\nb\r\nc\rd", "a\nb\nc\nd"},
        {"a\r\nb\nc", "a\r\nb\r\nc"},
        {"a\rb\nc\r\n", "a\rb\rc\r"},
        {"no breaks", "no breaks"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The same expectation is checked on the bare function and on both loaders, so the three
        // must agree.
        EXPECT_EQ(c.want, NormalizeLineBreaksToFirst(c.in)) << c.in;
        WriteRaw(f, c.in);
        EXPECT_EQ(c.want, LoadTextFile(f, true)) << c.in;
        enc.clear();
        EXPECT_EQ(c.want, LoadTextFileUTF8(enc, f, true)) << c.in;
    }
}

TEST(Encodings, GuessEncodingAndNames) {
    // An empty text gives no guess at all, whereas loading an empty file reports "utf8".
    EXPECT_EQ("", GuessEncoding(""));
    // A NUL byte is plain ASCII here and does not turn the guess to a legacy page.
    EXPECT_EQ("utf8", GuessEncoding("a\0b"s));
    // The tag is found whatever its letter case, and its name is normalised: KOI8-R loses its
    // hyphen and capitals. The name ends at a tab here and at a NUL in the next line, without
    // needing the closing brace.
    EXPECT_EQ("koi8r", GuessEncoding("{%encoding KOI8-R\tx"));
    EXPECT_EQ("cp1251", GuessEncoding("{%ENCODING cp1251\0}"s));
    EXPECT_EQ("utf8", GuessEncoding("\xF0\x9F\x98\x80"));
    EXPECT_EQ("cp1252", GuessEncoding("\x80"));
    // C3 announces a second byte of the form 80 to BF, but 28 is an ordinary "(", so the sequence
    // is broken.
    EXPECT_EQ("cp1252", GuessEncoding("\xC3\x28"));
    EXPECT_TRUE(IsUTF8Text("ok \xC3\xA9"));
    EXPECT_FALSE(IsUTF8Text("\xE9"));
    // Empty text does not count as UTF-8 text, so a caller has to treat it separately.
    EXPECT_FALSE(IsUTF8Text(""));
    EXPECT_EQ("utf8", NormalizeEncodingName("UTF-8"));
    EXPECT_EQ("iso88591", NormalizeEncodingName("ISO-8859-1"));

    // The fallback for bytes that are not UTF-8 follows the ANSI page, which is set for the whole
    // process.
    SetAnsiCodePage(1251);
    EXPECT_EQ("cp1251", GuessEncoding("\xCF"));
    // 65001 is the UTF-8 code page. The byte CF alone has already failed as UTF-8, so that page
    // cannot be the fallback, and the guess is ISO-8859-1, spelled in this form.
    SetAnsiCodePage(65001);
    EXPECT_EQ("ISO-8859-1", GuessEncoding("\xCF"));
    // Other tests here expect cp1252 as the fallback, so the page must be put back.
    SetAnsiCodePage(1252);

    EXPECT_EQ("\xEF\xBB\xBFx", AddBOM("utf8bom", "x"));
    EXPECT_EQ("\xEF\xBB\xBFx", AddBOM("utf8bom", "\xEF\xBB\xBFx"));
    EXPECT_EQ("x", AddBOM("utf8", "x"));
    EXPECT_EQ("x", AddBOM("UCS2LE", "x")) << "marks look at the exact names";
    // A mark is removed only when it is the one of the named encoding. The next line keeps FF FE
    // because "utf8bom" looks for EF BB BF.
    EXPECT_EQ("x", StripBOM("ucs2le", "\xFF\xFEx"));
    EXPECT_EQ("\xFF\xFEx", StripBOM("utf8bom", "\xFF\xFEx"));
}

// ASCII is skipped word by word: a character that is, or is not, UTF-8 decides at any offset of
// a word, and a sequence cut by the end of the text is not UTF-8.
TEST(Encodings, GuessEncodingSeesEveryByteOfLongText) {
    // Long enough for every place in and across the blocks the check takes whole.
    for (size_t at = 0; at < 40; ++at) {
        // The two runs add up to 40 letters, so the tested character slides through offsets 0 to
        // 39 with ASCII on both sides.
        const std::string before(at, 'a'), after(40 - at, 'b');
        EXPECT_EQ("utf8", GuessEncoding(before + "\xC3\xA9" + after)) << at;
        EXPECT_EQ("utf8", GuessEncoding(before + "\xE2\x82\xAC" + after)) << at;
        EXPECT_EQ("cp1252", GuessEncoding(before + "\xE9" + after)) << at;
        EXPECT_EQ("cp1252", GuessEncoding(before + "\xC3")) << at;
        // The é is valid and the stray continuation byte comes last, so a check that stopped after
        // the first good character would miss it.
        EXPECT_EQ("cp1252", GuessEncoding(before + "\xC3\xA9" + after + "\xA9")) << at;
        // Two-byte characters all along, with one that is broken or longer.
        std::string accents;
        while (accents.size() < 60) accents += "\xC3\xA9x";
        // The accent run is 60 bytes, twenty times the three-byte unit.
        EXPECT_EQ("utf8", GuessEncoding(before + accents)) << at;
        EXPECT_EQ("utf8", GuessEncoding(before + "\xF0\x9F\x98\x80" + accents)) << at;
        // C3 is followed by another C3, a lead byte where a continuation is due. The next line
        // fails the other way round, with a continuation byte that has no lead.
        EXPECT_EQ("cp1252", GuessEncoding(before + "\xC3" + accents)) << at;
        EXPECT_EQ("cp1252", GuessEncoding(before + "\xA9" + accents)) << at;
        EXPECT_EQ("cp1252", GuessEncoding(accents + before + "\xC3" + after)) << at;
    }
}

// A file whose size the file system does not tell (as under /proc) is read to its end.
TEST(Encodings, ReadsFilesOfUntoldSize) {
    std::string text;
    // Reading must go on until end of file, because the size reported for such a file is 0. The
    // final newline checked below shows that the end was reached.
    ASSERT_TRUE(ReadFileToString("/proc/self/status", text));
    EXPECT_NE(text.find("Name:"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    TempDir dir;
    const std::string f = dir.Path() + "/big.txt";
    std::string big;
    // The loop builds 318,890 bytes, so a read that stops short shows up in the comparison.
    for (int i = 0; i < 30000; ++i) big += "line " + std::to_string(i) + "\n";
    WriteRaw(f, big);
    // The buffer starts filled to prove that a read replaces its content and does not append.
    text = "left over from before";
    ASSERT_TRUE(ReadFileToString(f, text));
    EXPECT_EQ(big, text);
    std::string enc;
    EXPECT_EQ(big, LoadTextFileUTF8(enc, f));
    EXPECT_EQ("utf8", enc);
}

TEST(Encodings, UnknownEncodingNames) {
    TempDir dir;
    std::string f = dir.Path() + "/x.txt";
    WriteRaw(f, "old");
    EXPECT_FALSE(IsKnownEncoding("no-such-page"));
    EXPECT_TRUE(IsKnownEncoding("cp1251"));
    // Saving in a page nobody knows fails and leaves the file alone rather than writing wrong bytes.
    EXPECT_FALSE(SaveTextFileUTF8(f, "new", "no-such-page"));
    EXPECT_EQ("old", ReadAll(f));
    // Loading in it falls back to what the bytes are and says so, so saving writes them back.
    struct Case { std::string bytes; const char* wantEnc; std::string wantText; };
    const Case cases[] = {
        {"caf\xC3\xA9", "utf8", "caf\xC3\xA9"},
        {"caf\xE9", "cp1252", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        WriteRaw(f, c.bytes);
        // Set anew for each row, since the load replaces it with the encoding it fell back to.
        std::string enc = "no-such-page";
        EXPECT_EQ(c.wantText, LoadTextFileUTF8(enc, f));
        EXPECT_EQ(c.wantEnc, enc);
        // Uses the corrected name. With the unknown one the save would be refused, as above.
        ASSERT_TRUE(SaveTextFileUTF8(f, c.wantText, enc));
        EXPECT_EQ(c.bytes, ReadAll(f));
    }
}

// A missing file loads as empty text with "utf8", just like an empty file, so LoadTextFileUTF8
// alone cannot tell the two apart. ReadFileToString can: it returns false and also clears the
// buffer.
TEST(Encodings, MissingAndUnreadableFiles) {
    TempDir dir;
    std::string enc;
    EXPECT_EQ("", LoadTextFileUTF8(enc, dir.Path() + "/missing.txt"));
    EXPECT_EQ("utf8", enc);
    std::string text = "junk";
    EXPECT_FALSE(ReadFileToString(dir.Path() + "/missing.txt", text));
    EXPECT_EQ("", text);
    EXPECT_FALSE(ReadFileToString(dir.Path(), text)) << "a folder is not a file";

    std::string f = dir.Path() + "/r.txt";
    WriteRaw(f, "data");
    // The hook makes the read fail whatever the file's mode and the user running the test,
    // including root.
    GetAtomicFileHooks().CanRead = [](const std::string&) { return false; };
    text = "junk";
    EXPECT_FALSE(ReadFileToString(f, text));
    EXPECT_EQ("", text);
    GetAtomicFileHooks() = {};
    EXPECT_TRUE(ReadFileToString(f, text));
    EXPECT_EQ("data", text);
}

TEST(Encodings, SaveCreatesFolderAndKeepsOldFileOnFailure) {
    TempDir dir;
    // Neither "new" nor "sub" exists yet, so the save has to create both levels.
    std::string f = dir.Path() + "/new/sub/a.txt";
    ASSERT_TRUE(SaveTextFile(f, "one"));
    EXPECT_EQ("one", ReadAll(f));
    EXPECT_FALSE(SaveTextFile("a.txt", "x")) << "a name without a folder fails at the folder step";

    struct Case { const char* what; AtomicFileHooks hooks; };
    const Case cases[] = {
        {"target refuses writing", {[](const std::string&) { return false; }, {}, {}}},
        {"write fails part-way", {{}, {}, [](const std::string&, size_t off) { return off == 0; }}},
    };
    // Both payloads are larger than one chunk: 3 MiB of text and 2 Mi code units, which are 4 MiB.
    // The second hook lets the chunk at offset 0 through and refuses the next, so the failure
    // comes after some data has been written.
    for (const auto& c : cases) {
        GetAtomicFileHooks() = c.hooks;
        EXPECT_FALSE(SaveTextFileUTF8(f, std::string(3 << 20, 'x'), "utf8")) << c.what;
        EXPECT_FALSE(SaveWideFile(f, std::u16string(2 << 20, u'x'))) << c.what;
        // Reset before the file is read, so that the checks run without hooks.
        GetAtomicFileHooks() = {};
        EXPECT_EQ("one", ReadAll(f)) << c.what;
        EXPECT_EQ(1, CountDirEntries(GetFileDir(f), true)) << c.what << ": no temporary file left";
    }
}

TEST(Encodings, SaveKeepsModeAndWritesThroughLinks) {
    TempDir dir;
    std::string real = dir.Path() + "/real.txt", link = dir.Path() + "/link.txt";
    ASSERT_TRUE(SaveTextFile(real, "old"));
    // The mode is an unusual one, so it cannot pass by matching a default for new files.
    ASSERT_EQ(0, chmod(real.c_str(), 0751));
    ASSERT_EQ(0, symlink("real.txt", link.c_str()));
    ASSERT_TRUE(SaveTextFileUTF8(link, "caf\xC3\xA9", "cp1252"));
    struct stat st {};
    // lstat describes the link itself. The later stat on the real file shows that the mode stayed
    // with the target.
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, stat(real.c_str(), &st));
    EXPECT_EQ(0751u, st.st_mode & 07777);
    EXPECT_EQ("caf\xE9", ReadAll(real));
}

TEST(Encodings, SaveKeepsOwnerAndTakesNamesAtTheLengthLimit) {
    TempDir dir;
    // The new file is made beside the target, so a name of the longest length must still work.
    const std::string f = dir.Path() + "/" + std::string(NAME_MAX - 4, 'n') + ".txt";
    // The name is NAME_MAX characters long including ".txt", so a temporary name made by adding to
    // it would be refused by the file system.
    ASSERT_TRUE(SaveTextFileUTF8(f, "one", "utf8"));
    ASSERT_TRUE(SaveTextFileUTF8(f, "two", "utf8"));
    EXPECT_EQ("two", ReadAll(f));
    EXPECT_EQ(1, CountDirEntries(dir.Path(), true));

    // The skip ends the test at this point, but the length checks above have already run for every
    // user.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    ASSERT_EQ(0, chown(f.c_str(), 4321, 4322));
    ASSERT_TRUE(SaveTextFileUTF8(f, "three", "utf8"));
    struct stat st {};
    ASSERT_EQ(0, stat(f.c_str(), &st));
    EXPECT_EQ(4321u, st.st_uid) << "the owner of a replaced file is kept";
    EXPECT_EQ(4322u, st.st_gid);
}

TEST(Encodings, FullFileSystemLeavesOldFile) {
    TempDir dir;
    std::string mnt = dir.Path() + "/tiny";
    ASSERT_EQ(0, mkdir(mnt.c_str(), 0700));
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs privileges)";
    std::string f = mnt + "/a.txt";
    // 16 KiB fits into the 64 KiB file system and 1 MiB does not. Results are only stored until
    // the unmount, because a failing ASSERT would leave the function with the file system still
    // mounted inside the temporary folder.
    bool saved = SaveTextFile(f, std::string(16 << 10, 'o'));
    bool failed = !SaveTextFile(f, std::string(1 << 20, 'n'));
    std::string bytes;
    bool read = ReadFileBytes(f, bytes);
    int entries = CountDirEntries(mnt, true);
    // MNT_DETACH takes the mount out of the tree at once even if something still uses it.
    umount2(mnt.c_str(), MNT_DETACH);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(failed);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(16 << 10, 'o'), bytes);
    EXPECT_EQ(1, entries) << "no temporary file left on the full file system";
}

TEST(Encodings, WideFiles) {
    TempDir dir;
    std::string f = dir.Path() + "/w.bin";
    // Five code units: three plain characters and a surrogate pair, ten bytes on disk. U+0D0A and
    // U+010A show that no byte is taken for a line break.
    const std::u16string text = u"A\u010A\u0D0A\U0001F600";
    ASSERT_TRUE(SaveWideFile(f, text));
    EXPECT_EQ(Utf16Le(text), ReadAll(f)) << "little-endian, no mark";
    EXPECT_EQ(text, LoadWideFile(f));
    // Five bytes, that is two whole units and one left over.
    WriteRaw(f, Utf16Le(u"ab") + "c");
    EXPECT_EQ(u"ab", LoadWideFile(f)) << "an odd last byte is ignored";
    EXPECT_EQ(u"", LoadWideFile(dir.Path() + "/missing"));
}

TEST(Encodings, ANamedPipeWithoutWriterLoadsAsEmptyInsteadOfHanging) {
    TempDir dir;
    const std::string fifo = dir.Path() + "/pipe.txt";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Opening a pipe for reading normally blocks until a writer appears. The loads therefore run
    // on another thread, and the test thread can give up after a time limit.
    auto load = std::async(std::launch::async, [&] {
        std::string enc;
        return LoadTextFileUTF8(enc, fifo) + "|" + enc + "|" + std::to_string(LoadWideFile(fifo).size());
    });
    // The future from std::async waits for its thread when destroyed. Failing at once would hang
    // the test, so the blocked thread is released first. The lambda opens the pipe twice, so one
    // writer may not be enough.
    if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Let a blocked open go on (a writer that leaves at once), so that the test ends.
        for (int i = 0; i < 4 && load.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
            // With O_NONBLOCK this open fails instead of waiting when no reader is there, hence
            // the check before close.
            int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) close(w);
            load.wait_for(std::chrono::seconds(1));
        }
        FAIL() << "loading a named pipe without a writer hangs";
    }
    // Empty text, then the encoding an empty file gets, then zero wide units.
    EXPECT_EQ("|utf8|0", load.get());
}

TEST(Encodings, WaitForFileOpen) {
    TempDir dir;
    std::string f = dir.Path() + "/w.txt";
    TFileHandle h;
    EXPECT_FALSE(WaitForFileOpen(f, TFileOpenMode::Create, h, 0)) << "a time-out of 0 makes no attempt";
    EXPECT_FALSE(CheckFileExists(f));
    EXPECT_TRUE(WaitForFileOpen(f, TFileOpenMode::Create, h, 1000));
    EXPECT_TRUE(h.IsOpen());
    EXPECT_EQ(3, write(h.Fd(), "abc", 3));
    h.Close();
    // The same handle object is used again after Close, this time for reading.
    EXPECT_TRUE(WaitForFileOpen(f, TFileOpenMode::Read, h, 1000));
    char buf[4] = {};
    EXPECT_EQ(3, read(h.Fd(), buf, 3));
    // The handle is still open from the read above. After a failed wait it must be closed, not
    // left on the earlier file.
    EXPECT_FALSE(WaitForFileOpen(dir.Path() + "/missing", TFileOpenMode::Read, h, 20));
    EXPECT_FALSE(h.IsOpen());
}

// Error messages are collected through the error box hook. Saves and reads stay silent by default,
// and a final true argument turns reporting on.
TEST(Encodings, FailuresAreReportedWhenAsked) {
    TempDir dir;
    std::vector<std::string> errors;
    SetErrorBoxHook([&](const std::string& m, const std::string&) { errors.push_back(m); });
    const std::string f = dir.Path() + "/a.txt";
    ASSERT_TRUE(SaveTextFile(f, "old"));

    // Root may write anything, so the refusal is injected where the file is opened for writing.
    GetAtomicFileHooks().CanOpenForWrite = [](const std::string&) { return false; };
    EXPECT_FALSE(SaveTextFile(f, "new"));
    EXPECT_TRUE(errors.empty()) << "silent unless asked";
    EXPECT_FALSE(SaveTextFileUTF8(f, "new", "ucs2le", true));
    EXPECT_FALSE(SaveWideFile(f, u"new", true));
    GetAtomicFileHooks() = {};
    // Two messages for three failed saves, since the first save did not ask for reports.
    EXPECT_EQ((std::vector<std::string>{"\"" + f + "\" write access denied", "\"" + f + "\" write access denied"}),
              errors);
    EXPECT_EQ("old", ReadAll(f));
    errors.clear();

    // The file could be written here but the text cannot be converted, which gives a different
    // message from a refused open.
    EXPECT_FALSE(SaveTextFileUTF8(f, "new", "no-such-page", true));
    EXPECT_EQ((std::vector<std::string>{"Cannot save file \"" + f + "\""}), errors);
    errors.clear();

    // "a.txt" is a regular file, so no folder can be made beneath it. The message names the folder
    // that failed and not the file to be saved.
    EXPECT_FALSE(SaveTextFile(dir.Path() + "/a.txt/sub/b.txt", "x", true));
    EXPECT_EQ((std::vector<std::string>{"Cannot create directory \"" + dir.Path() + "/a.txt/sub\""}), errors);
    errors.clear();

    std::string text;
    EXPECT_FALSE(ReadFileToString(dir.Path() + "/missing", text, true));
    EXPECT_TRUE(errors.empty()) << "a missing file is not reported";
    GetAtomicFileHooks().CanRead = [](const std::string&) { return false; };
    EXPECT_FALSE(ReadFileToString(f, text, true));
    GetAtomicFileHooks() = {};
    EXPECT_EQ((std::vector<std::string>{"Cannot read file \"" + f + "\""}), errors);
    // The hook refers to the local vector, so it must be removed before that vector goes out of
    // scope.
    SetErrorBoxHook(nullptr);
}

TEST(Encodings, EveryByteOfSingleBytePagesSurvives) {
    // A legacy file may hold any byte; loading it and saving it unchanged must give the same file.
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    TempDir dir;
    const std::string f = dir.Path() + "/all.bin";
    // Some pages leave byte values unassigned, such as 81 in cp1252. Those must still become valid
    // UTF-8 and map back to the same byte. The loads do not ask for normalising, so the lone LF
    // and CR among the 256 bytes survive as well.
    for (const char* enc : {"", "cp1252", "cp1251", "cp1250", "cp866", "koi8", "cp437", "iso88591"}) {
        WriteRaw(f, "x\xE9" + all);  // starts as invalid UTF-8, so an empty name guesses the legacy page
        std::string e = enc;
        std::string text = LoadTextFileUTF8(e, f);
        EXPECT_TRUE(IsUTF8Text(text)) << enc;
        // For the empty name, e now holds the guessed page, and the save depends on it.
        ASSERT_TRUE(SaveTextFileUTF8(f, text, e)) << enc;
        EXPECT_EQ("x\xE9" + all, ReadAll(f)) << enc;
    }
}

TEST(Encodings, LongTextConvertsWholeIntoRoomSizedFromIt) {
    // Texts past the conversion's block size, with characters of 2 and 3 UTF-8 bytes and double-
    // byte characters falling across every block boundary.
    struct {
        const char* Encoding;
        std::string Unit;  // in the page
        std::string Utf8;  // the same in UTF-8
    } const cases[] = {
        {"cp1252", "ab\xE9\x80 ", "ab\xC3\xA9\xE2\x82\xAC "},
        {"cp932", "x\x82\xA0y", "x\xE3\x81\x82y"},
        {"cp1251", "\xC0\xC1z", "\xD0\x90\xD0\x91z"},
    };
    // Takes cp1252 as an example: its unit is 5 bytes and grows to 8, so 60,000 repeats give
    // 300,000 bytes in and 480,000 out. Four times the input would be 1,200,000 and break the
    // capacity limit of 960,000.
    for (const auto& c : cases) {
        std::string in, expected;
        while (in.size() < 300000) {
            in += c.Unit;
            expected += c.Utf8;
        }
        std::string utf8;
        ASSERT_TRUE(ConvertToUTF8(c.Encoding, in, utf8)) << c.Encoding;
        EXPECT_EQ(utf8, expected) << c.Encoding;
        // Room for what the text needs, not four times the input.
        EXPECT_LT(utf8.capacity(), expected.size() * 2) << c.Encoding;
        std::string back;
        // Converting back must restore the page's bytes exactly, including the double-byte
        // characters.
        ASSERT_TRUE(ConvertFromUTF8(c.Encoding, utf8, back)) << c.Encoding;
        EXPECT_EQ(back, in) << c.Encoding;
    }
    // Mostly ASCII legacy text keeps close to its own size.
    std::string ascii(1 << 20, 'a');
    // One E9 among a mebibyte of ASCII becomes two bytes, so the result is exactly one byte
    // longer.
    ascii[5] = '\xE9';
    std::string out;
    ASSERT_TRUE(ConvertToUTF8("cp1252", ascii, out));
    EXPECT_EQ(out.size(), ascii.size() + 1);
    EXPECT_LT(out.capacity(), ascii.size() * 2);
}

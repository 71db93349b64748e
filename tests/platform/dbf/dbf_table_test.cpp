/*
 * Checks the dBase table reader on files that TDbfWriter builds in memory and the tests write to a
 * temporary folder. Several tests change or cut the bytes before writing them, to reach one header
 * or size check at a time. A table has a single cursor: First, Next, Last, GoTo and the Locate
 * calls move it, and the As and Get calls read the record it stands on. Open can be called again
 * on the same object to switch files.
 */
#include "platform/dbf/dbf_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>

#include "support/dbf_writer.h"
#include "support/test_util.h"

namespace orvik {
namespace {

using test::TDbfWriter;

// Record numbers start at 0 and count the deleted record: Ann 0, Bob 1, Cy 2, the second Ann 3.
// The tests rely on these positions, on the repeated name and on the field widths, which give the
// record length of 24 used for the cut files.
TDbfWriter People() {
    TDbfWriter w({{"ID", 'N', 6}, {"NAME", 'C', 12}, {"AGE", 'I', 4}, {"OK", 'L', 1}});
    w.Add({"1", "Ann", "30", "T"});
    w.Add({"2", "Bob", "-4", "F"}, true);  // deleted
    w.Add({"3", "  Cy", "2147483647", "y"});
    w.Add({"-7", "Ann", "0", ""});
    return w;
}

class DbfTableTest : public ::testing::Test {
protected:
    // Returns the full path for Open. Calls without a name share t.dbf, so tests that need two
    // tables side by side must pass names.
    std::string Write(const std::string& bytes, const std::string& name = "t.dbf") {
        std::string path = Dir.Path() + "/" + name;
        TDbfWriter::WriteBytes(path, bytes);
        return path;
    }
    TempDir Dir;
};

TEST_F(DbfTableTest, ReadsFieldsAndSkipsDeletedRecords) {
    TDbfTable t;
    ASSERT_TRUE(t.Open(Write(People().Bytes()))) << t.LastError();
    // The count includes the deleted record, while the walk below visits only three.
    EXPECT_EQ(t.RecordCount(), 4);
    ASSERT_EQ(t.FieldCount(), 4);
    EXPECT_EQ(t.FieldIndex("name"), 1);
    EXPECT_EQ(t.FieldIndex("Missing"), -1);

    std::vector<std::string> names;
    std::vector<int64_t> ids, ages, oks;
    for (bool ok = t.First(); ok; ok = t.Next()) {
        names.push_back(t.AsString(1));
        ids.push_back(t.AsInteger(0));
        ages.push_back(t.AsInteger(2));
        oks.push_back(t.AsInteger(3));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "  Cy", "Ann"}));  // text keeps leading blanks
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 3, -7}));
    // The largest 32-bit value must survive the integer field, and in the next check "y" counts as
    // true and a blank logical as 0.
    EXPECT_EQ(ages, (std::vector<int64_t>{30, INT_MAX, 0}));
    EXPECT_EQ(oks, (std::vector<int64_t>{1, 1, 0}));
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.AsString(1), "");  // nothing at the end

    ASSERT_TRUE(t.Last());
    EXPECT_EQ(t.RecNo(), 3);
    // GoTo takes the physical record number, so it reaches the deleted record that First and Next
    // pass over.
    ASSERT_TRUE(t.GoTo(1));
    EXPECT_TRUE(t.IsDeleted());
    EXPECT_EQ(t.AsString(0), "2");  // number fields read as trimmed text too
}

TEST_F(DbfTableTest, LocatesByOneOrTwoFields) {
    TDbfTable t;
    ASSERT_TRUE(t.Open(Write(People().Bytes())));
    // The name alone would stop at record 0; the second key must match in the same record, which
    // leaves record 3.
    ASSERT_TRUE(t.Locate(TDbfKey::Str("NAME", "Ann"), TDbfKey::Int("ID", -7)));
    EXPECT_EQ(t.RecNo(), 3);
    // The cursor stands on record 3 and the match is record 2, so a search covers records before
    // the cursor too.
    ASSERT_TRUE(t.Locate(TDbfKey::Str("ID", "3")));  // a number field compares as a number
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_FALSE(t.Locate(TDbfKey::Str("NAME", "Bob")));  // deleted
    EXPECT_FALSE(t.Locate(TDbfKey::Str("NAME", "ann")));
    EXPECT_TRUE(t.Locate(TDbfKey::Str("NAME", "ann"), true));
    // An unknown field is a failed search, not an error, and it moves the cursor from the record
    // just found to the end.
    EXPECT_FALSE(t.Locate(TDbfKey::Str("NOPE", "x")));
    EXPECT_TRUE(t.Eof());
}

TEST_F(DbfTableTest, LongCharacterFieldsKeepTheirLength) {
    // A length of 600 does not fit in one byte (600 = 2 * 256 + 88), so a reader that took only
    // the low byte would return 88 characters. The text is 10 short of the field, and that padding
    // must not come back.
    TDbfWriter w({{"HELP", 'C', 600}});
    std::string text(590, 'h');
    w.Add({text});
    TDbfTable t;
    ASSERT_TRUE(t.Open(Write(w.Bytes())));
    ASSERT_TRUE(t.First());
    EXPECT_EQ(t.AsString(0), text);
}

// Files that claim more than they hold, or are no tables at all.
TEST_F(DbfTableTest, BadFilesAreRefusedOrCutToWhatTheyHold) {
    const std::string good = People().Bytes();
    struct Case {
        const char* Name;
        std::string Bytes;
        bool Opens;
        // The count expected after it is limited to whole records in the file, deleted ones
        // included.
        int32_t Records;
    };
    std::string huge = good;
    huge[4] = huge[5] = huge[6] = huge[7] = char(0xFF);  // 4 billion records claimed
    std::string badHeaderLen = good;
    // Bytes 8 and 9 are the header length, low byte first, so this claims 65535 bytes.
    badHeaderLen[8] = char(0xFF);
    badHeaderLen[9] = char(0xFF);
    std::string zeroRecLen = good;
    zeroRecLen[10] = zeroRecLen[11] = 0;
    std::string noTerminator = good.substr(0, 32 + 32 * 4);  // descriptors, no terminator, no records
    // The header length is set to 160, the exact size of the cut file, so that the length check
    // passes and the missing terminator is what gets the file refused.
    noTerminator[8] = char(32 + 32 * 4);
    noTerminator[9] = 0;
    std::string fieldTooLong = good;
    // Descriptors start at byte 32 and keep the field length at offset 16. A length of 200 cannot
    // fit in a record of 24 bytes.
    fieldTooLong[32 + 16] = char(200);  // the first field would run past the record
    std::string version = good;
    version[0] = char(0x07);
    // The header is 161 bytes with its terminator, and a record is 24 with the deletion mark in
    // front. The truncated case keeps 161 + 48 + 5 = 214 bytes, so two whole records count and the
    // 5 loose bytes do not.
    const size_t headerLen = 32 + 32 * 4 + 1, recLen = 1 + 6 + 12 + 4 + 1;
    Case cases[] = {
        {"empty", "", false, 0},
        {"short", good.substr(0, 20), false, 0},
        {"text", std::string(200, 'x'), false, 0},
        {"unknown version", version, false, 0},
        {"header length beyond the file", badHeaderLen, false, 0},
        {"zero record length", zeroRecLen, false, 0},
        {"descriptors not terminated", noTerminator, false, 0},
        {"field beyond the record", fieldTooLong, false, 0},
        {"huge record count", huge, true, 4},
        {"truncated in the third record", good.substr(0, headerLen + 2 * recLen + 5), true, 2},
        {"header only", good.substr(0, headerLen), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDbfTable t;
        bool opened = t.Open(Write(c.Bytes));
        EXPECT_EQ(opened, c.Opens);
        if (!opened) {
            EXPECT_FALSE(t.LastError().empty());
            EXPECT_FALSE(t.Active());
            continue;
        }
        EXPECT_EQ(t.RecordCount(), c.Records);
        int n = 0;
        for (bool ok = t.First(); ok; ok = t.Next()) ++n;
        // Deleted records are counted but not visited, so the full table gives 3 visits for 4
        // records.
        EXPECT_LE(n, c.Records);
    }
}

// Long field names: dBase 7 keeps them whole, older levels by their first 10 characters.
TEST_F(DbfTableTest, LongFieldNames) {
    for (bool level7 : {false, true}) {
        SCOPED_TRACE(level7 ? "level 7" : "level 3");
        TDbfWriter w({{"ParamsValues", 'C', 10}, {"Id", 'N', 4}});
        if (level7) w.Level7();
        w.Add({"X=", "12"});
        TDbfTable t;
        ASSERT_TRUE(t.Open(Write(w.Bytes()))) << t.LastError();
        EXPECT_EQ(t.FieldIndex("ParamsValues"), 0);
        // At level 3 the name asked for is cut to "ParamsValu", the same as the stored one, so it
        // finds field 0. At level 7 the whole names are compared and differ.
        EXPECT_EQ(t.FieldIndex("ParamsValuesMore"), level7 ? -1 : 0);
        ASSERT_TRUE(t.First());
        EXPECT_EQ(t.AsString(0), "X=");
        EXPECT_EQ(t.AsInteger(1), 12);
    }
}

// A short name that fills all 11 bytes (no terminator) is reachable by the name it reports.
TEST_F(DbfTableTest, AnElevenByteNameIsCutToTen) {
    TDbfWriter w({{"X", 'C', 5}, {"KEY", 'N', 3}});
    w.Add({"abc", "7"});
    w.Add({"zzz", "8"});
    std::string bytes = w.Bytes();
    // The first descriptor's name takes 11 bytes from offset 32. Replacing 11 bytes by 11 shifts
    // nothing after them.
    bytes.replace(32, 11, "FIELDNAMEXY");
    TDbfTable t;
    ASSERT_TRUE(t.Open(Write(bytes))) << t.LastError();
    EXPECT_EQ(t.Field(0).Name, "FIELDNAMEX");
    EXPECT_EQ(t.FieldIndex(t.Field(0).Name), 0);
    EXPECT_EQ(t.FieldIndex("FIELDNAMEXY"), 0);
    std::string value;
    ASSERT_TRUE(t.First());
    EXPECT_TRUE(t.GetString(t.Field(0).Name, value));
    EXPECT_EQ(value, "abc");
    EXPECT_TRUE(t.Locate(TDbfKey::Str("FIELDNAMEX", "zzz")));
    int64_t key = 0;
    // Locate has moved the cursor to the second record, so the value is 8 and no longer 7.
    EXPECT_TRUE(t.GetInteger("KEY", key));
    EXPECT_EQ(key, 8);
}

TEST_F(DbfTableTest, MemosAndIdNameLookups) {
    TDbfWriter w({{"Id", 'N', 6}, {"Name", 'C', 20}, {"Values", 'M', 10}});
    w.DbaseIV(64);
    // One megabyte spreads the memo over many blocks of the memo file.
    const std::string big(1 << 20, 'x');
    w.Add({"7", "color", "?col\nred\nblue"});
    w.Add({"3", "Empty", ""});
    w.Add({"12", "big", big});
    w.Add({"5", "gone", "old"}, true);
    w.Add({"9", "COLOR", "x"});
    const std::string table = Write(w.Bytes(), "v.dbf");
    // The memo file has the table's base name with .dbt and must be there before Open.
    TDbfWriter::WriteBytes(Dir.Path() + "/v.dbt", w.MemoBytes());
    TDbfTable t;
    ASSERT_TRUE(t.Open(table)) << t.LastError();
    ASSERT_TRUE(t.LocateId(7));
    EXPECT_EQ(t.AsString(2), "?col\nred\nblue");
    ASSERT_TRUE(t.LocateId(12));
    EXPECT_EQ(t.AsString(2), big);
    ASSERT_TRUE(t.LocateId(3));
    EXPECT_EQ(t.AsString(2), "");
    EXPECT_FALSE(t.LocateId(5));  // deleted
    EXPECT_TRUE(t.Eof());
    // Case counts by default, so this passes over "color" in record 0 and finds id 9. With true,
    // the first match is id 7.
    ASSERT_TRUE(t.LocateName("COLOR"));
    EXPECT_EQ(t.AsInteger(0), 9);
    ASSERT_TRUE(t.LocateName("Color", true));
    EXPECT_EQ(t.AsInteger(0), 7);
    EXPECT_FALSE(t.LocateName("Color"));
    // The cursor goes on from a located record.
    ASSERT_TRUE(t.LocateId(7));
    ASSERT_TRUE(t.Next());
    EXPECT_EQ(t.AsString(1), "Empty");

    // A truncated memo file: the memo cut off gives what is there, one past the end nothing.
    std::string memo = w.MemoBytes();
    // The first memo starts at byte 64 with an 8-byte block header, so 12 bytes leave 4
    // characters, "?col". The big memo starts beyond the cut.
    TDbfWriter::WriteBytes(Dir.Path() + "/v.dbt", memo.substr(0, 64 + 12));
    ASSERT_TRUE(t.Open(table));
    ASSERT_TRUE(t.LocateId(7));
    EXPECT_EQ(t.AsString(2), "?col");
    ASSERT_TRUE(t.LocateId(12));
    EXPECT_EQ(t.AsString(2), "");
    // No memo file at all, and an empty table.
    std::remove((Dir.Path() + "/v.dbt").c_str());
    // A missing memo file does not stop the table from opening; its memos read as empty.
    ASSERT_TRUE(t.Open(table));
    ASSERT_TRUE(t.LocateId(7));
    EXPECT_EQ(t.AsString(2), "");
    TDbfWriter empty({{"Id", 'N', 6}, {"Values", 'M', 10}});
    empty.DbaseIV();
    ASSERT_TRUE(t.Open(Write(empty.Bytes(), "e.dbf")));
    EXPECT_FALSE(t.First());
    EXPECT_FALSE(t.LocateId(0));
    EXPECT_FALSE(t.LocateName("x"));
}

// Lookups answer from the file that is open now, wherever the cursor stands when they come.
TEST_F(DbfTableTest, LookupsAnswerFromTheOpenFileWhereverTheCursorIs) {
    // The two files share ids and names with other partners: id 2 is beta here and delta in the
    // second. An answer kept from the file opened before would therefore be wrong.
    TDbfWriter first({{"Id", 'N', 6}, {"Name", 'C', 12}});
    first.Add({"1", "alpha"});
    first.Add({"2", "beta"});
    first.Add({"3", "gamma"});
    TDbfWriter second({{"Id", 'N', 6}, {"Name", 'C', 12}});
    second.Add({"2", "delta"});
    second.Add({"8", "alpha"}, true);  // deleted
    second.Add({"9", "Beta"});
    const std::string a = Write(first.Bytes(), "a.dbf"), b = Write(second.Bytes(), "b.dbf");

    struct TCase {
        const char* Name;
        std::string File;
        int Walk;  // records the cursor walks before the lookups
        int64_t Id;
        const char* NameOfId;
        const char* Found;
        int64_t IdOfFound;
        // A name that only the other file has, that differs in case, or whose record is deleted.
        const char* Missing;
    };
    const TCase cases[] = {
        {"first file, fresh cursor", a, 0, 3, "gamma", "beta", 2, "delta"},
        {"first file, cursor mid-way", a, 2, 1, "alpha", "gamma", 3, "Beta"},
        {"second file after the first", b, 0, 2, "delta", "Beta", 9, "alpha"},
        {"second file, cursor at the end", b, 5, 9, "Beta", "delta", 2, "gamma"},
        {"first file again", a, 1, 2, "beta", "alpha", 1, "delta"},
    };
    TDbfTable t;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(t.Open(c.File)) << t.LastError();
        // A walk of 5 runs past the two live records of the second file, so the lookups start from
        // the end.
        for (int i = 0; i < c.Walk; ++i) t.Next();
        ASSERT_TRUE(t.LocateId(c.Id));
        EXPECT_EQ(t.AsString(1), c.NameOfId);
        ASSERT_TRUE(t.LocateName(c.Found));
        EXPECT_EQ(t.AsInteger(0), c.IdOfFound);
        EXPECT_FALSE(t.LocateName(c.Missing));
        EXPECT_TRUE(t.Eof());
        // The walk goes on from a located record.
        ASSERT_TRUE(t.LocateName(c.NameOfId));
        const int32_t at = t.RecNo();
        // Next may fail here, because the located record can be the last one, as gamma is.
        if (t.Next()) {
            EXPECT_GT(t.RecNo(), at);
        }
    }
}

TEST_F(DbfTableTest, MissingFileGivesAnError) {
    TDbfTable t;
    EXPECT_FALSE(t.Open(Dir.Path() + "/none.dbf"));
    EXPECT_NE(t.LastError().find("none.dbf"), std::string::npos);
    EXPECT_FALSE(t.Open(Dir.Path()));  // a folder
    // A plain open for reading on a pipe waits for a writer, so a reader that did not refuse it
    // would hang the test.
    std::string fifo = Dir.Path() + "/pipe.dbf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(t.Open(fifo));  // refused at once, nobody writes to it
}

}  // namespace
}  // namespace orvik

#include "foundation/settings/json_settings.h"

#include "foundation/files/atomic_file.h"
#include "foundation/text/json.h"
#include "foundation/lists/string_lists.h"
#include "support/test_util.h"
#include "foundation/files/atomic_file_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace orvik;

namespace {

std::string ReadAll(const std::string& fileName) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(fileName, bytes)) << fileName;
    return bytes;
}

void WriteAll(const std::string& fileName, const std::string& text) { ASSERT_TRUE(WriteFileAtomic(fileName, text)); }

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

// Makes every write of the atomic writer fail while it lives.
struct FailingWrites {
    FailingWrites() { GetAtomicFileHooks().WriteChunk = [](const std::string&, size_t) { return false; }; }
    ~FailingWrites() { GetAtomicFileHooks().WriteChunk = nullptr; }
};

}  // namespace

TEST(JsonConfig, ThreeSegmentWriteGivesTheExactFileText) {
    TempDir dir;
    const std::string f = dir.Path() + "/settings.json";
    {
        TJSONConfig conf;
        conf.SetFilename(f);
        EXPECT_FALSE(conf.Modified());
        conf.WriteString("one/two/three", "value");
        EXPECT_TRUE(conf.Modified());
        EXPECT_TRUE(conf.Flush());
        EXPECT_FALSE(conf.Modified());
    }
    EXPECT_EQ(R"({ "one" : { "two" : { "three" : "value" } } })", ReadAll(f));

    // Every kind of value, in the file's compact form.
    {
        TJSONConfig conf;
        conf.SetFilename(f);
        conf.WriteInteger("/n", -5);
        conf.WriteBoolean("b", true);
        conf.OpenArray("list", true);
        conf.AddArrayStrings(std::vector<std::string>{"a\"q", "tab\there"});
        conf.WriteString("one/two/three", "changed");
    }  // the destructor flushes
    EXPECT_EQ(R"({ "one" : { "two" : { "three" : "changed" } }, "n" : -5, "b" : true, "list" : ["a\"q", "tab\there"] })",
              ReadAll(f));

    TJSONConfig back;
    back.SetFilename(f);
    EXPECT_EQ("changed", back.ReadString("one/two/three", ""));
    EXPECT_EQ(-5, back.ReadInteger("n", 0));
    ASSERT_TRUE(back.OpenArray("list", false));
    std::vector<std::string> values;
    EXPECT_TRUE(back.ReadArrayStrings(values));
    EXPECT_EQ((std::vector<std::string>{"a\"q", "tab\there"}), values);
}

TEST(JsonConfig, ReadsByKind) {
    TempDir dir;
    const std::string f = dir.Path() + "/r.json";
    WriteAll(f, R"({"k":{"s":"text","n":"42","i":7,"half":2.5,"t":true,"T":"TRUE","zero":"0","one":1,"nul":null,"arr":[1],"obj":{"x":1}}})");
    TJSONConfig conf;
    conf.SetFilename(f);
    struct Case {
        const char* path;
        const char* text;  // ReadString with default "D"
        int64_t integer;   // ReadInteger with default -1
        int boolean;       // ReadBoolean with default false (0/1) and true (2 = follows the default)
    } cases[] = {
        {"k/s", "text", -1, 2},
        {"k/n", "42", 42, 1},
        {"k/i", "7", 7, 1},
        {"k/half", "2.5", 2, 1},
        {"k/t", "True", -1, 1},
        {"k/T", "TRUE", -1, 1},
        {"k/zero", "0", 0, 0},
        {"k/one", "1", 1, 1},
        {"k/nul", "D", -1, 2},
        {"k/arr", "D", -1, 2},
        {"k/obj", "D", -1, 2},   // a key is no value
        {"k", "D", -1, 2},
        {"k/missing", "D", -1, 2},
        {"/k/i", "7", 7, 1},
        {"k/i/", "7", 7, 1},     // one trailing '/' is dropped
        {"k//i", "7", 7, 1},     // empty segments are skipped
        {"K/i", "D", -1, 2},     // exact names
        {" k/i", "D", -1, 2},    // not trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, conf.ReadString(c.path, "D")) << c.path;
        EXPECT_EQ(c.integer, conf.ReadInteger(c.path, -1)) << c.path;
        bool expectFalseDefault = c.boolean == 2 ? false : c.boolean == 1;
        bool expectTrueDefault = c.boolean == 2 ? true : c.boolean == 1;
        EXPECT_EQ(expectFalseDefault, conf.ReadBoolean(c.path, false)) << c.path;
        EXPECT_EQ(expectTrueDefault, conf.ReadBoolean(c.path, true)) << c.path;
    }
}

TEST(JsonConfig, WritesReplaceOtherKindsAndNeverKeys) {
    TJSONConfig conf;
    conf.WriteString("a", "text");
    conf.WriteInteger("a", 5);  // the string is replaced by a number
    EXPECT_EQ(R"({ "a" : 5 })", conf.CompactText());
    conf.WriteString("a", "again");
    conf.WriteBoolean("b", false);
    conf.WriteBoolean("b", true);  // changed in place
    EXPECT_EQ(R"({ "a" : "again", "b" : true })", conf.CompactText());

    // A key of the same name is not a value: the value goes beside it, and both stay reachable.
    conf.WriteString("k/inner", "x");
    conf.WriteString("k", "beside");
    EXPECT_EQ(R"({ "a" : "again", "b" : true, "k" : { "inner" : "x" }, "k" : "beside" })", conf.CompactText());
    EXPECT_EQ("beside", conf.ReadString("k", ""));
    EXPECT_EQ("x", conf.ReadString("k/inner", ""));
    conf.WriteString("k/inner", "y");
    EXPECT_EQ(R"({ "a" : "again", "b" : true, "k" : { "inner" : "y" }, "k" : "beside" })", conf.CompactText());

    // A key on the way replaces a value of that name.
    conf.WriteString("a/sub", "v");
    EXPECT_EQ(R"({ "b" : true, "k" : { "inner" : "y" }, "k" : "beside", "a" : { "sub" : "v" } })", conf.CompactText());

    // The round trip through the parser keeps both members of the same name.
    IPtr<TJsonValue> back;
    std::string error;
    ASSERT_TRUE(JsonParseDocument(conf.CompactText(), back, &error)) << error;
    EXPECT_EQ(conf.CompactText(), back->Format(jfoSingleLineArray | jfoSingleLineObject, 0));
}

TEST(JsonConfig, WriteOrDeleteAndDeletePath) {
    TJSONConfig conf;
    conf.WriteOrDeleteBoolean("x/flag", false, false);  // nothing to delete
    EXPECT_FALSE(conf.Modified());
    conf.WriteOrDeleteBoolean("x/flag", true, false);
    EXPECT_TRUE(conf.Modified());
    EXPECT_TRUE(conf.ReadBoolean("x/flag", false));

    TempDir dir;
    const std::string f = dir.Path() + "/d.json";
    conf.SetFilename(f);  // pending changes are written to the new file, then it is read back
    EXPECT_FALSE(conf.Modified());
    EXPECT_EQ(R"({ "x" : { "flag" : true } })", ReadAll(f));

    conf.WriteOrDeleteBoolean("x/flag", false, false);
    EXPECT_TRUE(conf.Modified());
    EXPECT_EQ(R"({ "x" : {} })", conf.CompactText());

    conf.WriteOrDeleteString("s", "v", "dflt");
    conf.WriteOrDeleteInteger("i", 3, 0);
    conf.Flush();
    conf.WriteOrDeleteInteger("i", 0, 0);
    conf.WriteOrDeleteString("s", "dflt", "dflt");
    EXPECT_TRUE(conf.Modified());
    EXPECT_EQ(R"({ "x" : {} })", conf.CompactText());

    conf.Flush();
    conf.DeletePath("nope/deeper");
    conf.DeletePath("");
    EXPECT_FALSE(conf.Modified());
    conf.DeletePath("x/");  // a whole key, trailing '/' dropped
    EXPECT_TRUE(conf.Modified());
    EXPECT_EQ("{}", conf.CompactText());
}

TEST(JsonConfig, KeysAndTheKeyStack) {
    TJSONConfig conf;
    conf.WriteString("/a/b/v", "deep");
    conf.WriteString("/top", "root value");

    try {
        conf.OpenKey("a/missing", false);
        ADD_FAILURE() << "no exception";
    } catch (const EJSONConfigError& e) {
        EXPECT_STREQ("Could not open key \"a/missing\".", e.what());
    }

    conf.OpenKey("a", false);
    EXPECT_EQ("deep", conf.ReadString("b/v", ""));          // relative to the current key
    EXPECT_EQ("root value", conf.ReadString("/top", ""));   // '/' still starts at the root
    EXPECT_EQ("", conf.ReadString("top", ""));

    // TryOpenKey with Push restores the key and the array on failure.
    ASSERT_TRUE(conf.OpenArray("arr", true));
    EXPECT_FALSE(conf.TryOpenKey("missing", true));
    EXPECT_EQ("deep", conf.ReadString("b/v", ""));
    conf.AddArrayString("still the same array");
    EXPECT_EQ(R"({ "a" : { "b" : { "v" : "deep" }, "arr" : ["still the same array"] }, "top" : "root value" })",
              conf.CompactText());

    // Without Push a failure leaves the root as the current key.
    EXPECT_FALSE(conf.TryOpenKey("missing", false));
    EXPECT_EQ("root value", conf.ReadString("top", ""));

    // With Push a success keeps the new key until PopKey.
    EXPECT_TRUE(conf.TryOpenKey("/a/b", true));
    EXPECT_EQ("deep", conf.ReadString("v", ""));
    conf.PopKey();
    EXPECT_EQ("root value", conf.ReadString("top", ""));

    // Created on the way with AllowCreate; creating a key alone does not set Modified.
    conf.Flush();
    TJSONConfig fresh;
    fresh.OpenKey("x/y/z", true);
    fresh.WriteInteger("n", 1);
    EXPECT_EQ(R"({ "x" : { "y" : { "z" : { "n" : 1 } } } })", fresh.CompactText());
    TJSONConfig other;
    other.OpenKey("p/q", true);
    EXPECT_FALSE(other.Modified());

    // After a failed OpenKey relative paths start at the root; CloseKey resets too.
    EXPECT_THROW(fresh.OpenKey("nope", false), EJSONConfigError);
    EXPECT_EQ(1, fresh.ReadInteger("x/y/z/n", 0));
    fresh.OpenKey("x", false);
    fresh.CloseKey();
    EXPECT_EQ(1, fresh.ReadInteger("x/y/z/n", 0));
    fresh.OpenKey("x", false);
    fresh.OpenKey("", false);  // an empty path opens the root
    EXPECT_EQ(1, fresh.ReadInteger("x/y/z/n", 0));
}

TEST(JsonConfig, NameLists) {
    TJSONConfig conf;
    conf.WriteString("s", "v");
    conf.WriteInteger("i", 2);
    conf.WriteString("k1/x", "1");
    conf.WriteBoolean("b", true);
    conf.OpenKey("k2", true);
    conf.CloseKey();

    std::vector<std::string> names;
    EXPECT_TRUE(conf.ReadValueNames("", names, false));
    EXPECT_EQ((std::vector<std::string>{"s", "i", "b"}), names);
    EXPECT_TRUE(conf.ReadValueNames("/", names, true));
    EXPECT_EQ((std::vector<std::string>{"s=v", "i=2", "b=True"}), names);
    EXPECT_TRUE(conf.ReadValueNames("k1", names, true));
    EXPECT_EQ((std::vector<std::string>{"x=1"}), names);
    EXPECT_FALSE(conf.ReadValueNames("k2", names, false));
    EXPECT_FALSE(conf.ReadValueNames("missing", names, false));
    EXPECT_TRUE(names.empty());

    TStringList list;
    list.Add("old");
    EXPECT_TRUE(conf.ReadSubKeyNames(list));
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ("k1", list.Get(0));
    EXPECT_EQ("k2", list.Get(1));
    EXPECT_TRUE(conf.ReadValueNames("", list, false));
    EXPECT_EQ(3, list.Count());
    conf.OpenKey("k2", false);
    EXPECT_FALSE(conf.ReadSubKeyNames(names));

    // A member with no text (an array) cannot be listed with its value.
    conf.CloseKey();
    conf.OpenArray("arr", true);
    EXPECT_THROW(conf.ReadValueNames("", names, true), EJsonError);
    EXPECT_TRUE(conf.ReadValueNames("", names, false));
    EXPECT_EQ(4u, names.size());
}

TEST(JsonConfig, Arrays) {
    TJSONConfig conf;
    EXPECT_FALSE(conf.OpenArrayItem(0, true));  // no current array
    EXPECT_FALSE(conf.OpenArray("", true));
    EXPECT_FALSE(conf.OpenArray("list", false));
    conf.AddArrayString("ignored without an array");
    EXPECT_FALSE(conf.Modified());

    ASSERT_TRUE(conf.OpenArray("list", true));
    EXPECT_FALSE(conf.Modified());
    EXPECT_FALSE(conf.OpenArrayItem(2, false));
    ASSERT_TRUE(conf.OpenArrayItem(2, true));  // pads with empty objects and opens the third
    conf.WriteString("name", "third");
    EXPECT_EQ(R"({ "list" : [{}, {}, { "name" : "third" }] })", conf.CompactText());
    EXPECT_THROW(conf.OpenArrayItem(-1, true), EJsonError);

    std::vector<std::string> values{"x"};
    EXPECT_FALSE(conf.ReadArrayStrings(values));  // elements without a text
    EXPECT_TRUE(values.empty());

    // A scalar element is replaced only with AllowCreate.
    ASSERT_TRUE(conf.OpenArray("/nums", true));
    conf.AddArrayStrings(std::vector<std::string>{"1", "2"});
    EXPECT_TRUE(conf.ReadArrayStrings(values));
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), values);
    EXPECT_FALSE(conf.OpenArrayItem(1, false));
    ASSERT_TRUE(conf.OpenArray("/nums", false));
    ASSERT_TRUE(conf.OpenArrayItem(1, true));
    EXPECT_EQ(R"({ "list" : [{}, {}, { "name" : "third" }], "nums" : ["1", {}] })", conf.CompactText());

    // A value of another kind is replaced by the array; a key of that name stays beside it.
    conf.CloseKey();
    conf.WriteString("s", "text");
    ASSERT_TRUE(conf.OpenArray("s", true));
    conf.WriteString("key/x", "1");
    ASSERT_TRUE(conf.OpenArray("key", true));
    EXPECT_EQ(R"({ "list" : [{}, {}, { "name" : "third" }], "nums" : ["1", {}], "s" : [], "key" : { "x" : "1" }, "key" : [] })",
              conf.CompactText());

    // A trailing '/' is not dropped here: it names an array with an empty name inside the key.
    ASSERT_TRUE(conf.OpenArray("key/", true));
    EXPECT_EQ(R"({ "list" : [{}, {}, { "name" : "third" }], "nums" : ["1", {}], "s" : [], "key" : { "x" : "1", "" : [] }, "key" : [] })",
              conf.CompactText());

    TStringList list;
    list.Add("p");
    list.Add("q");
    conf.AddArrayStrings(list);
    EXPECT_TRUE(conf.ReadArrayStrings(values));
    EXPECT_EQ((std::vector<std::string>{"p", "q"}), values);
}

TEST(JsonConfig, LoadingAFile) {
    TempDir dir;
    const std::string good = dir.Path() + "/good.json";
    WriteAll(good, "\xEF\xBB\xBF\n  {\"v\": 1}\n");  // a mark and blanks around the object are fine
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // "" for a parser message
    } cases[] = {
        {"array", "[1,2]", "is not a valid JSON configuration file."},
        {"empty file", "", "is not a valid JSON configuration file."},
        {"blank file", " \n", "is not a valid JSON configuration file."},
        {"string", "\"s\"", "is not a valid JSON configuration file."},
        {"malformed", "{\"v\": ", ""},
        {"trailing garbage", "{} {}", ""},
    };
    for (const auto& c : cases) {
        const std::string bad = dir.Path() + "/bad.json";
        WriteAll(bad, c.text);
        TJSONConfig conf;
        conf.SetFilename(good);
        ASSERT_EQ(1, conf.ReadInteger("v", 0));
        std::string msg = MessageOf([&] { conf.SetFilename(bad); });
        if (!c.message.empty())
            EXPECT_EQ("\"" + bad + "\" " + c.message, msg) << c.what;
        else
            EXPECT_EQ(0u, msg.find("\"" + bad + "\": ")) << c.what << ": " << msg;
        // The old document and its name stay; the bad file is never overwritten.
        EXPECT_EQ(good, conf.GetFilename()) << c.what;
        EXPECT_EQ(1, conf.ReadInteger("v", 0)) << c.what;
        conf.WriteInteger("v", 2);
        EXPECT_TRUE(conf.Flush());
        EXPECT_EQ(c.text, ReadAll(bad)) << c.what;
        EXPECT_EQ(R"({ "v" : 2 })", ReadAll(good));
        WriteAll(good, R"({"v": 1})");
    }
}

// A file that is there but cannot be read is an error, and is never written over with what the store
// holds. Tests run as root, who reads anything: the refusal is injected.
TEST(JsonConfig, UnreadableFileRaisesAndIsNeverWrittenOver) {
    TempDir dir;
    const std::string good = dir.Path() + "/good.json";
    const std::string locked = dir.Path() + "/locked.json";
    WriteAll(good, R"({"v":1})");
    WriteAll(locked, R"({"precious":true})");
    struct RefuseRead {
        explicit RefuseRead(std::string name) {
            GetAtomicFileHooks().CanRead = [name](const std::string& f) { return f != name; };
        }
        ~RefuseRead() { GetAtomicFileHooks().CanRead = nullptr; }
    };
    {
        TJSONConfig conf;
        conf.SetFilename(good);
        {
            RefuseRead refuse(locked);
            EXPECT_EQ("Cannot read file \"" + locked + "\"", MessageOf([&] { conf.SetFilename(locked); }));
        }
        EXPECT_EQ(good, conf.GetFilename());
        EXPECT_EQ(1, conf.ReadInteger("v", 0));
        conf.WriteInteger("v", 2);
    }  // the destructor flushes to the old name
    EXPECT_EQ(R"({ "v" : 2 })", ReadAll(good));
    EXPECT_EQ(R"({"precious":true})", ReadAll(locked));
}

TEST(JsonConfig, FileNamesAndStartEmpty) {
    TempDir dir;
    const std::string f = dir.Path() + "/Conf.json";
    WriteAll(f, R"({"v":"on disk"})");

    TJSONConfig conf;
    conf.SetFilename(f);
    conf.WriteString("v", "in memory");
    conf.SetFilename(f);  // the same name again does nothing: no flush, no reload
    EXPECT_TRUE(conf.Modified());
    EXPECT_EQ("in memory", conf.ReadString("v", ""));

    // Names differing in case are two files on this platform.
    const std::string lower = dir.Path() + "/conf.json";
    conf.SetFilename(lower);
    EXPECT_EQ(R"({ "v" : "in memory" })", ReadAll(lower));
    EXPECT_EQ(R"({"v":"on disk"})", ReadAll(f));

    // StartEmpty keeps later files from being read.
    TJSONConfig empty;
    empty.SetStartEmpty(true);
    empty.SetFilename(f);
    EXPECT_EQ("", empty.ReadString("v", ""));
    EXPECT_EQ("{}", empty.CompactText());
    empty.SetStartEmpty(false);  // nothing modified: reloads
    EXPECT_EQ("on disk", empty.ReadString("v", ""));
    empty.SetStartEmpty(true);
    empty.WriteString("v", "pending");
    empty.SetStartEmpty(false);  // pending changes stay in place
    EXPECT_EQ("pending", empty.ReadString("v", ""));
    empty.Flush();
    EXPECT_EQ(R"({ "v" : "pending" })", ReadAll(f));

    // A flush with nothing modified writes nothing, also when the file is missing.
    const std::string missing = dir.Path() + "/sub/missing.json";
    TJSONConfig none;
    none.SetFilename(missing);
    EXPECT_TRUE(none.Flush());
    EXPECT_FALSE(std::filesystem::exists(missing));
    none.WriteInteger("n", 1);
    EXPECT_TRUE(none.Flush());  // the folder is created
    EXPECT_EQ(R"({ "n" : 1 })", ReadAll(missing));

    // A store without a file name keeps its changes in memory.
    TJSONConfig memory;
    memory.WriteInteger("n", 1);
    EXPECT_FALSE(memory.Flush());
    EXPECT_TRUE(memory.Modified());
}

TEST(JsonConfig, FailedFlushKeepsModifiedAndTheFile) {
    TempDir dir;
    const std::string f = dir.Path() + "/keep.json";
    WriteAll(f, R"({"v":"original"})");
    auto conf = std::make_unique<TJSONConfig>();
    conf->SetFilename(f);
    conf->WriteString("v", "changed");
    {
        FailingWrites failing;
        EXPECT_FALSE(conf->Flush());
        EXPECT_TRUE(conf->Modified());
        conf.reset();  // the destructor's flush fails too, without raising
    }
    EXPECT_EQ(R"({"v":"original"})", ReadAll(f));
    EXPECT_EQ(1u, dir.List().size()) << "no temporary file left behind";

    // Once writing works again the changes are still there to be written.
    TJSONConfig again;
    again.SetFilename(f);
    again.WriteString("v", "changed");
    {
        FailingWrites failing;
        EXPECT_FALSE(again.Flush());
    }
    EXPECT_TRUE(again.Flush());
    EXPECT_FALSE(again.Modified());
    EXPECT_EQ(R"({ "v" : "changed" })", ReadAll(f));
}

/*
 * Tests the JSON tree, its parser and its writer from both sides: the reference-counted interfaces
 * (IJsonObject, IJsonArray, IJSONData) and the TJsonValue nodes. Text goes in through the parse
 * functions, is read or changed through views that share the document's nodes, and comes out
 * through the formatter, whose compact form many tests compare. The nlohmann library serves as the
 * yardstick for which texts are valid and what they mean. The last tests count nodes and memory
 * blocks to prove that parsed trees are given back, even across threads.
 */
#include "foundation/text/json.h"
#include "foundation/core/helpers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace orvik;

namespace {

// A text that does not parse is reported here with its content, but the test goes on and the
// returned pointer is then empty.
IPtr<IJsonObject> ParseObj(const std::string& text) {
    IPtr<IJsonObject> obj;
    EXPECT_TRUE(JsonParseObject(text, obj, false)) << text;
    return obj;
}

// One line with fixed spacing, members in stored order; comparing two of these texts compares the
// documents.
std::string Compact(const IPtr<IJsonObject>& obj) { return obj->FormatJSON(jfoSingleLineArray | jfoSingleLineObject, 0); }

// Our tree in the library's form; a member name given twice keeps its last value, as there.
nlohmann::json LibraryForm(const TJsonValue* v) {
    switch (v->Kind()) {
        case jkObject: {
            nlohmann::json o = nlohmann::json::object();
            // Assigning by name lets a later duplicate overwrite the earlier one, whereas our own
            // tree keeps both.
            for (int i = 0; i < v->Count(); ++i) o[v->Name(i)] = LibraryForm(v->Item(i));
            return o;
        }
        case jkArray: {
            nlohmann::json a = nlohmann::json::array();
            for (int i = 0; i < v->Count(); ++i) a.push_back(LibraryForm(v->Item(i)));
            return a;
        }
        case jkString: return v->StringValue();
        // Integer and float must stay apart, because the library writes 1 and 1.0 differently and
        // the texts are compared later.
        case jkNumber: return v->IsFloat() ? nlohmann::json(v->FloatValue()) : nlohmann::json(v->IntegerValue());
        case jkBoolean: return v->BooleanValue();
        default: return nullptr;
    }
}

// Integers past the signed range are floats in our tree.
void AsOurNumbers(nlohmann::json& j) {
    // The library keeps integers above INT64_MAX as unsigned numbers, which our tree has no kind
    // for. Smaller unsigned values stay as they are, because they print the same.
    if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX)) j = double(j.get<uint64_t>());
    else if (j.is_structured())
        for (auto& x : j) AsOurNumbers(x);
}

}  // namespace

// ------------------------------------------------------------------------------------------
// Parsing

TEST(JsonParse, RootKindsAndTextThatIsNoJson) {
    IPtr<IJsonObject> obj;
    IPtr<IJsonArray> arr;
    IPtr<IJSONData> data;

    EXPECT_FALSE(JsonParseObject("[1,2]", obj, false));
    EXPECT_FALSE(obj);
    EXPECT_TRUE(JsonParseArray("[1,2]", arr, false));
    ASSERT_TRUE(arr);
    EXPECT_EQ(2, arr->Count());
    // A failed parse also clears the out pointer, which still held the array from the call before.
    EXPECT_FALSE(JsonParseArray("{}", arr, false));
    EXPECT_FALSE(arr);

    // Empty text: a string for JsonParseData, no object.
    ASSERT_TRUE(JsonParseData("", data, false));
    EXPECT_TRUE(data->IsString());
    EXPECT_EQ("", data->GetString());
    EXPECT_FALSE(JsonParseObject("", obj, false));

    // Text that does not start with a bracket is a string holding the whole text, blanks included.
    for (std::string text : {"hello {\"a\":1}", " {}", "123", "true", "\"quoted\""}) {
        ASSERT_TRUE(JsonParseData(text, data, false)) << text;
        EXPECT_EQ(jkString, data->GetKind()) << text;
        EXPECT_EQ(text, data->GetString()) << text;
        // Such text counts as a string value, so IsJsonText accepts it; true here does not mean
        // that there is an object or an array.
        EXPECT_TRUE(IsJsonText(text, false));
    }
    // The leading blank makes this text a string, so no object comes back. JsonParseDocument is
    // different and skips leading blanks.
    EXPECT_FALSE(JsonParseObject(" {}", obj, false));
}

TEST(JsonParse, NumbersKeepIntegerAndFloatApart) {
    // The spelling decides the kind: 1.0 and 1e2 are floats although their values are whole.
    // 18446744073709551615 is past the signed 64-bit range and becomes a float as well.
    auto obj = ParseObj(R"({"i":1,"f":1.0,"e":1e2,"neg":-7,"big":9223372036854775807,"huge":18446744073709551615})");
    struct Case {
        const char* name;
        bool isInteger;
        double value;
    } cases[] = {
        {"i", true, 1}, {"f", false, 1}, {"e", false, 100}, {"neg", true, -7},
        {"big", true, 9223372036854775807.0}, {"huge", false, 18446744073709551615.0},
    };
    for (const auto& c : cases) {
        auto d = obj->GetMember(c.name);
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(jkNumber, d->GetKind()) << c.name;
        EXPECT_EQ(c.isInteger, d->IsInteger()) << c.name;
        EXPECT_EQ(!c.isInteger, d->IsFloat()) << c.name;
        EXPECT_DOUBLE_EQ(c.value, obj->GetFloat(c.name)) << c.name;
    }
    // Checked as an integer too, because a double cannot hold 9223372036854775807 exactly and the
    // float comparison above would miss a value off by one.
    EXPECT_EQ(INT64_MAX, obj->GetInteger("big"));

    // A float written out reads back as a float.
    auto again = ParseObj(Compact(obj));
    // This works only if the writer puts out "1.0" and not "1"; the digits after the dot are the
    // one thing that marks a whole float.
    EXPECT_TRUE(again->GetMember("f")->IsFloat());
    EXPECT_TRUE(again->GetMember("i")->IsInteger());
    EXPECT_EQ(Compact(obj), Compact(again));
}

TEST(JsonParse, EscapesDecodeToUtf8) {
    auto obj = ParseObj(R"({"s":"\u00e9\ud83d\ude00\n\/\"","k\u0041":true})");
    EXPECT_EQ("\xC3\xA9\xF0\x9F\x98\x80\n/\"", obj->ReadString("s", "?"));
    EXPECT_TRUE(obj->GetMemberBoolean("kA"));
}

// Well-formed documents read alike whatever their layout, their escapes and their numbers.
TEST(JsonParse, WellFormedDocumentsInEveryForm) {
    struct Case {
        std::string text;
        const char* compact;
    } cases[] = {
        {"{ \"a\" :\n[ 1 , 2 ] , \"b\" :\t{ } , \"c\" : [ ]\r\n}\n ", R"({ "a" : [1, 2], "b" : {}, "c" : [] })"},
        {R"({"t":true,"f":false,"n":null})", R"({ "t" : true, "f" : false, "n" : null })"},
        {R"({"z":-0,"m":-9223372036854775808,"x":0.5e-3,"y":2E+2})",
         R"({ "z" : 0, "m" : -9223372036854775808, "x" : 5e-04, "y" : 200.0 })"},
        {R"({"esc":"\"\\\/\b\f\n\r\t","u":"\u0041\u00e9\u20ac\ud83d\ude00"})",
         "{ \"esc\" : \"\\\"\\\\\\/\\b\\f\\n\\r\\t\", \"u\" : \"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\" }"},
        {"{\"raw\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}", "{ \"raw\" : \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\" }"},
        {R"({"deep":[[[{"a":[{}]}]]]})", R"({ "deep" : [[[{ "a" : [{}] }]]] })"},
    };
    for (const auto& c : cases) {
        IPtr<IJsonObject> obj;
        ASSERT_TRUE(JsonParseObject(c.text, obj, false)) << c.text;
        EXPECT_EQ(c.compact, Compact(obj)) << c.text;
    }
    IPtr<IJsonArray> arr;
    ASSERT_TRUE(JsonParseArray("[\"a\\u0000b\"]", arr, false));
    // The length 3 is given because a string built from the bare literal would end at the NUL.
    EXPECT_EQ(std::string("a\0b", 3), arr->GetString(0));
    // A document may start with blanks or a byte-order mark.
    for (std::string text : {" \t\r\n{\"a\":1}", "\xEF\xBB\xBF{\"a\":1}"}) {
        IPtr<TJsonValue> value;
        ASSERT_TRUE(JsonParseDocument(text, value, nullptr)) << text;
        EXPECT_EQ(1, value->Find("a")->IntegerValue());
    }
}

// Documents broken in every small way: what the library accepts we read, to the same values, and
// what it refuses we refuse.
TEST(JsonParse, MutatedDocumentsReadAsTheLibraryReadsThem) {
    // The seeds cover nesting, escapes with a surrogate pair, raw UTF-8 and integers just past
    // both ends of the signed range.
    const std::vector<std::string> seeds = {
        R"({"a":[1,2,{"b":"x\u00e9\n"}],"c":-0.5e3,"d":true,"e":null,"f":"\ud83d\ude00"})",
        "[1,-1,0,1e5,18446744073709551615,9223372036854775808,-9223372036854775809,1.5E-7,\"\xC3\xA9\xE2\x82\xAC\"]",
        R"({"type":1,"start":0,"end":10,"body":[{"type":2,"name":"x","jsDoc":[{"start":1,"end":3}]}]})"};
    // Mostly characters that mean something in JSON, plus control bytes and pieces of UTF-8, so
    // that one small edit often leaves the text close to valid.
    const std::string alphabet = "{}[],:\"\\ -+.eE0123456789abcdefntrulsu\x01\x7f\xC3\xA9\xED\xA0\xF4\x90\xEF\xBB\xBF";
    // The fixed seed makes the run the same each time, so a failing text can be reproduced.
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string t = seeds[rng() % seeds.size()];
        for (int k = 0, edits = 1 + int(rng() % 4); k < edits; ++k) {
            // The position may be one past the end, which suits an insertion; erasing and
            // overwriting check for it and then skip. The "+ 1" also keeps the modulo away from
            // zero.
            const size_t pos = rng() % (t.size() + 1);
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0: if (pos < t.size()) t.erase(pos, 1); break;
                case 1: t.insert(pos, 1, c); break;
                default: if (pos < t.size()) t[pos] = c;
            }
        }
        IPtr<TJsonValue> value;
        const bool ours = JsonParseDocument(t, value, nullptr);
        // The verdicts are compared before the values, so the library's parse below, which throws
        // on bad text, is reached just for text that both sides accept.
        ASSERT_EQ(ours, nlohmann::json::accept(t)) << t;
        if (!ours) continue;
        ++accepted;
        nlohmann::json expected = nlohmann::json::parse(t);
        AsOurNumbers(expected);
        // Comparing the dumps is stricter than comparing values, since the library treats 1 and
        // 1.0 as equal but prints them differently. Its objects are sorted by name, so member
        // order plays no part here.
        ASSERT_EQ(LibraryForm(value.get()).dump(), expected.dump()) << t;
    }
    // Shows that enough edited texts stayed valid for the comparison of values to mean something.
    EXPECT_GT(accepted, 1000);
}

TEST(JsonParse, DuplicateNamesKeepBothAndFindTheNewer) {
    auto obj = ParseObj(R"({"a":1,"b":2,"a":3})");
    // All three members are stored, and a lookup by name gives the later "a", 3. Code that walks
    // by index therefore meets a value that a lookup never returns.
    EXPECT_EQ(3, obj->Count());
    EXPECT_EQ(3, obj->GetInteger("a"));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a"}), obj->GetNames());
}

// Malformed text of every kind gives a clear failure, never a crash or a stack overflow.
TEST(JsonParse, MalformedTextFailsCleanly) {
    struct Case {
        const char* what;
        // Texts with a NUL inside are built with an explicit length, as a plain literal would be
        // cut at the NUL and could look valid: "[1]" is a good document.
        std::string text;
    };
    std::vector<Case> cases = {
        {"NUL then more text", std::string("[1]\0xyz", 7)},
        {"NUL at the end", std::string("{\"a\":1}\0", 8)},
        {"NUL in a string", std::string("[\"a\0b\"]", 7)},
        {"truncated object", R"({"a": [1, 2)"},
        {"truncated string", R"({"a": "abc)"},
        {"bad escape", R"({"a": "\q"})"},
        {"bad unicode escape", R"({"a": "\u12G4"})"},
        {"lone surrogate", R"({"a": "\ud800"})"},
        {"trailing garbage", R"({"a": 1} x)"},
        {"second value", R"([1] [2])"},
        {"missing colon", R"({"a" 1})"},
        {"trailing comma", R"({"a": 1,})"},
        {"single quotes", R"({'a': 1})"},
        {"bare word", R"([tru])"},
        {"raw control character in string", std::string("[\"a\x01b\"]")},
        {"invalid utf-8", std::string("[\"\xC3\x28\"]")},
        {"overlong utf-8", std::string("[\"\xC0\xAF\"]")},
        {"utf-8 surrogate", std::string("[\"\xED\xA0\x80\"]")},
        {"utf-8 past U+10FFFF", std::string("[\"\xF4\x90\x80\x80\"]")},
        {"truncated utf-8", std::string("[\"\xE2\x82\"]")},
        {"lone low surrogate", R"(["\udc00"])"},
        {"high surrogate before a plain escape", R"(["\ud800\n"])"},
        {"leading zero", "[01]"},
        {"bare minus", "[-]"},
        {"dot without digits", "[1.]"},
        {"exponent without digits", "[1e+]"},
        {"number overflow", "[1e999]"},
        {"comment", "[1 /* c */]"},
        {"100000 open brackets", std::string(100000, '[')},
        {"100000 nested brackets, closed", std::string(100000, '[') + std::string(100000, ']')},
        {"100000 nested objects", [] {
             // This text and the closed brackets above are well formed; the depth limit alone must
             // turn them down.
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "{\"a\":";
             s += "1";
             s += std::string(100000, '}');
             return s;
         }()},
    };
    for (const auto& c : cases) {
        IPtr<TJsonValue> value;
        std::string error;
        EXPECT_FALSE(JsonParseDocument(c.text, value, &error)) << c.what;
        EXPECT_FALSE(value) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // Messages must be the parser's own and not carry the prefix of the library's exceptions.
        EXPECT_EQ(std::string::npos, error.find("[json.exception")) << c.what << ": " << error;
        IPtr<IJSONData> data;
        // Each text in the table starts with a bracket or brace, so JsonParseData has to parse it
        // and may not fall back to treating it as a string.
        EXPECT_FALSE(JsonParseData(c.text, data, false)) << c.what;
        EXPECT_FALSE(data) << c.what;
        EXPECT_FALSE(IsJsonText(c.text, false)) << c.what;
    }
    std::string error;
    IPtr<TJsonValue> value;
    EXPECT_FALSE(JsonParseDocument(std::string(100000, '['), value, &error));
    // The message has to name the nesting as the cause, not the closing brackets that are absent
    // as well.
    EXPECT_NE(std::string::npos, error.find("nesting")) << error;
}

// Only a caller that asks sees the parse error, as "json_Parse", a line feed and the parser's message.
TEST(JsonParse, ReportErrorShowsTheErrorBox) {
    std::vector<std::string> shown;
    SetErrorBoxHook([&](const std::string& message, const std::string&) { shown.push_back(message); });
    IPtr<IJSONData> data;
    IPtr<IJsonObject> obj;
    EXPECT_FALSE(JsonParseData("{\"a\":", data, false));
    EXPECT_FALSE(JsonParseObject("[1", obj, false));
    // The two failures above passed false, so no box may have appeared yet.
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(JsonParseData("{\"a\":", data, true));
    EXPECT_FALSE(JsonParseObject("[1", obj, true));
    EXPECT_FALSE(IsJsonText("[1,]", true));
    EXPECT_TRUE(JsonParseObject("{}", obj, true));
    EXPECT_FALSE(JsonParseObject("[]", obj, true));  // a good text of another kind is no parse error
    // The hook refers to the local vector shown, so it goes before the test can end.
    SetErrorBoxHook(nullptr);
    // One box for each of the three broken texts parsed with true. The good "{}" and the "[]" of
    // the wrong kind add none.
    ASSERT_EQ(3u, shown.size());
    for (const auto& m : shown) {
        EXPECT_EQ(0u, m.find("json_Parse\n")) << m;
        // The prefix with its line feed takes 11 characters, so more than 12 means that a real
        // message follows.
        EXPECT_GT(m.size(), 12u) << m;
    }
}

// Documents at the depth limit parse, and a much deeper tree built in code can still be written,
// copied and freed: nothing recurses.
TEST(JsonParse, DeepDocumentsNeedNoRecursion) {
    // Exactly the limit must still pass; one pair of brackets wraps the next, so the depth equals
    // the count.
    std::string text = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    IPtr<TJsonValue> value;
    std::string error;
    ASSERT_TRUE(JsonParseDocument(text, value, &error)) << error;
    EXPECT_EQ(text, value->Format(jfoSingleLineArray, 0));

    auto root = NewJsonObject();
    IPtr<IJsonObject> cur = root;
    // AddObject returns a view of the new child, so cur moves one level down on each pass and the
    // tree ends up 200000 levels deep.
    for (int i = 0; i < 200000; ++i) cur = cur->AddObject("a");
    cur->SetMemberInteger("leaf", 1);
    // Lets go of the innermost object, so that releasing root later frees the entire chain in one
    // go.
    cur = nullptr;
    std::string formatted = root->FormatJSON(jfoSingleLineObject, 0);
    // Each level adds 8 characters of opening, { "a" : with its blanks, and 2 of closing; the
    // innermost { "leaf" : 1 } has 14. Together that is 2000014.
    EXPECT_EQ(200000u * (8 + 2) + 14, formatted.size());
    auto copy = root->Clone();
    EXPECT_EQ(formatted, copy->FormatJSON(jfoSingleLineObject, 0));
    root = nullptr;
    copy = nullptr;  // freeing must not overflow the stack either
}

// ------------------------------------------------------------------------------------------
// Paths and getters

TEST(JsonObject, PathTable) {
    auto obj = ParseObj(R"({
        "a": {"b": {"flag": true, "half": 2.5, "half2": 3.5, "neg": -2.5, "i": 7, "s": "x", "z": null, "o": {}}},
        "": {"e": 1, "": {"deep": "empty names"}},
        "top": "t",
        " spaced ": 5
    })");
    struct Case {
        // A path is cut at each "/" and its parts are trimmed, with empty parts kept: "//deep"
        // looks up the empty name, the empty name again inside it, and then deep.
        const char* path;
        const char* text;  // GetString
        // Strings, booleans, null and containers read as 0 here, so a 0 alone does not prove that
        // a number was stored.
        int64_t integer;   // GetInteger
        int kind;          // kind of GetData, 0 when missing
    } cases[] = {
        {"a/b/s", "x", 0, jkString},
        {" a / b / s ", "x", 0, jkString},          // parts are trimmed
        {"a/\tb\n/s", "x", 0, jkString},            // control characters too
        {"a/b/flag", "True", 0, jkBoolean},          // a boolean read as text
        {"a/b/i", "7", 7, jkNumber},
        {"a/b/half", "2.5", 2, jkNumber},            // half to even
        {"a/b/half2", "3.5", 4, jkNumber},
        {"a/b/neg", "-2.5", -2, jkNumber},
        {"a/b/z", "", 0, jkNull},
        {"a/b/o", "", 0, jkObject},
        {"a/b", "", 0, jkObject},
        {"/e", "1", 1, jkNumber},                    // a leading '/' names the empty member
        {"//deep", "empty names", 0, jkString},
        {"", "", 0, jkObject},                       // the empty member itself
        {"top", "t", 0, jkString},
        {"spaced", "", 0, jkNone},                   // names are not trimmed, only path parts
        {"a/x/s", "", 0, jkNone},                    // missing parent
        {"top/s", "", 0, jkNone},                    // parent is no object
        {"a/b/s/x", "", 0, jkNone},
        {"A/b/s", "", 0, jkNone},                    // case-sensitive
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, obj->GetString(c.path)) << c.path;
        EXPECT_EQ(c.integer, obj->GetInteger(c.path)) << c.path;
        auto d = obj->GetData(c.path);
        // GetData returns an empty pointer for a path that leads nowhere, which the test maps to
        // jkNone.
        EXPECT_EQ(c.kind, d ? d->GetKind() : jkNone) << c.path;
        std::string s;
        // TryGetPathString tells apart what GetString blurs: null, objects, arrays and missing
        // members all read as "" there but make this return false.
        EXPECT_EQ(c.kind == jkString || c.kind == jkNumber || c.kind == jkBoolean, obj->TryGetPathString(c.path, s))
            << c.path;
    }
    // A direct member call takes the name as it stands, so it reaches the member with blanks that
    // no path can name.
    EXPECT_EQ(5, obj->GetMemberInteger(" spaced "));

    // Direct string reads need kind string: a boolean gives the default.
    auto b = obj->GetObject("a/b");
    ASSERT_TRUE(b);
    EXPECT_EQ("dflt", b->ReadString("flag", "dflt"));
    // The path and text forms turn the boolean into "True", in contrast to the direct read above.
    EXPECT_EQ("True", b->ReadPathString("flag", "dflt"));
    EXPECT_EQ("True", b->GetMemberText("flag"));
    std::string s;
    EXPECT_FALSE(b->TryGetMemberString("flag", s));
    EXPECT_TRUE(b->GetBoolean("flag"));
    EXPECT_FALSE(b->GetBoolean("i"));
    // The default applies to the string but not to 2.5: a float is converted, giving 2.
    EXPECT_EQ(9, b->ReadInteger("s", 9));
    EXPECT_EQ(2, b->ReadInteger("half", 9));
    int kind = -1;
    EXPECT_EQ("7", b->GetMemberTextKind("i", kind));
    EXPECT_EQ(jkNumber, kind);
    // A miss also sets the kind, so the jkNumber left by the previous call does not survive.
    EXPECT_EQ("", b->GetMemberTextKind("missing", kind));
    EXPECT_EQ(jkNone, kind);
}

TEST(JsonObject, PathSettersReplaceAndNeverCreateParents) {
    auto obj = ParseObj(R"({"a":{"b":{"v":"old"}},"x":1})");
    const std::string before = Compact(obj);

    // A setter whose parent is missing or no object does nothing and reports nothing; a caller who
    // needs to know must read the value back.
    obj->SetString("missing/v", "new");
    obj->SetInteger("x/v", 1);  // the parent is no object
    obj->SetBoolean("a/missing/v", true);
    EXPECT_EQ(before, Compact(obj));

    obj->SetInteger(" a / b / v ", 42);  // replaces a string by a number in place
    // Through a path, a null object is stored as an empty object; the direct SetMemberObject in
    // the next test stores null instead. SetData turns null into a JSON null.
    obj->SetObject("a/b/o", nullptr);
    obj->SetArray("a/b/arr", nullptr);
    obj->SetData("a/b/n", nullptr);
    obj->SetFloat("a/b/f", 0.5);
    obj->SetString("/e", "no empty member");  // a leading '/' looks for the empty name, which is missing
    EXPECT_EQ(R"({ "a" : { "b" : { "v" : 42, "o" : {}, "arr" : [], "n" : null, "f" : 0.5 } }, "x" : 1 })",
              Compact(obj));

    // Replacing a whole object by a scalar.
    obj->SetString("a", "flat");
    EXPECT_EQ("flat", obj->GetString("a"));
    // After the replacement, "a" is a string, so asking for it as an object gives an empty
    // pointer.
    EXPECT_FALSE(obj->GetObject("a"));
}

TEST(JsonObject, DirectMembers) {
    auto obj = NewJsonObject();
    obj->SetMemberString("s", "v");
    obj->SetMemberInteger("i", 5);
    obj->SetMemberFloat("f", 1.25);
    obj->SetMemberBoolean("b", true);
    obj->SetMemberNull("n", true);
    obj->SetMemberObject("o", nullptr);  // nil gives null
    obj->SetMemberArray("a", nullptr);   // nil gives an empty array
    obj->SetMemberInteger("s", 6);       // replaced in place, order kept
    EXPECT_EQ(R"({ "s" : 6, "i" : 5, "f" : 1.25, "b" : true, "n" : null, "o" : null, "a" : [] })", Compact(obj));
    EXPECT_TRUE(obj->IsMemberNull("o"));
    EXPECT_FALSE(obj->IsMemberNull("i"));
    EXPECT_EQ(jkArray, obj->GetMemberKind("a"));
    EXPECT_EQ(jkNone, obj->GetMemberKind("zz"));
    // Null can be set but not unset through this call. This line makes sure that it throws; the
    // try block after it looks only at the message and would not notice a missing exception.
    EXPECT_THROW(obj->SetMemberNull("n", false), EJsonError);
    try {
        obj->SetMemberNull("n", false);
    } catch (const EJsonError& e) {
        EXPECT_STREQ("IsNull cannot be set to False", e.what());
    }

    // "i" is still at index 1 because writing "s" a second time replaced the value in its slot and
    // did not move the member to the end.
    EXPECT_EQ("i", obj->GetName(1));
    EXPECT_EQ(5, obj->GetItem(1)->GetInteger());
    // Seven members make 0 to 6 valid, so 7 is the first index past the end. ADD_FAILURE catches
    // the case in which nothing is thrown.
    for (int bad : {-1, 7, 100}) {
        try {
            obj->GetItem(bad);
            ADD_FAILURE() << bad;
        } catch (const EJsonError& e) {
            EXPECT_EQ("List index (" + std::to_string(bad) + ") out of bounds", e.what());
        }
    }
    // Replacing by index changes the value and keeps the name, so the null is found under "s".
    obj->SetItem(0, NewJsonNull());
    EXPECT_TRUE(obj->IsMemberNull("s"));

    EXPECT_TRUE(obj->Delete("i"));
    // Delete returns true for a name that is not there, so its result does not tell whether
    // anything was removed; Exists and Count do.
    EXPECT_TRUE(obj->Delete("not there"));
    EXPECT_FALSE(obj->Exists("i"));
    EXPECT_EQ(6, obj->Count());

    // The *Text methods: the right root kind, or an empty text, is stored; anything else changes nothing.
    EXPECT_TRUE(obj->AddObjectText("ot", R"({"k":1})"));
    EXPECT_EQ(1, obj->GetInteger("ot/k"));
    // The new text is parsed before the old member is touched: an array or broken text gives an
    // empty pointer and "ot" keeps its object.
    EXPECT_FALSE(obj->AddObjectText("ot", "[1]"));
    EXPECT_FALSE(obj->AddObjectText("ot", "{broken"));
    EXPECT_EQ(1, obj->GetInteger("ot/k"));
    // Empty text makes an empty object here, although JsonParseObject refuses it.
    auto empty = obj->AddObjectText("eo", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(0, empty->Count());
    EXPECT_TRUE(obj->AddArrayText("at", "[1,2]"));
    EXPECT_FALSE(obj->AddArrayText("at", "{}"));
    EXPECT_EQ(2, obj->GetArray("at")->Count());

    obj->Clear();
    EXPECT_EQ(0, obj->Count());
    EXPECT_EQ("{}", obj->FormatJSON());
}

TEST(JsonObject, StoredValuesAreDeepCopies) {
    auto src = ParseObj(R"({"k":[1,{"x":1}]})");
    auto dst = NewJsonObject();
    dst->SetObject("copy", src);
    dst->SetMemberArray("arr", src->GetArray("k"));
    // Changes the source through a view after it was stored; neither copy in dst may show the 99
    // or the added member.
    src->GetArray("k")->GetObject(1)->SetMemberInteger("x", 99);
    src->SetMemberString("added", "later");
    EXPECT_EQ(R"({ "copy" : { "k" : [1, { "x" : 1 }] }, "arr" : [1, { "x" : 1 }] })", Compact(dst));

    // Storing an object into itself copies the old state; no cycle appears.
    dst->SetObject("self", dst);
    EXPECT_TRUE(dst->GetObject("self/copy"));
    // The stored copy shows dst as it was before "self" existed, so the copy has no "self" of its
    // own.
    EXPECT_FALSE(dst->GetObject("self/self"));

    auto clone = dst->Clone();
    // Overwrites the array in the clone with a number; the original must still hold its array.
    clone->SetMemberInteger("arr", 0);
    EXPECT_TRUE(dst->GetArray("arr"));
}

TEST(JsonObject, ViewsStayValid) {
    auto obj = ParseObj(R"({"a":{"b":{"c":1}},"arr":[{"x":1}]})");
    // Views at different depths: b lies inside a, and elem is an element of an array, so the
    // removals below hit them from different distances.
    auto a = obj->GetObject("a");
    auto b = obj->GetObject("a/b");
    auto elem = obj->GetArray("arr")->GetObject(0);

    // A view writes into the document.
    b->SetMemberInteger("c", 2);
    EXPECT_EQ(2, obj->GetInteger("a/b/c"));

    // Removing, replacing or clearing the member leaves the view readable and writable.
    obj->Delete("a");
    EXPECT_EQ(2, b->GetMemberInteger("c"));
    EXPECT_EQ(2, a->GetInteger("b/c"));
    b->SetMemberString("d", "still usable");
    // After the removal, a and b still belong to the same detached subtree: what is written
    // through b can be read through a.
    EXPECT_EQ("still usable", a->GetString("b/d"));
    obj->SetMemberString("arr", "replaced");
    EXPECT_EQ(1, elem->GetMemberInteger("x"));
    obj->Clear();
    // elem has now outlived both the replacement of its array and the clearing of the root.
    EXPECT_EQ(1, elem->GetMemberInteger("x"));

    // A view keeps what it shows alive after the owner is gone.
    IPtr<IJSONData> data;
    // The document is parsed inside the call and nobody else holds it, so the data returned has to
    // keep the array alive by itself.
    ASSERT_TRUE(JsonTextGetData(R"({"p":{"q":[1,2,3]}})", "p/q", data));
    ASSERT_TRUE(data->IsArray());
    EXPECT_EQ(3, data->AsArray()->GetInteger(2));
    std::string s;
    EXPECT_TRUE(JsonTextGetString(R"({"p":{"q":true}})", "p/q", s));
    EXPECT_EQ("True", s);
    // A path starts at an object's members, so an array at the root gives false.
    EXPECT_FALSE(JsonTextGetString("[1]", "p", s));

    auto owner = ParseObj(R"({"o":{"v":"kept"}})");
    auto view = owner->GetObject("o");
    owner = nullptr;
    EXPECT_EQ("kept", view->GetString("v"));
}

// ------------------------------------------------------------------------------------------
// Arrays

TEST(JsonArray, PutFillsWithNullsAndReturnsAView) {
    auto arr = NewJsonArray();
    // Putting at index 3 of an empty array creates 0 to 2 as nulls and then stores the string,
    // which makes the count 4.
    auto put = arr->PutString("s", 3);
    EXPECT_EQ(4, arr->Count());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(arr->IsNull(i)) << i;
    EXPECT_EQ("s", arr->GetString(3));
    ASSERT_TRUE(put);
    EXPECT_EQ("s", put->GetString());

    // A null object becomes a new empty one, and the view returned is the stored element itself:
    // the member set next shows up in the array.
    auto o = arr->PutObject(nullptr, 1);  // writes over a null
    o->SetMemberInteger("k", 1);
    EXPECT_EQ(1, arr->GetObject(1)->GetMemberInteger("k"));
    EXPECT_EQ(4, arr->Count());
    // Without an index the value goes to the end, so the 7 lands at index 4, where the getters
    // below look for it.
    arr->PutInteger(7);  // appends
    arr->PutFloat(0.5);
    arr->PutBoolean(true);
    arr->PutArray(nullptr);
    EXPECT_TRUE(arr->PutArrayText("[1]"));
    // Text of the wrong kind appends nothing, not even a null, so the array printed below ends
    // with [1].
    EXPECT_FALSE(arr->PutArrayText("{}"));
    EXPECT_FALSE(arr->PutObjectText("nope"));
    EXPECT_EQ(R"([null, { "k" : 1 }, null, "s", 7, 0.5, true, [], [1]])",
              arr->FormatJSON(jfoSingleLineArray | jfoSingleLineObject, 0));

    // Getters check range and kind.
    EXPECT_EQ(7, arr->GetInteger(4));
    // Index 3 holds a string and 99 is out of range, yet both read as 0; the two cases cannot be
    // told apart from the result.
    EXPECT_EQ(0, arr->GetInteger(3));
    EXPECT_EQ(0, arr->GetInteger(99));
    // An array's GetString does not convert, so the 7 reads as "". On an object, GetString with a
    // path does turn a number into text.
    EXPECT_EQ("", arr->GetString(4));
    EXPECT_EQ(jkNone, arr->GetKind(-1));
    EXPECT_FALSE(arr->GetItem(99));
    int64_t i = -1;
    EXPECT_FALSE(arr->TryGetInteger(3, i));
    // The out value is reset to 0 even though the call failed, so it cannot be used to carry a
    // default in.
    EXPECT_EQ(0, i);

    // Set methods do not fill: out of range raises.
    EXPECT_THROW(arr->SetString(arr->Count(), "x"), EJsonError);
    EXPECT_THROW(arr->SetInteger(-1, 1), EJsonError);
    // Deleting a single index raises when it is out of range, whereas DeleteRange in the next test
    // trims its limits.
    EXPECT_THROW(arr->Delete(50), EJsonError);
    arr->SetString(0, "first");
    EXPECT_EQ("first", arr->GetString(0));
}

TEST(JsonArray, DeleteRange) {
    struct Case {
        // Both ends belong to the range: 1 to 2 removes two elements. Limits outside the array are
        // trimmed to it, and a range with from above to removes nothing but still returns true.
        int from, to;
        const char* left;
    } cases[] = {
        {2, 100, "[0, 1]"}, {3, 1, "[0, 1, 2, 3]"}, {-5, 0, "[1, 2, 3]"}, {1, 2, "[0, 3]"}, {-1, 100, "[]"},
    };
    for (const auto& c : cases) {
        IPtr<IJsonArray> arr;
        ASSERT_TRUE(JsonParseArray("[0,1,2,3]", arr, false));
        EXPECT_TRUE(arr->DeleteRange(c.from, c.to));
        EXPECT_EQ(c.left, arr->FormatJSON(jfoSingleLineArray, 0)) << c.from << ".." << c.to;
    }
}

// ------------------------------------------------------------------------------------------
// Data

TEST(JsonData, ReadingsByKind) {
    IPtr<IJsonArray> arr;
    ASSERT_TRUE(JsonParseArray(R"([2.5, 3, true, "42", "abc", null, {}, [], "TRUE", 0])", arr, false));
    // Short way to an item by its index in the list above, which holds one value of each kind and
    // some special strings.
    auto at = [&](int i) { return arr->GetItem(i); };

    int64_t i = -1;
    EXPECT_FALSE(at(0)->TryGetInteger(i));  // a float: False, with the rounded value
    EXPECT_EQ(2, i);
    EXPECT_TRUE(at(1)->TryGetInteger(i));
    EXPECT_EQ(3, i);
    EXPECT_FALSE(at(2)->TryGetInteger(i));
    EXPECT_EQ(1, i);
    // TryGetInteger does not look inside strings: "42" gives false and 0, while AsInteger further
    // down reads it as 42.
    EXPECT_FALSE(at(3)->TryGetInteger(i));
    EXPECT_EQ(0, i);

    bool b = false;
    // False says that the item is no boolean, but the out value is still filled: 3 converts to
    // true, which is why b started as false.
    EXPECT_FALSE(at(1)->TryGetBoolean(b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(at(2)->TryGetBoolean(b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(at(9)->GetBoolean());
    // A number counts as true when it is not zero, fractions included.
    EXPECT_TRUE(at(0)->GetBoolean());

    EXPECT_EQ("2.5", at(0)->GetString());
    EXPECT_EQ("True", at(2)->GetString());
    EXPECT_EQ("", at(5)->GetString());
    int kind = 0;
    EXPECT_EQ("", at(6)->GetText(kind));
    EXPECT_EQ(jkObject, kind);

    // Raw readings convert or raise.
    EXPECT_EQ(2, at(0)->AsInteger());
    EXPECT_EQ(1, at(2)->AsInteger());
    EXPECT_EQ(42, at(3)->AsInteger());
    EXPECT_DOUBLE_EQ(42, at(3)->AsFloat());
    // The text is matched without regard to case; "abc" below is neither true nor false and
    // raises.
    EXPECT_TRUE(at(8)->AsBoolean());
    EXPECT_EQ("3", at(1)->AsString());
    EXPECT_THROW(at(4)->AsInteger(), EJsonError);
    EXPECT_THROW(at(4)->AsBoolean(), EJsonError);
    EXPECT_THROW(at(5)->AsString(), EJsonError);
    EXPECT_THROW(at(6)->AsString(), EJsonError);
    EXPECT_THROW(at(7)->AsInteger(), EJsonError);
    EXPECT_THROW(at(6)->AsBoolean(), EJsonError);

    EXPECT_TRUE(at(6)->AsObject());
    // Asking for the wrong container gives an empty pointer and raises nothing, unlike the
    // conversions to plain values above.
    EXPECT_FALSE(at(6)->AsArray());
    EXPECT_TRUE(at(7)->AsArray());
    EXPECT_FALSE(at(3)->AsObject());

    IPtr<IJSONData> obj;
    ASSERT_TRUE(JsonParseData(R"({"m":1})", obj, false));
    IPtr<IJSONData> m;
    EXPECT_TRUE(obj->TryGetMember("m", m));
    EXPECT_EQ(1, m->GetInteger());
    EXPECT_TRUE(obj->HasMember("m"));
    EXPECT_FALSE(at(3)->HasMember("m"));
    // A string has no members; the failed lookup also empties m, which still held the member found
    // before.
    EXPECT_FALSE(at(3)->TryGetMember("m", m));
    EXPECT_FALSE(m);

    auto c = obj->Clone();
    // The clone shares no nodes with the original, so obj must still read 1.
    c->AsObject()->SetMemberInteger("m", 2);
    EXPECT_EQ(1, obj->AsObject()->GetMemberInteger("m"));
}

// ------------------------------------------------------------------------------------------
// Writing

TEST(JsonFormat, CommonLayoutOfTheExample) {
    auto obj = ParseObj(R"({"a":1,"b":[1,2]})");
    // With no options, a container's contents go one level deeper and its closing bracket returns
    // to the level of the line that opened it.
    EXPECT_EQ("{\n"
              "  \"a\" : 1,\n"
              "  \"b\" : [\n"
              "    1,\n"
              "    2\n"
              "  ]\n"
              "}",
              obj->FormatJSON(0, 2));
}

TEST(JsonFormat, EveryOptionChangesTheLayout) {
    // Holds a filled and an empty container of both sorts, because without jfoSingleLineArray an
    // empty array still breaks its line, while an empty object stays {} in each layout.
    auto obj = ParseObj(R"({"a":1,"b":[1,2],"c":{},"d":[],"e":{"x":"y"}})");
    struct Case {
        TJsonFormatOptions options;
        // Indent per level, counted in blanks, or in tabs with jfoTabIndent: size 2 with tabs puts
        // four tabs before "x".
        int size;
        // Depth counts even where no line breaks: with single-line objects alone, the elements of
        // "b" still get four blanks, two levels of two.
        const char* text;
    } cases[] = {
        {0, 2,
         "{\n"
         "  \"a\" : 1,\n"
         "  \"b\" : [\n"
         "    1,\n"
         "    2\n"
         "  ],\n"
         "  \"c\" : {},\n"
         "  \"d\" : [\n"
         "  ],\n"
         "  \"e\" : {\n"
         "    \"x\" : \"y\"\n"
         "  }\n"
         "}"},
        {jfoSingleLineArray, 2,
         "{\n"
         "  \"a\" : 1,\n"
         "  \"b\" : [1, 2],\n"
         "  \"c\" : {},\n"
         "  \"d\" : [],\n"
         "  \"e\" : {\n"
         "    \"x\" : \"y\"\n"
         "  }\n"
         "}"},
        {jfoSingleLineObject, 2,
         "{ \"a\" : 1, \"b\" : [\n"
         "    1,\n"
         "    2\n"
         "  ], \"c\" : {}, \"d\" : [\n"
         "  ], \"e\" : { \"x\" : \"y\" } }"},
        {jfoSingleLineArray | jfoSingleLineObject, 2,
         R"({ "a" : 1, "b" : [1, 2], "c" : {}, "d" : [], "e" : { "x" : "y" } })"},
        {jfoSingleLineArray | jfoSingleLineObject | jfoNoQuotedNames, 2,
         R"({ a : 1, b : [1, 2], c : {}, d : [], e : { x : "y" } })"},
        {jfoNoQuotedNames | jfoSingleLineArray, 4,
         "{\n"
         "    a : 1,\n"
         "    b : [1, 2],\n"
         "    c : {},\n"
         "    d : [],\n"
         "    e : {\n"
         "        x : \"y\"\n"
         "    }\n"
         "}"},
        {jfoTabIndent, 1,
         "{\n"
         "\t\"a\" : 1,\n"
         "\t\"b\" : [\n"
         "\t\t1,\n"
         "\t\t2\n"
         "\t],\n"
         "\t\"c\" : {},\n"
         "\t\"d\" : [\n"
         "\t],\n"
         "\t\"e\" : {\n"
         "\t\t\"x\" : \"y\"\n"
         "\t}\n"
         "}"},
        {jfoTabIndent | jfoSingleLineArray, 2,
         "{\n"
         "\t\t\"a\" : 1,\n"
         "\t\t\"b\" : [1, 2],\n"
         "\t\t\"c\" : {},\n"
         "\t\t\"d\" : [],\n"
         "\t\t\"e\" : {\n"
         "\t\t\t\t\"x\" : \"y\"\n"
         "\t\t}\n"
         "}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, obj->FormatJSON(c.options, c.size)) << "options " << c.options;

    // Every layout with quoted names is JSON that reads back to the same document.
    for (const auto& c : cases) {
        // Names without quotes are not valid JSON, so these layouts cannot be parsed back.
        if (c.options & jfoNoQuotedNames) continue;
        IPtr<TJsonValue> back;
        std::string error;
        ASSERT_TRUE(JsonParseDocument(obj->FormatJSON(c.options, c.size), back, &error)) << error;
        EXPECT_EQ(Compact(obj), back->Format(jfoSingleLineArray | jfoSingleLineObject, 0));
    }

    // Arrays and scalars at the root.
    IPtr<IJsonArray> arr;
    ASSERT_TRUE(JsonParseArray("[[],{}]", arr, false));
    // At the root an inner empty array closes at its own level, two blanks in, while the outer
    // bracket closes at the margin.
    EXPECT_EQ("[\n  [\n  ],\n  {}\n]", arr->FormatJSON(0, 2));
    EXPECT_EQ("[[], {}]", arr->FormatJSON(jfoSingleLineArray, 2));
    EXPECT_EQ("[\n]", NewJsonArray()->FormatJSON(0, 2));
    EXPECT_EQ("null", NewJsonNull()->FormatJSON(0, 2));
}

TEST(JsonFormat, EscapeString) {
    struct Case {
        // The inputs with control bytes are built with a length, so that a leading NUL does not
        // make the string empty. The slash is escaped too, which JSON permits and the parser
        // undoes.
        std::string in, out;
    } cases[] = {
        {"a/b", "a\\/b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x01", 1), "\\u0001"},  // other control characters as \u escapes
        {std::string("\0x", 2), "\\u0000x"},
        {"\x1f", "\\u001f"},
        {"\xC3\xA9 \x7f", "\xC3\xA9 \x7f"},  // bytes above 127 and DEL unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, JsonEscapeString(c.in)) << c.out;
}

TEST(JsonFormat, EveryControlCharacterRoundTrips) {
    std::string all;
    // Gathers the 32 characters that JSON forbids in raw form inside strings; the quote, backslash
    // and slash added next need escapes from the writer as well.
    for (int c = 0; c < 0x20; ++c) all += char(c);
    all += "\"\\/ plain \xE2\x82\xAC";
    auto obj = NewJsonObject();
    obj->SetMemberString(all, all);  // as a name and as a value
    // Two layouts are needed: the single-line one has no line feed of its own, so there a raw one
    // would show up as an error.
    for (TJsonFormatOptions opt : {0u, jfoSingleLineObject}) {
        const std::string text = obj->FormatJSON(opt, 2);
        for (int c = 0; c < 0x20; ++c) {
            if (c == '\n' && opt == 0) continue;  // the layout's own line breaks
            EXPECT_EQ(std::string::npos, text.find(char(c))) << "raw control character " << c;
        }
        IPtr<IJsonObject> back;
        ASSERT_TRUE(JsonParseObject(text, back, false)) << text;
        ASSERT_EQ(1, back->Count());
        // Checks the name on its own, since a lookup by the original text would say less about how
        // the name was written.
        EXPECT_EQ(all, back->GetName(0));
        EXPECT_EQ(all, back->ReadString(all, "?"));
    }
}

TEST(JsonFormat, FloatTexts) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.5, "0.5"}, {2.0, "2.0"}, {-0.0, "-0.0"}, {1e300, "1e+300"}, {0.1, "0.1"}};
    for (const auto& c : cases) {
        // Whole values keep ".0" so that they read back as floats. The sign of -0.0 is checked
        // here alone, because the comparison of numbers below treats -0.0 and 0.0 as equal.
        EXPECT_EQ(c.text, JsonFloatText(c.value));
        auto obj = NewJsonObject();
        obj->SetMemberFloat("f", c.value);
        auto back = ParseObj(Compact(obj));
        EXPECT_TRUE(back->GetMember("f")->IsFloat()) << c.text;
        // The comparison is exact, so the text has to carry enough digits to restore the same
        // double.
        EXPECT_EQ(c.value, back->GetFloat("f")) << c.text;
    }
    // Not-a-number has no JSON text: written as null so the output stays readable.
    auto obj = NewJsonObject();
    obj->SetMemberFloat("f", NAN);
    EXPECT_EQ(R"({ "f" : null })", Compact(obj));
}

namespace {

// A syntax-tree-like document of about Count values: objects with a type, offsets, a name, a flag
// and a null, in one array.
std::string TreeDocument(int count, std::string* expectedFirstName = nullptr) {
    std::string text = "{\"type\":\"Program\",\"body\":[";
    // Seven members per object, so about count / 7 objects: 70000 gives 10000 of them.
    for (int i = 0; i * 7 < count; ++i) {
        if (i) text += ',';
        // The long names need heap memory of their own, so freeing a node also has to free its
        // string.
        text += "{\"type\":\"Identifier\",\"start\":" + std::to_string(i * 10) + ",\"end\":" + std::to_string(i * 10 + 4) +
                ",\"name\":\"a name longer than the short string room " + std::to_string(i) +
                "\",\"computed\":" + (i % 2 ? "true" : "false") + ",\"raw\":null,\"value\":" + std::to_string(i) + ".5}";
    }
    // Has to match the name written for i = 0 in the loop above.
    if (expectedFirstName) *expectedFirstName = "a name longer than the short string room 0";
    return text + "]}";
}

}  // namespace

TEST(JsonParse, ParsedNodesComeFromBlocksThatTheLastNodeGivesBack) {
    // The counters also cover trees held elsewhere, so the checks below compare differences from
    // this point.
    const TJsonNodeBlockCounts before = JsonNodeBlockCounts();
    std::string firstName;
    const std::string text = TreeDocument(70000, &firstName);
    IPtr<TJsonValue> root;
    ASSERT_TRUE(JsonParseDocument(text, root, nullptr));
    TJsonValue* body = root->Find("body");
    ASSERT_TRUE(body);
    ASSERT_EQ(body->Count(), 10000);
    // Works out to 1 + 2 + 10000 * 8 = 80003 nodes.
    const int64_t values = 1 + 2 + body->Count() * 8;  // root, type, body; each object and its 7 members
    const TJsonNodeBlockCounts parsed = JsonNodeBlockCounts();
    EXPECT_EQ(parsed.Nodes - before.Nodes, values);
    // Hundreds of nodes share one request to the heap.
    EXPECT_LE(parsed.Blocks - before.Blocks, values / 200);
    EXPECT_GT(parsed.Blocks, before.Blocks);
    // The same values as the library reads.
    EXPECT_EQ(LibraryForm(root.get()), nlohmann::json::parse(text));

    // A view of one node outlives the document; its block stays until the view goes.
    IPtr<TJsonValue> kept = body->ItemRef(9999);
    IPtr<TJsonValue> name(body->Item(0)->Find("name"));
    root = nullptr;
    const TJsonNodeBlockCounts viewsOnly = JsonNodeBlockCounts();
    // The last object with its seven members makes 8 nodes, and the single name adds 1. The rest
    // of the tree must be gone.
    EXPECT_EQ(viewsOnly.Nodes - before.Nodes, 8 + 1);
    // Two distant nodes can pin two blocks at most; a third would mean that an unused block was
    // kept.
    EXPECT_LE(viewsOnly.Blocks - before.Blocks, 2);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->StringValue(), firstName);
    // The start offset is ten times the index: 9999 * 10.
    EXPECT_EQ(kept->Find("start")->IntegerValue(), 99990);
    // A node a caller adds to a parsed tree is its own; replacing a parsed one frees it.
    kept->Set("start", TJsonValue::NewInteger(1));
    kept->Add("extra", TJsonValue::NewString("x"));
    EXPECT_EQ(kept->Find("start")->IntegerValue(), 1);
    // The parsed "start" is gone from the 9 nodes. Neither the new integer nor "extra" is counted,
    // since they did not come from a parser block.
    EXPECT_EQ(JsonNodeBlockCounts().Nodes - before.Nodes, 8);
    kept = nullptr;
    name = nullptr;
    const TJsonNodeBlockCounts after = JsonNodeBlockCounts();
    // With the last two views released, nodes and blocks are back at their first counts, so
    // nothing leaked.
    EXPECT_EQ(after.Nodes, before.Nodes);
    EXPECT_EQ(after.Blocks, before.Blocks);
}

TEST(JsonParse, ADocumentParsedOnOneThreadIsFreedOnOthers) {
    const TJsonNodeBlockCounts before = JsonNodeBlockCounts();
    for (int round = 0; round < 3; ++round) {
        IPtr<TJsonValue> root;
        // A failing ASSERT inside the lambda leaves just the lambda, which is why root is tested
        // again after the join.
        std::thread parse([&] { ASSERT_TRUE(JsonParseDocument(TreeDocument(20000), root, nullptr)); });
        parse.join();
        ASSERT_TRUE(root);
        TJsonValue* body = root->Find("body");
        ASSERT_TRUE(body);
        // Four threads each hold a share of the objects and let them go at once; the main thread
        // lets the document go meanwhile.
        std::vector<std::thread> holders;
        for (int t = 0; t < 4; ++t) {
            std::vector<IPtr<TJsonValue>> share;
            // Thread t takes the objects t, t + 4, t + 8 and so on. Neighbours in the document
            // thus go to different threads, which then give back nodes of the same blocks at the
            // same time.
            for (int i = t; i < body->Count(); i += 4) share.push_back(body->ItemRef(i));
            // The share is moved into the thread, so the main thread keeps no reference to these
            // objects; mutable is needed to clear it there.
            holders.emplace_back([share = std::move(share)]() mutable {
                int64_t sum = 0;
                // Reads through the nodes while the main thread may already be freeing the rest of
                // the document.
                for (auto& v : share) sum += v->Find("end")->IntegerValue();
                EXPECT_GT(sum, 0);
                share.clear();
            });
        }
        // From here on body points at a node that may be freed, so the loops that use it have to
        // come before this line.
        root = nullptr;
        // Joining before the round ends also means that no thread is still releasing nodes when
        // the counters are read after the loop.
        for (auto& h : holders) h.join();
    }
    const TJsonNodeBlockCounts after = JsonNodeBlockCounts();
    EXPECT_EQ(after.Nodes, before.Nodes);
    EXPECT_EQ(after.Blocks, before.Blocks);
}

// Engine objects: typed properties, calls with native arguments, keys, text and kind, JSON, arrays,
// error handlers and the context's life time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "foundation/script/jsc_engine.h"
#include "foundation/script/script_objects.h"

using namespace orvik;

namespace {

// The real engine layer, counting the calls that tests need to see.
class TCountingAPI : public Tv8API {
public:
    // Calls counts calls by name and FunctionCalls those through a function handle. ValuesMade
    // covers integers and strings only, so a boolean argument would not show up in it.
    std::atomic<int> Calls{0}, FunctionCalls{0}, ValuesMade{0}, ToStringCalls{0};
    // Indices in the order they were tried. Each is noted before the engine is asked, so failed
    // deletions are listed too.
    std::vector<int32_t> Deleted;

    bool CallFunction(TScriptHandle c, std::string_view n, TScriptHandle o, TScriptHandle& r, const TScriptHandle* a,
                      int k) override {
        ++Calls;
        return Tv8API::CallFunction(c, n, o, r, a, k);
    }
    bool FunctionCall(TScriptHandle c, TScriptHandle f, TScriptHandle t, TScriptHandle& r, const TScriptHandle* a,
                      int k) override {
        ++FunctionCalls;
        return Tv8API::FunctionCall(c, f, t, r, a, k);
    }
    bool IntegerToValue(TScriptHandle c, int32_t n, TScriptHandle& v) override {
        ++ValuesMade;
        return Tv8API::IntegerToValue(c, n, v);
    }
    bool StringToValue(TScriptHandle c, std::string_view s, TScriptHandle& v) override {
        ++ValuesMade;
        return Tv8API::StringToValue(c, s, v);
    }
    // This and ValueToText add to one counter, so a test can count text reads whichever of the two
    // the wrapper uses.
    bool ValueToString(TScriptHandle c, TScriptHandle v, char* b, int size, int& len) override {
        ++ToStringCalls;
        return Tv8API::ValueToString(c, v, b, size, len);
    }
    bool ValueToText(TScriptHandle c, TScriptHandle v, std::string& text) override {
        ++ToStringCalls;
        return Tv8API::ValueToText(c, v, text);
    }
    bool DeleteArrayElement(TScriptHandle c, TScriptHandle a, int32_t i) override {
        Deleted.push_back(i);
        return Tv8API::DeleteArrayElement(c, a, i);
    }
};

IPtr<IScriptContext> NewContext() { return MakeIntf<TScriptContext>(GlobalV8API()); }

// A failed script is recorded with its source, but the test goes on and may get a null pointer
// back. EvalText checks for that.
IPtr<IScriptValue> Eval(const IPtr<IScriptContext>& ctx, const std::string& src) {
    IPtr<IScriptValue> v;
    EXPECT_TRUE(ctx->Execute(src, v)) << src;
    return v;
}

std::string EvalText(const IPtr<IScriptContext>& ctx, const std::string& src) {
    auto v = Eval(ctx, src);
    return v ? v->AsString() : "<failed>";
}

}  // namespace

TEST(ScriptObjects, ContextNeedsARunTimeOrAnAPI) {
    auto runTime = MakeIntf<TScriptRunTime>(GlobalV8API());
    auto ctx = MakeIntf<TScriptContext>(nullptr, runTime);  // the API comes from the runtime
    EXPECT_EQ(ctx->GetAPI(), GlobalV8API());
    // Compares isolates, which shows that the context runs in the given runtime and did not make
    // one of its own.
    EXPECT_EQ(ctx->GetRunTime()->GetIsolate(), runTime->GetIsolate());
    EXPECT_EQ(EvalText(ctx, "'works'"), "works");
    try {
        // With neither a runtime nor an API there is nothing to run on, and the constructor has to
        // throw. FAIL returns from the test and does not throw, so the catch below cannot swallow
        // it.
        MakeIntf<TScriptContext>(nullptr, nullptr);
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "AScriptAPI = nil");
    }
}

TEST(ScriptObjects, TwoContextsInOneRunTimeAreSeparate) {
    auto runTime = MakeIntf<TScriptRunTime>(GlobalV8API());
    auto a = MakeIntf<TScriptContext>(nullptr, runTime);
    auto b = MakeIntf<TScriptContext>(nullptr, runTime);
    // Sharing a runtime does not mean sharing globals: a name set in one context has to be missing
    // in the other.
    ASSERT_TRUE(a->SetPropertyInteger("only", 1));
    IPtr<IScriptValue> v;
    EXPECT_FALSE(b->GetProperty("only", v));
}

TEST(ScriptObjects, GlobalPropertiesByType) {
    auto ctx = NewContext();
    ASSERT_TRUE(ctx->SetPropertyInteger("i", -7));
    ASSERT_TRUE(ctx->SetPropertyBoolean("b", true));
    ASSERT_TRUE(ctx->SetPropertyString("s", "text"));
    IPtr<IScriptObject> obj;
    ASSERT_TRUE(ctx->NewObject("o", obj, R"({"n": 3})"));
    EXPECT_EQ(EvalText(ctx, "[i, b, s, o.n].join(',')"), "-7,true,text,3");

    // The outputs start with values that differ from the expected ones, so an untouched output
    // cannot pass for a result.
    int32_t n = 99;
    bool b = false;
    std::string s = "old";
    IPtr<IScriptObject> o;
    IPtr<IScriptArray> a;
    IPtr<IScriptFunction> f;
    EXPECT_TRUE(ctx->GetPropertyAsInteger("i", n));
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(ctx->GetPropertyAsBoolean("b", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(ctx->GetPropertyAsString("s", s));
    EXPECT_EQ(s, "text");
    EXPECT_TRUE(ctx->GetPropertyAsObject("o", o));
    EXPECT_TRUE(o->GetPropertyAsInteger("n", n));
    EXPECT_EQ(n, 3);
    // a wrong kind fails and leaves the output cleared
    EXPECT_FALSE(ctx->GetPropertyAsInteger("s", n));
    EXPECT_EQ(n, 0);
    // The getters do not convert: the integer -7 is refused as a string and does not come back as
    // "-7".
    EXPECT_FALSE(ctx->GetPropertyAsString("i", s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(ctx->GetPropertyAsArray("o", a));
    EXPECT_FALSE(a);
    EXPECT_FALSE(ctx->GetPropertyAsFunction("o", f));
    EXPECT_FALSE(f);
    EXPECT_FALSE(ctx->GetPropertyAsBoolean("missing", b));
}

TEST(ScriptObjects, CallFunctionWithNativeArguments) {
    auto ctx = NewContext();
    // Turns each argument into its kind and content and calls those that are functions, so one
    // result string shows how all the native kinds arrived.
    Eval(ctx, "function describe() {"
              "  return Array.prototype.map.call(arguments, function (a) {"
              "    return Array.isArray(a) ? 'array:' + a.length : typeof a + ':' +"
              "      (typeof a === 'object' ? JSON.stringify(a) : typeof a === 'function' ? a() : String(a));"
              "  }).join(' ');"
              "}");
    IPtr<IScriptObject> obj;
    IPtr<IScriptArray> arr;
    IPtr<IScriptFunction> fn;
    ASSERT_TRUE(ctx->ParseJson(R"({"k":"v"})", obj));
    ASSERT_TRUE(ctx->NewArray("arr", arr, "1, 2"));
    ASSERT_TRUE(Eval(ctx, "(function () { return 'called'; })")->AsFunction(nullptr, fn));
    IPtr<IScriptValue> value = ctx->StringToValue("as value");
    IPtr<IScriptValue> result;
    // The eight arguments cover the accepted kinds. The char 'c' arrives as a string of one
    // character, and the wrappers arrive as the script values they hold.
    ASSERT_TRUE(ctx->CallFunction("describe", {42, true, "str", 'c', obj, arr, fn, value}, result));
    EXPECT_EQ(result->AsString(),
              "number:42 boolean:true string:str string:c object:{\"k\":\"v\"} array:2 function:called "
              "string:as value");
    // with an object as owner and receiver
    IPtr<IScriptObject> calc;
    ASSERT_TRUE(ctx->NewObject("calc", calc, R"({"base": 100})"));
    // Added by script because JSON cannot hold a function. It works only since NewObject also made
    // calc a global.
    Eval(ctx, "calc.plus = function (n) { return this.base + n; }");
    // The last argument is both where plus is looked up and what it sees as this, so the result is
    // 100 + 5 = 105.
    ASSERT_TRUE(ctx->CallFunction("plus", {5}, result, calc));
    EXPECT_EQ(result->AsInteger(), 105);
}

TEST(ScriptObjects, RefusedArgumentKindsFailWithoutEnteringTheEngine) {
    auto api = MakeIntf<TCountingAPI>();
    // api keeps its own type beside this converted pointer, because the counters are not part of
    // the interface.
    auto ctx = MakeIntf<TScriptContext>(IPtr<IScriptAPI>(api));
    Eval(ctx, "var called = 0; function f() { called++; }");
    IPtr<IScriptFunction> fn;
    ASSERT_TRUE(ctx->GetPropertyAsFunction("f", fn));
    IPtr<IScriptValue> none;
    // 1LL << 40 is 1099511627776, far beyond 32 bits. The last case is a valid interface pointer,
    // but to something that is not a script value.
    struct Case {
        const char* name;
        TScriptArg arg;
    } cases[] = {
        {"double", TScriptArg(1.5)},
        {"wide string", TScriptArg(std::u16string(u"wide"))},
        {"64-bit integer", TScriptArg(1LL << 40)},
        {"nil interface", TScriptArg(nullptr)},
        {"foreign interface", TScriptArg(IPtr<IScriptRunTime>(ctx->GetRunTime()))},
    };
    for (const auto& c : cases) {
        IPtr<IScriptValue> result = ctx->IntegerToValue(1);
        // Read after result is made, since that IntegerToValue call raises the counter itself.
        int valuesBefore = api->ValuesMade;
        // the refused argument comes last: the ones before it must not be turned into values either
        EXPECT_FALSE(ctx->CallFunction("f", {7, "x", c.arg}, result)) << c.name;
        EXPECT_FALSE(result) << c.name;
        EXPECT_FALSE(fn->Call({7, c.arg}, result)) << c.name;
        // Converting as it went, the code would have made values for 7 and "x" in the first call
        // and for 7 in the second. An unchanged count means the whole list is checked before the
        // first conversion.
        EXPECT_EQ(api->ValuesMade, valuesBefore) << c.name;
    }
    EXPECT_EQ(api->Calls, 0);
    EXPECT_EQ(api->FunctionCalls, 0);
    // The script's own counter confirms from inside the engine that f never ran.
    EXPECT_EQ(EvalText(ctx, "String(called)"), "0");
}

TEST(ScriptObjects, AThrowingScriptReachesOnlyItsOwnContextsHandlers) {
    auto a = NewContext();
    auto b = NewContext();
    // Static, because a lambda without captures can still reach it and convert to a plain function
    // pointer.
    static std::vector<std::string> procLog;  // a plain procedure handler has no closure
    // A static keeps its content when the test is repeated in one process.
    procLog.clear();
    std::vector<std::string> aLog, bLog;
    a->SetOnErrorProc([](const TScriptErrorInfo* info) { procLog.push_back("proc:" + info->Message); });
    a->SetOnError([&](const TScriptErrorInfo* info) {
        // Value1 carries the line of the error. The throw stands on the second line of the script,
        // hence "@2".
        aLog.push_back(info->Message + "@" + std::to_string(info->Value1));
        procLog.push_back("method");
    });
    b->SetOnError([&](const TScriptErrorInfo* info) { bLog.push_back(info->Message); });

    IPtr<IScriptValue> v;
    EXPECT_FALSE(a->Execute("var x = 1;\nthrow new RangeError('out of range');", v));
    EXPECT_FALSE(v);
    ASSERT_EQ(aLog.size(), 1u);
    EXPECT_EQ(aLog[0], "RangeError: out of range@2");
    // Both handlers are set on one context and both run, the plain procedure before the closure.
    EXPECT_EQ(procLog, (std::vector<std::string>{"proc:RangeError: out of range", "method"}));
    EXPECT_TRUE(bLog.empty());

    Eval(a, "function boom() { null.x; }");
    // Defining boom raised nothing. The error comes from the call, so this covers the CallFunction
    // path beside Execute.
    EXPECT_FALSE(a->CallFunction("boom", {}, v));
    EXPECT_EQ(aLog.size(), 2u);
    EXPECT_TRUE(bLog.empty());

    EXPECT_FALSE(b->Execute("syntax error here", v));
    EXPECT_EQ(bLog.size(), 1u);
    // The count for a stays at 2, so the syntax error in b did not reach it.
    EXPECT_EQ(aLog.size(), 2u);
}

TEST(ScriptObjects, GetKeys) {
    auto ctx = NewContext();
    IPtr<IScriptObject> obj;
    // A null object gives an empty list and is not an error.
    EXPECT_TRUE(ctx->GetKeys(nullptr).empty());
    ASSERT_TRUE(ctx->NewObject("", obj));
    EXPECT_TRUE(obj->GetKeys().empty());
    ASSERT_TRUE(ctx->ParseJson(R"({"zeta": 1, "alpha": {"x": 1}, "2": true, "mid": null})", obj));
    // the engine's order: integer keys first, then insertion order
    EXPECT_EQ(obj->GetKeys(), (std::vector<std::string>{"2", "zeta", "alpha", "mid"}));
    IPtr<IScriptObject> inner;
    ASSERT_TRUE(obj->GetPropertyAsObject("alpha", inner));
    // The context's GetKeys takes the object as an argument and must agree with the object's own
    // method.
    EXPECT_EQ(ctx->GetKeys(inner), std::vector<std::string>{"x"});
}

TEST(ScriptObjects, LongTextsComeBackWholeInOneEngineCall) {
    auto api = MakeIntf<TCountingAPI>();
    auto ctx = MakeIntf<TScriptContext>(IPtr<IScriptAPI>(api));
    // repeat is the wanted length in bytes. The lengths run from empty over 4096 and one more to a
    // large text, and each has to take a single engine call.
    struct Case {
        int repeat;
        int engineCalls;
    } cases[] = {{0, 1}, {4096, 1}, {4097, 1}, {100000, 1}};
    for (const auto& c : cases) {
        // "é" is two bytes: the byte length counts, not the characters
        std::string expected;
        // For 4097 this gives 2048 two-byte characters and a closing x: 4097 bytes but 2049
        // characters.
        for (int i = 0; i < c.repeat / 2; ++i) expected += "é";
        if (c.repeat % 2) expected += "x";
        IPtr<IScriptValue> v = ctx->StringToValue(expected);
        int before = api->ToStringCalls;
        EXPECT_EQ(v->AsString(), expected) << c.repeat;
        EXPECT_EQ(api->ToStringCalls - before, c.engineCalls) << c.repeat;
    }
}

// Texts reach the engine as their characters, whichever form the engine keeps them in (plain ASCII
// in one byte per character), and come back as they went.
TEST(ScriptObjects, TextsReachTheEngineAsTheirCharacters) {
    auto ctx = NewContext();
    // Returns the length, the codes of the first three characters, the code of the last one and
    // whether the text equals a script-made 'abc'. The comparison fails if the engine holds the
    // same characters in a form it does not treat as equal.
    Eval(ctx, "function probe(s) { var c = []; for (var i = 0; i < s.length && i < 3; i++) c.push(s.charCodeAt(i));"
              " return s.length + ':' + c.join(',') + ':' + (s.length ? s.charCodeAt(s.length - 1) : '') + ':' +"
              " (s === 'ab' + 'c'); }");
    std::string large(2000000, 'a');
    // A different last character shows that the end of the large text arrived: its code 122
    // differs from the 97 of the rest.
    large.back() = 'z';
    // The text with the zero byte is built with an explicit length, or it would stop at the zero.
    // A lone 0xFF is not valid UTF-8, so it becomes U+FFFD, code 65533, and comes back as the
    // three bytes of that character.
    struct Case {
        std::string text, probe, back;
    } cases[] = {
        {"", "0:::false", ""},
        {"abc", "3:97,98,99:99:true", "abc"},
        {std::string("a\0b", 3), "3:97,0,98:98:false", std::string("a\0b", 3)},
        {"a\x7F", "2:97,127:127:false", "a\x7F"},
        {"\xC3\xA9t", "2:233,116:116:false", "\xC3\xA9t"},
        {"a\xFF", "2:97,65533:65533:false", "a\xEF\xBF\xBD"},
        {large, "2000000:97,97,97:122:false", large},
    };
    for (const Case& c : cases) {
        // Only the first bytes go into the trace, so a failure does not print two million
        // characters.
        SCOPED_TRACE(c.text.substr(0, 8));
        IPtr<IScriptValue> v = ctx->StringToValue(c.text), r;
        ASSERT_TRUE(v);
        EXPECT_EQ(v->AsString(), c.back);
        ASSERT_TRUE(ctx->CallFunction("probe", {v}, r));
        EXPECT_EQ(r->AsString(), c.probe);
        // The same through an argument made from the text itself.
        ASSERT_TRUE(ctx->CallFunction("probe", {TScriptArg(c.text)}, r));
        EXPECT_EQ(r->AsString(), c.probe);
    }
}

TEST(ScriptObjects, ToTextAndKind) {
    auto ctx = NewContext();
    // Objects, arrays and null give an empty text, and null counts as an object. Functions and
    // undefined are skOther but still have text, and so does 2.5, because skInteger is for whole
    // numbers.
    struct Case {
        const char* expr;
        uint8_t kind;
        const char* text;
    } cases[] = {
        {"null", skObject, ""},
        {"(function named(a) { return a; })", skOther, "function named(a) { return a; }"},
        {"({a: 1})", skObject, ""},
        {"[1, 2, 3]", skArray, ""},
        {"-17", skInteger, "-17"},
        {"2.5", skOther, "2.5"},
        {"1e21", skOther, "1e+21"},
        {"'text'", skString, "text"},
        {"''", skString, ""},
        {"false", skBoolean, "false"},
        {"undefined", skOther, "undefined"},
    };
    for (const auto& c : cases) {
        // Neither 99 nor "unchanged" is an expected result, so an empty text in the table means it
        // was really cleared.
        uint8_t kind = 99;
        std::string text = "unchanged";
        // Goes through a global so that the value is fetched with GetProperty, as a property of
        // any origin would be.
        Eval(ctx, std::string("var probe = ") + c.expr);
        IPtr<IScriptValue> v;
        ASSERT_TRUE(ctx->GetProperty("probe", v));
        v->ToTextAndKind(kind, text);
        EXPECT_EQ(kind, c.kind) << c.expr;
        EXPECT_EQ(text, c.text) << c.expr;
    }
}

TEST(ScriptObjects, PropertyTextLeavesOutputsWhenUnreadable) {
    auto ctx = NewContext();
    IPtr<IScriptObject> obj;
    ASSERT_TRUE(ctx->ParseJson(R"({"n": 5, "flag": false, "s": "x"})", obj));
    uint8_t kind = 77;
    std::string text = "keep";
    // Unlike the typed getters, which clear their output on failure, the text getters leave both
    // outputs alone. Callers can therefore preset a default.
    EXPECT_FALSE(obj->GetPropertyTextAndKind("missing", kind, text));
    EXPECT_EQ(kind, 77);
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(obj->GetPropertyText("missing", text));
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(obj->GetPropertyTextAndKind("n", kind, text));
    EXPECT_EQ(kind, skInteger);
    EXPECT_EQ(text, "5");
    // Boolean with a default: missing, wrong kind, real value
    EXPECT_TRUE(obj->GetPropertyAsBooleanDef("missing", true));
    EXPECT_TRUE(obj->GetPropertyAsBooleanDef("s", true));
    // The default is true but the stored value is false, so this fails if a stored false is taken
    // for a missing one.
    EXPECT_FALSE(obj->GetPropertyAsBooleanDef("flag", true));
    ASSERT_TRUE(obj->DeleteProperty("n"));
    EXPECT_EQ(obj->GetKeys(), (std::vector<std::string>{"flag", "s"}));
}

TEST(ScriptObjects, JsonOperations) {
    auto ctx = NewContext();
    IPtr<IScriptObject> obj;
    ASSERT_TRUE(ctx->NewObject("empty", obj));
    EXPECT_TRUE(obj->GetKeys().empty());
    EXPECT_EQ(EvalText(ctx, "JSON.stringify(empty)"), "{}");

    // The third argument also stores the parsed object in a global of that name, which the next
    // line reads from script.
    ASSERT_TRUE(ctx->ParseJson(R"({"list": [1, "two", {"three": 3}]})", obj, "parsed"));
    EXPECT_EQ(EvalText(ctx, "parsed.list[2].three + ''"), "3");
    std::string helper = "not read";
    EXPECT_TRUE(ctx->GetPropertyAsString("__gsForJsonParse", helper));
    // The parse leaves its helper global behind, but emptied, so the JSON text does not stay in
    // memory through it. The read succeeds and replaces "not read" with an empty string.
    EXPECT_EQ(helper, "");

    std::string json;
    ASSERT_TRUE(ctx->Stringify(obj, json));
    EXPECT_EQ(json, R"({"list":[1,"two",{"three":3}]})");
    IPtr<IScriptArray> list;
    ASSERT_TRUE(obj->GetPropertyAsArray("list", list));
    ASSERT_TRUE(ctx->Stringify(list, json));
    EXPECT_EQ(json, R"([1,"two",{"three":3}])");
    ASSERT_TRUE(ctx->Stringify(ctx->StringToValue("q\"t"), json));
    EXPECT_EQ(json, R"("q\"t")");
    IPtr<IScriptFunction> fn;
    ASSERT_TRUE(Eval(ctx, "(function () {})")->AsFunction(nullptr, fn));
    EXPECT_FALSE(ctx->Stringify(fn, json));  // stringify yields undefined for a function
    EXPECT_EQ(json, "");

    // Only objects and arrays are accepted. Valid JSON such as 42 or null is refused like broken
    // text, and blanks around an object do no harm.
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {{"42", false}, {"\"text\"", false}, {"null", false}, {"{bad json}", false},
                 {"[1, 2]", true}, {" { \"a\" : 1 } ", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(ctx->ParseJson(c.json, obj), c.ok) << c.json;
        EXPECT_EQ(ctx->ParseJson(c.json, obj, "named"), c.ok) << c.json;
        // obj is null after a refusal even when an earlier row had filled it.
        EXPECT_EQ(bool(obj), c.ok) << c.json;
    }
}

TEST(ScriptObjects, VariableNamesMustBeIdentifiers) {
    auto ctx = NewContext();
    // The names with semicolons would run as statements if they were placed in script text, and
    // the check on hacked at the end shows that nothing ran. A non-ASCII letter is refused too,
    // although the language itself allows it in a name.
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"plain", true},
        {"_$mixed9", true},
        {"9lives", false},
        {"a b", false},
        {"a.b", false},
        {"x=1;globalThis.hacked=true;var y", false},
        {"x;hacked=true//", false},
        {"naïve", false},
    };
    // no name: the JSON operations make no global, and an array cannot be made
    IPtr<IScriptObject> unnamed;
    IPtr<IScriptArray> noArray;
    EXPECT_TRUE(ctx->ParseJson("{}", unnamed, ""));
    EXPECT_TRUE(ctx->NewObject("", unnamed));
    EXPECT_FALSE(ctx->NewArray("", noArray, "1"));
    for (const auto& c : cases) {
        IPtr<IScriptObject> obj;
        IPtr<IScriptArray> arr;
        EXPECT_EQ(ctx->ParseJson("{}", obj, c.name), c.ok) << c.name;
        EXPECT_EQ(ctx->NewObject(c.name, obj, R"({"a":1})"), c.ok) << c.name;
        EXPECT_EQ(ctx->NewArray(c.name, arr, "1"), c.ok) << c.name;
        // The form without items makes an empty array and has to apply the same rule to the name.
        EXPECT_EQ(ctx->NewArray(c.name, arr), c.ok) << c.name;
    }
    EXPECT_EQ(EvalText(ctx, "typeof hacked"), "undefined");
    // The accepted names became globals. Each last held an array, whose typeof is "object".
    EXPECT_EQ(EvalText(ctx, "typeof plain + typeof _$mixed9"), "objectobject");
}

TEST(ScriptObjects, NewArrayTakesExpressionItems) {
    auto ctx = NewContext();
    IPtr<IScriptArray> arr;
    // The items are script expressions and not JSON, so single quotes and an unquoted key are
    // fine.
    ASSERT_TRUE(ctx->NewArray("items", arr, "1, 'two', {three: 3}, [4]"));
    EXPECT_EQ(arr->GetLength(), 4);
    IPtr<IScriptObject> third;
    EXPECT_TRUE(arr->GetItemAsObject(2, third));
    // Indices start at 0, so item 1 is the string 'two', which is not an object.
    EXPECT_FALSE(arr->GetItemAsObject(1, third));
    // The temporary value lives until the end of the full statement, so its handle is still valid
    // during the call.
    ASSERT_TRUE(arr->SetItem(1, ctx->IntegerToValue(2)->GetHandle()));
    EXPECT_EQ(EvalText(ctx, "JSON.stringify(items)"), R"([1,2,{"three":3},[4]])");
    ASSERT_TRUE(ctx->NewArray("none", arr));
    EXPECT_EQ(arr->GetLength(), 0);
    // The stray bracket makes the expression invalid. The call fails and the array from the step
    // before is cleared from arr.
    EXPECT_FALSE(ctx->NewArray("broken", arr, "1,,,)"));
    EXPECT_FALSE(arr);
}

TEST(ScriptObjects, DeleteRange) {
    // A negative bound has the last index added, and so does a To of 0. With five items, -2 and 0
    // become 2 and 4, while 0 and -1 become 0 and 3. A From of 0 stays the first item, and 3 to 1
    // is an empty range that still succeeds.
    struct Case {
        int32_t from, to;
        std::vector<int32_t> deleted;
        const char* left;
    } cases[] = {
        {-2, 0, {4, 3, 2}, "0,1"},
        {0, 0, {4, 3, 2, 1, 0}, ""},
        {1, 2, {2, 1}, "0,3,4"},
        {0, -1, {3, 2, 1, 0}, "4"},
        {3, 1, {}, "0,1,2,3,4"},
    };
    for (const auto& c : cases) {
        auto api = MakeIntf<TCountingAPI>();
        auto ctx = MakeIntf<TScriptContext>(IPtr<IScriptAPI>(api));
        IPtr<IScriptArray> arr;
        ASSERT_TRUE(ctx->NewArray("a", arr, "0, 1, 2, 3, 4"));
        EXPECT_TRUE(arr->DeleteRange(c.from, c.to));
        // The order matters as well as the set: going from the highest index down keeps the lower
        // ones valid while the array shrinks.
        EXPECT_EQ(api->Deleted, c.deleted) << c.from << "," << c.to;
        EXPECT_EQ(EvalText(ctx, "a.join(',')"), c.left) << c.from << "," << c.to;
    }
    // a failed deletion makes the result false and the walk goes on
    auto ctx = NewContext();
    IPtr<IScriptArray> arr;
    ASSERT_TRUE(ctx->NewArray("b", arr, "0, 1, 2"));
    // The walk tries 5, 4 and 3, which do not exist, and then still deletes 2 and 1. Only item 0
    // is left.
    EXPECT_FALSE(arr->DeleteRange(-1, 5));  // From = -1 + 2; To = 5 is past the end
    EXPECT_EQ(EvalText(ctx, "b.join(',')"), "0");
    ASSERT_TRUE(arr->Clear());
    EXPECT_EQ(EvalText(ctx, "b.length + ''"), "0");
    ASSERT_TRUE(ctx->NewArray("c", arr, "'x', 'y'"));
    ASSERT_TRUE(arr->Clear());
    EXPECT_EQ(arr->GetLength(), 0);
}

TEST(ScriptObjects, WrappersKeepTheirContextAlive) {
    int before = LiveScriptContextCount();
    IPtr<IScriptValue> value;
    {
        auto ctx = NewContext();
        value = Eval(ctx, "({alive: 'yes'})");
        EXPECT_EQ(LiveScriptContextCount(), before + 1);
    }
    // ctx is gone, but the value still holds the context, so the count has not dropped.
    EXPECT_EQ(LiveScriptContextCount(), before + 1);
    IPtr<IScriptObject> obj;
    ASSERT_TRUE(value->AsObject(obj));
    std::string s;
    EXPECT_TRUE(obj->GetPropertyAsString("alive", s));
    EXPECT_EQ(s, "yes");
    obj = nullptr;
    // The object wrapper and the value each have to be let go. The context ends with the last of
    // them, without any explicit call.
    value = nullptr;
    EXPECT_EQ(LiveScriptContextCount(), before);
}

TEST(ScriptObjects, ReleasingTheLastOutsideReferenceFreesAContextThatCachedKeys) {
    int before = LiveScriptContextCount();
    // Only the handle leaves the block. It does not count as a reference, so it cannot keep the
    // context alive.
    TScriptHandle handle = 0;
    {
        auto ctx = NewContext();
        handle = ctx->GetHandle();
        IPtr<IScriptObject> obj;
        ASSERT_TRUE(ctx->ParseJson(R"({"a": 1})", obj));
        EXPECT_EQ(obj->GetKeys(), std::vector<std::string>{"a"});  // caches Object.keys
        EXPECT_EQ(obj->GetKeys(), std::vector<std::string>{"a"});  // and uses the cache
        TScriptContext* found = nullptr;
        EXPECT_TRUE(TScriptContext::FindContext(handle, found));
    }
    EXPECT_EQ(LiveScriptContextCount(), before);
    TScriptContext* found = nullptr;
    // A handle that outlived its context is looked up without being followed: the result is false
    // and found stays null.
    EXPECT_FALSE(TScriptContext::FindContext(handle, found));
    EXPECT_EQ(found, nullptr);
}

TEST(ScriptObjects, CompileAndExecuteBuffer) {
    auto ctx = NewContext();
    IPtr<IScript> script;
    EXPECT_TRUE(ctx->Compile("var later = 1;", script));
    EXPECT_NE(script->GetHandle(), 0u);
    // script still holds the compiled script from above, so this also shows that a failed compile
    // clears it.
    EXPECT_FALSE(ctx->Compile("var = ;", script));
    EXPECT_FALSE(script);
    const char buf[] = "6 * 7; this is not part of it";
    IPtr<IScriptValue> v;
    // The length 6 covers exactly "6 * 7;". The text after it is not valid script, so reading past
    // the length would make the call fail.
    ASSERT_TRUE(ctx->ExecuteBuffer(buf, v, 6));
    EXPECT_EQ(v->AsInteger(), 42);
}

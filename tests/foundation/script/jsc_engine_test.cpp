// The flat engine layer over JavaScriptCore: handles, properties, calls, value tests and the error
// callback's routing.
#include <fenv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/script/jsc_engine.h"
#include "foundation/script/script_objects.h"
#include "support/test_util.h"

using namespace orvik;

namespace {

// A plain engine context driven through the flat handles only.
struct RawContext {
    IPtr<IScriptAPI> api = GlobalV8API();
    TScriptHandle isolate = api->NewIsolate();
    TScriptHandle ctx = api->NewContext(isolate);
    ~RawContext() {
        api->DestroyContext(ctx);
        api->DisposeIsolate(isolate);
    }
    TScriptHandle Eval(const std::string& src) {
        TScriptHandle v = 0;
        EXPECT_TRUE(api->Execute(ctx, src, v)) << src;
        return v;
    }
    std::string Text(TScriptHandle v) {
        int len = 0;
        api->ValueToString(ctx, v, nullptr, 0, len);
        std::string s(len > 0 ? len : 0, '\0');
        api->ValueToString(ctx, v, s.data(), len, len);
        return s;
    }
};

}  // namespace

TEST(ScriptEngine, GlobalAndObjectPropertiesByHandle) {
    RawContext r;
    TScriptHandle n = 0, got = 0;
    ASSERT_TRUE(r.api->IntegerToValue(r.ctx, 42, n));
    ASSERT_TRUE(r.api->SetPropertyValue(r.ctx, "answer", n, 0));  // 0 = the global object
    EXPECT_EQ(r.Text(r.Eval("typeof answer + ':' + answer")), "number:42");

    TScriptHandle obj = r.Eval("({inner: 'x'})");
    TScriptHandle s = 0;
    ASSERT_TRUE(r.api->StringToValue(r.ctx, "grüße ✓ 😀", s));
    ASSERT_TRUE(r.api->SetPropertyValue(r.ctx, "text", s, obj));
    ASSERT_TRUE(r.api->GetPropertyValue(r.ctx, "text", got, obj));
    EXPECT_EQ(r.Text(got), "grüße ✓ 😀");
    // a missing property cannot be read; the global keeps no "text"
    TScriptHandle missing = 7;
    EXPECT_FALSE(r.api->GetPropertyValue(r.ctx, "nothing", missing, obj));
    EXPECT_EQ(missing, 0u);
    EXPECT_FALSE(r.api->GetPropertyValue(r.ctx, "text", missing, 0));
    // an unknown object handle is refused
    EXPECT_FALSE(r.api->SetPropertyValue(r.ctx, "x", s, 999999));
}

TEST(ScriptEngine, ValueTestsFollowTheProgramsKinds) {
    RawContext r;
    struct Case {
        const char* expr;
        bool object, array, string, integer, boolean, function, null;
    } cases[] = {
        {"42", false, false, false, true, false, false, false},
        {"-2147483648", false, false, false, true, false, false, false},
        {"2147483648", false, false, false, false, false, false, false},
        {"1.5", false, false, false, false, false, false, false},
        {"-0", false, false, false, false, false, false, false},
        {"'5'", false, false, true, false, false, false, false},
        {"true", false, false, false, false, true, false, false},
        {"null", false, false, false, false, false, false, true},
        {"undefined", false, false, false, false, false, false, false},
        {"({})", true, false, false, false, false, false, false},
        {"[1,2]", true, true, false, false, false, false, false},
        {"(function(){})", true, false, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        TScriptHandle v = r.Eval(c.expr);
        EXPECT_EQ(r.api->IsValueObject(r.ctx, v), c.object) << c.expr;
        EXPECT_EQ(r.api->IsValueArray(r.ctx, v), c.array) << c.expr;
        EXPECT_EQ(r.api->IsValueString(r.ctx, v), c.string) << c.expr;
        EXPECT_EQ(r.api->IsValueInteger(r.ctx, v), c.integer) << c.expr;
        EXPECT_EQ(r.api->IsValueBoolean(r.ctx, v), c.boolean) << c.expr;
        EXPECT_EQ(r.api->IsValueFunction(r.ctx, v), c.function) << c.expr;
        EXPECT_EQ(r.api->IsValueNull(r.ctx, v), c.null) << c.expr;
        r.api->DisposeValue(r.ctx, v);
    }
}

TEST(ScriptEngine, ValueToStringCopiesAtMostTheBufferAndReportsTheFullLength) {
    RawContext r;
    TScriptHandle v = r.Eval("'abcdéf'");  // 7 bytes in UTF-8
    char buf[4] = {'-', '-', '-', '-'};
    int len = 0;
    ASSERT_TRUE(r.api->ValueToString(r.ctx, v, buf, 3, len));
    EXPECT_EQ(len, 7);
    EXPECT_EQ(std::string(buf, 4), "abc-");
    ASSERT_TRUE(r.api->ValueToString(r.ctx, r.Eval("''"), buf, 4, len));
    EXPECT_EQ(len, 0);
    // ToInt32 of the language: wraps modulo 2^32
    int32_t n = 0;
    ASSERT_TRUE(r.api->ValueToInteger(r.ctx, r.Eval("4294967297"), n));
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(r.api->ValueToInteger(r.ctx, r.Eval("-1.9"), n));
    EXPECT_EQ(n, -1);
}

TEST(ScriptEngine, CallsByNameAndByHandle) {
    RawContext r;
    r.Eval("var calc = {base: 10, add: function (a, b) { return this.base + a + b; }};"
           "function join(a, b) { return a + '|' + b; }");
    TScriptHandle a = 0, b = 0, res = 0;
    r.api->IntegerToValue(r.ctx, 1, a);
    r.api->IntegerToValue(r.ctx, 2, b);
    TScriptHandle args[] = {a, b};
    TScriptHandle calc = r.Eval("calc");
    ASSERT_TRUE(r.api->CallFunction(r.ctx, "add", calc, res, args, 2));  // calc is the receiver
    EXPECT_EQ(r.Text(res), "13");
    ASSERT_TRUE(r.api->CallFunction(r.ctx, "join", 0, res, args, 2));
    EXPECT_EQ(r.Text(res), "1|2");
    EXPECT_FALSE(r.api->CallFunction(r.ctx, "base", calc, res, args, 2));  // not a function
    EXPECT_FALSE(r.api->CallFunction(r.ctx, "nothere", 0, res, nullptr, 0));

    TScriptHandle fn = r.Eval("(function () { return typeof this === 'object' && this.base; })");
    ASSERT_TRUE(r.api->FunctionCall(r.ctx, fn, calc, res, nullptr, 0));
    EXPECT_EQ(r.Text(res), "10");
    // a script that throws inside a call: false, not an exception in the caller
    TScriptHandle thrower = r.Eval("(function () { throw new Error('inside'); })");
    EXPECT_FALSE(r.api->FunctionCall(r.ctx, thrower, 0, res, nullptr, 0));
    EXPECT_EQ(res, 0u);
    // an unknown argument handle fails the call before the function runs
    r.Eval("var ran = false; function mark() { ran = true; }");
    TScriptHandle bad[] = {123456};
    EXPECT_FALSE(r.api->CallFunction(r.ctx, "mark", 0, res, bad, 1));
    EXPECT_EQ(r.Text(r.Eval("ran")), "false");
}

TEST(ScriptEngine, ArrayElementsAndDeletion) {
    RawContext r;
    TScriptHandle arr = r.Eval("var a = [10, 20, 30]; a");
    EXPECT_EQ(r.api->GetArrayLength(r.ctx, arr), 3);
    TScriptHandle v = 0;
    ASSERT_TRUE(r.api->GetArrayElement(r.ctx, arr, 1, v));
    EXPECT_EQ(r.Text(v), "20");
    ASSERT_TRUE(r.api->SetArrayElement(r.ctx, arr, 3, v));
    ASSERT_TRUE(r.api->DeleteArrayElement(r.ctx, arr, 0));
    EXPECT_EQ(r.Text(r.Eval("a.join(',')")), "20,30,20");
    EXPECT_FALSE(r.api->DeleteArrayElement(r.ctx, arr, 3));  // out of range
    EXPECT_FALSE(r.api->DeleteArrayElement(r.ctx, arr, -1));
    EXPECT_EQ(r.api->GetArrayLength(r.ctx, r.Eval("({length: 3})")), 0);  // not an array
}

TEST(ScriptEngine, DeleteObjectElementPassesAnEmptyName) {
    RawContext r;
    TScriptHandle obj = r.Eval("var o = {'': 1, keep: 2}; o");
    ASSERT_TRUE(r.api->DeleteObjectElement(r.ctx, obj, ""));
    EXPECT_EQ(r.Text(r.Eval("Object.keys(o).join(',')")), "keep");
    EXPECT_FALSE(r.api->DeleteObjectElement(r.ctx, 0, "o"));  // a declared global cannot go
    r.Eval("assigned = 1");
    ASSERT_TRUE(r.api->DeleteObjectElement(r.ctx, 0, "assigned"));  // one made by assignment can
    EXPECT_EQ(r.Text(r.Eval("typeof assigned + typeof o")), "undefinedobject");
}

TEST(ScriptEngine, CompileChecksSyntaxAndDisposesScripts) {
    RawContext r;
    TScriptHandle script = 0;
    int before = LiveScriptHandleCount(r.ctx);
    ASSERT_TRUE(r.api->Compile(r.ctx, "var x = 1;", script));
    EXPECT_NE(script, 0u);
    EXPECT_EQ(LiveScriptHandleCount(r.ctx), before + 1);
    r.api->DisposeScript(r.ctx, script);
    EXPECT_EQ(LiveScriptHandleCount(r.ctx), before);
    EXPECT_FALSE(r.api->Compile(r.ctx, "var = ;", script));
    EXPECT_EQ(script, 0u);
    // Compile does not run the script
    EXPECT_EQ(r.Text(r.Eval("typeof x")), "undefined");
}

TEST(ScriptEngine, ExecuteFileTakesRelativeNamesFromTheBaseFolder) {
    TempDir dir;
    std::ofstream(dir.Path() + "/calc.js") << "\xEF\xBB\xBF" << "var fromFile = 6 * 7; fromFile";
    RawContext r;
    TScriptHandle v = 0;
    ASSERT_TRUE(r.api->SetBaseFolder(r.ctx, dir.Path() + "/"));
    ASSERT_TRUE(r.api->ExecuteFile(r.ctx, "calc.js", v));
    EXPECT_EQ(r.Text(v), "42");
    ASSERT_TRUE(r.api->ExecuteFile(r.ctx, dir.Path() + "/calc.js", v));
    EXPECT_FALSE(r.api->ExecuteFile(r.ctx, "missing.js", v));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(r.api->ExecuteFile(r.ctx, "", v));
}

TEST(ScriptEngine, ValueHandlesAreReleasedWithTheirWrappers) {
    auto ctx = MakeIntf<TScriptContext>(GlobalV8API());
    int before = LiveScriptHandleCount(ctx->GetHandle());
    {
        IPtr<IScriptValue> v;
        IPtr<IScriptObject> o;
        ASSERT_TRUE(ctx->Execute("({a: [1, 2, 3]})", v));
        ASSERT_TRUE(v->AsObject(o));
        IPtr<IScriptArray> a;
        ASSERT_TRUE(o->GetPropertyAsArray("a", a));
        EXPECT_EQ(a->GetLength(), 3);
        EXPECT_GT(LiveScriptHandleCount(ctx->GetHandle()), before);
    }
    EXPECT_EQ(LiveScriptHandleCount(ctx->GetHandle()), before);
}

TEST(ScriptEngine, ErrorsOfAContextWithoutEngineObjectAreDropped) {
    // A context made straight through the flat layer has no engine object to report to; a second
    // context with a handler must not receive its error.
    auto other = MakeIntf<TScriptContext>(GlobalV8API());
    int otherErrors = 0;
    other->SetOnError([&](const TScriptErrorInfo*) { ++otherErrors; });
    RawContext r;
    r.api->SetErrorCallback(r.ctx, true);
    TScriptHandle v = 0;
    EXPECT_FALSE(r.api->Execute(r.ctx, "throw new Error('nobody listens')", v));
    EXPECT_EQ(otherErrors, 0);
}

TEST(ScriptEngine, SettingNoHandlerUnregistersTheCallback) {
    auto ctx = MakeIntf<TScriptContext>(GlobalV8API());
    int calls = 0;
    ctx->SetOnError([&](const TScriptErrorInfo*) { ++calls; });
    IPtr<IScriptValue> v;
    EXPECT_FALSE(ctx->Execute("throw 1", v));
    EXPECT_EQ(calls, 1);
    ctx->SetOnError(nullptr);
    EXPECT_FALSE(ctx->Execute("throw 2", v));
    EXPECT_EQ(calls, 1);
}

TEST(ScriptEngine, AHandlersExceptionBecomesFalseOnlyInCalls) {
    auto ctx = MakeIntf<TScriptContext>(GlobalV8API());
    ctx->SetOnError([](const TScriptErrorInfo* info) { throw Exception("handler: " + info->Message); });
    IPtr<IScriptValue> v;
    ASSERT_TRUE(ctx->Execute("function bad() { throw new TypeError('no'); }", v));
    // inside CallFunction the guard turns it into false
    EXPECT_FALSE(ctx->CallFunction("bad", {}, v));
    // elsewhere it reaches the caller
    try {
        ctx->Execute("bad()", v);
        FAIL() << "expected the handler's exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "handler: TypeError: no");
    }
}

TEST(ScriptEngine, FloatingPointExceptionsAreMasked) {
    // On a thread that unmasks division by zero, masking again lets the engine divide by zero.
    std::string result;
    std::thread t([&] {
        feenableexcept(FE_DIVBYZERO | FE_INVALID);
        MaskFPUExceptions();
        EXPECT_EQ(fegetexcept(), 0);
        auto ctx = MakeIntf<TScriptContext>(GlobalV8API());
        IPtr<IScriptValue> v;
        volatile double zero = 0.0;
        double inf = 1.0 / zero;
        if (ctx->Execute("String(1 / 0) + ',' + String(0 / 0) + ',' + Math.log(0)", v)) result = v->AsString();
        EXPECT_TRUE(std::isinf(inf));
    });
    t.join();
    EXPECT_EQ(result, "Infinity,NaN,-Infinity");
}

// Texts cross into the engine as UTF-16 and come back as UTF-8: what the script sees (its length,
// its code units) and what comes back, for ASCII runs around the eight-byte steps and for every
// kind of bad input, which reads as U+FFFD.
TEST(ScriptEngine, TextsCrossTheEngineBoundaryUnitForUnit) {
    RawContext r;
    const std::string pad7(7, 'x'), pad8(8, 'y'), pad15(15, 'z');
    struct Case {
        std::string in;
        std::string units;  // the script's view: code units in hex, comma-separated
        std::string back;
    } cases[] = {
        {"", "", ""},
        {pad8 + pad8, std::string(), pad8 + pad8},
        {pad7 + "\xC3\xA9" + pad8, std::string(), pad7 + "\xC3\xA9" + pad8},
        {pad15 + "\xE2\x9C\x93", std::string(), pad15 + "\xE2\x9C\x93"},
        {"\xF0\x9F\x98\x80", "d83d,de00", "\xF0\x9F\x98\x80"},
        {"a\x80" "b", "61,fffd,62", "a\xEF\xBF\xBD" "b"},                    // stray continuation byte
        {"\xC3", "fffd", "\xEF\xBF\xBD"},                                    // cut short at the end
        {"\xC0\xAF", "fffd,fffd", "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong
        {"\xED\xA0\x80", "fffd,fffd,fffd", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", "fffd,fffd,fffd,fffd", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {pad8 + "\xFF" + pad8, std::string(), pad8 + "\xEF\xBF\xBD" + pad8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        TScriptHandle s = 0;
        ASSERT_TRUE(r.api->StringToValue(r.ctx, c.in, s));
        ASSERT_TRUE(r.api->SetPropertyValue(r.ctx, "t", s, 0));
        if (!c.units.empty() || c.in.empty()) {
            EXPECT_EQ(r.Text(r.Eval("var u = []; for (var i = 0; i < t.length; i++) u.push(t.charCodeAt(i).toString(16)); u.join()")),
                      c.units);
        }
        EXPECT_EQ(r.Text(r.Eval("t")), c.back);
    }
    // Lone surrogates made by a script come back as U+FFFD; a pair as its character.
    EXPECT_EQ(r.Text(r.Eval("'a\\uD800b\\uDC00' + '\\uD83D\\uDE00' + '\\uDBFF'")),
              "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
    // Texts the engine keeps one byte per character and texts it keeps in UTF-16, with and without a
    // lone surrogate, a NUL inside, and long ones.
    std::string latin, wide;
    for (int i = 0; i < 5000; ++i) latin += "caf\xC3\xA9 ", wide += "\xE2\x9C\x93\xF0\x9F\x98\x80";
    const struct {
        const char* script;
        std::string back;
    } made[] = {
        {"'\\uDC00'", "\xEF\xBF\xBD"},
        {"'x\\uD800'", "x\xEF\xBF\xBD"},
        {"'a\\u0000b'", std::string("a\0b", 3)},
        {"'caf\\u00e9 '.repeat(5000)", latin},
        {"'\\u2713\\uD83D\\uDE00'.repeat(5000)", wide},
        {"'\\u2713'.repeat(5000) + '\\uDE00'", [] {
             std::string s;
             for (int i = 0; i < 5000; ++i) s += "\xE2\x9C\x93";
             return s + "\xEF\xBF\xBD";
         }()},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.script);
        EXPECT_EQ(r.Text(r.Eval(m.script)), m.back);
    }
}

// A collection that also drops the engine's compiled code: functions made hot before it, held by
// handle or by name, run again with the same results, and the state their closures hold stays.
TEST(ScriptEngine, CodeDroppedByACollectionIsMadeAgain) {
    RawContext r;
    r.Eval("function word(n) { var s = ''; for (var i = 0; i < n % 7; i++) s += String.fromCharCode(97 + (n + i) % 26);"
           "  return s.length ? s : /x+/.exec('axxb')[0]; }"
           "var counter = (function () { var n = 0; return function () { return ++n; }; })();"
           "function sample() { var out = 0; for (var i = 0; i < 300000; i++)"
           "  out = (out * 31 + word(i).length + word(i).charCodeAt(0)) % 1000003; return out; }");
    const std::string before = r.Text(r.Eval("sample()"));  // long enough for the engine's compilers
    r.Eval("counter(); counter();");
    TScriptHandle fn = r.Eval("sample");
    CollectScriptGarbage(true);
    EXPECT_EQ(r.Text(r.Eval("sample()")), before);
    TScriptHandle res = 0;
    ASSERT_TRUE(r.api->FunctionCall(r.ctx, fn, 0, res, nullptr, 0));
    EXPECT_EQ(r.Text(res), before);
    EXPECT_EQ(r.Text(r.Eval("counter()")), "3");
    EXPECT_EQ(r.Text(r.Eval("/b(c+)d/.exec('abcccd')[1] + [3, 1, 2].sort().join()")), "ccc1,2,3");
    // Again, with little compiled since.
    CollectScriptGarbage(true);
    EXPECT_EQ(r.Text(r.Eval("sample()")), before);
}

// The engine layer over JavaScriptCore's C API. JavaScriptCore hands out pointers; the program works
// with numeric handles, so each isolate (context group), context and value gets an entry in a table
// of ours. Our table locks are never held while JavaScriptCore runs, because JavaScriptCore takes its
// own lock per call and host functions called from scripts take ours.
#include "foundation/script/jsc_engine.h"

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/core/caught.h"
#include "foundation/script/script_objects.h"
#include "foundation/files/atomic_file.h"
#include "foundation/text/strings.h"

namespace orvik {

// A set bit in the low six of the x87 control word masks one exception, so the operation yields
// infinity or NaN instead of a signal. Script arithmetic such as 1/0 depends on that. The control
// words belong to the thread, so a call affects just the thread that makes it.
void MaskFPUExceptions() {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    cw |= 0x3F;
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
    uint32_t csr;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    csr |= 0x3F << 7;  // the same six exceptions in the SSE control register
    __asm__ __volatile__("ldmxcsr %0" : : "m"(csr));
#else
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

namespace {

// The engine's error callback: context handle, error text, two values passed along.
using TScriptErrorCallback = void (*)(TScriptHandle context, const char* text, int32_t v1, int32_t v2);

// ---- text conversion into the engine: every byte of a bad sequence becomes a U+FFFD ----
// (not one per sequence, as UTF8ToWide does: the parser tool counts offsets this way). Back out
// of the engine is WideToUTF8.

// Source texts of megabytes pass here: runs of ASCII go eight bytes at a time and the output is
// written in place, never appended a unit at a time.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Takes ASCII runs in blocks and the rest one sequence at a time. The buffer gets its largest
// possible size and is cut at the end; the writes through o have no bound check, so a change must
// keep to at most one unit per input byte.
std::u16string Utf8ToUtf16(std::string_view s) {
    const size_t n = s.size();
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    std::u16string out(n, u'\0');  // never more units than bytes
    char16_t* o = out.data();
    size_t i = 0;
    while (i < n) {
        // memcpy reads eight bytes at any alignment, and one AND tells whether one of them has its
        // top bit set. The test i + 8 <= n comes first, so the read stays inside the text.
        for (uint64_t v; i + 8 <= n && (std::memcpy(&v, in + i, 8), (v & kHighBits) == 0); i += 8, o += 8)
            for (int k = 0; k < 8; ++k) o[k] = in[i + size_t(k)];
        if (i >= n) break;
        unsigned char c = in[i];
        if (c < 0x80) {
            *o++ = c;
            ++i;
            continue;
        }
        // Stray continuation bytes (0x80 to 0xBF) get length 0 and fail the test below. For E2 82
        // AC the length is 3 and cp goes 0x2, 0x82, 0x20AC.
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        uint32_t cp = len == 4 ? (c & 0x07) : len == 3 ? (c & 0x0F) : (c & 0x1F);
        bool ok = len >= 2 && c <= 0xF4 && i + size_t(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = in[i + size_t(k)];
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // A fitting length is not enough: C0 80 decodes to 0, which belongs in one byte, so it is
        // refused and gives two U+FFFD. Surrogate values and those above 0x10FFFF are refused too.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            *o++ = 0xFFFD;
            // Moving on by one byte, not by len, lets a valid character right after a broken lead
            // byte still be read.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the upper ten bits give 0x3D and so 0xD83D, the
            // lower ten give 0x200 and so 0xDE00.
            cp -= 0x10000;
            *o++ = char16_t(0xD800 + (cp >> 10));
            *o++ = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = char16_t(cp);
        }
        i += size_t(len);
    }
    out.resize(size_t(o - out.data()));
    return out;
}

// The UTF-16 units of a well-formed UTF-8 text: one per sequence, two for a four-byte one.
size_t Utf16Units(std::string_view s) {
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t units = 0, i = 0;
    while (i < n) {
        for (uint64_t v; i + 8 <= n && (std::memcpy(&v, in + i, 8), (v & kHighBits) == 0); i += 8) units += 8;
        // Bytes are counted singly, so a block may end inside a sequence. F0 9F 98 80 adds 2, 0,
        // 0, 0: its first byte counts once as a start and once more as a four-byte lead.
        for (size_t end = std::min(n, i + 8); i < end; ++i)
            units += size_t((in[i] & 0xC0) != 0x80) + size_t(in[i] >= 0xF0);
    }
    return units;
}

// ASCII without a NUL: the engine keeps such a text in one byte per character.
bool IsPlainAscii(std::string_view s) {
    // Subtracting 1 folds both limits into one test: 0x7F becomes 0x7E and passes, 0x80 becomes
    // 0x7F and fails, and NUL wraps to the largest unsigned value and fails. NUL is kept out
    // because the engine's C string entry would end the text there.
    for (char c : s)
        if (static_cast<unsigned char>(c) - 1u >= 0x7Fu) return false;
    return true;
}

// Owns one reference to an engine string and releases it at the end of its scope. Built from text,
// it makes the string; built from a JSStringRef, it takes over a reference the caller got from a
// Create or Copy call, which the caller must then not release. Copying is off because two owners
// would release the same reference.
class JsStr {
public:
    explicit JsStr(std::string_view s) {
        // An ASCII text goes in through the engine's UTF-8 entry, which makes a string of one byte
        // per character; from UTF-16 it would keep two. A large source is held so during its parse.
        if (IsPlainAscii(s)) {
            FRef = JSStringCreateWithUTF8CString(std::string(s).c_str());
            return;
        }
        std::u16string w = Utf8ToUtf16(s);
        FRef = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(w.data()), w.size());
    }
    explicit JsStr(JSStringRef adopted) : FRef(adopted) {}
    ~JsStr() {
        if (FRef) JSStringRelease(FRef);
    }
    JsStr(const JsStr&) = delete;
    JsStr& operator=(const JsStr&) = delete;
    JSStringRef get() const { return FRef; }
    std::string Utf8() const {
        if (!FRef || JSStringGetLength(FRef) == 0) return std::string();
        // Straight from the engine's own characters, which it keeps one byte each where it can: a
        // UTF-16 copy first would cost twice the text and another pass (the parser's answer is
        // megabytes). At a lone surrogate the engine stops short without a word, so a text that
        // came out with fewer units than it has goes the long way, where each becomes U+FFFD.
        const size_t room = JSStringGetMaximumUTF8CStringSize(FRef);
        // A failed allocation is no error: nothrow gives null and the text takes the UTF-16 route
        // below. The written count includes the closing NUL, hence the minus 1.
        if (std::unique_ptr<char[]> buffer{new (std::nothrow) char[room]}) {
            const size_t written = JSStringGetUTF8CString(FRef, buffer.get(), room);
            const std::string_view out(buffer.get(), written > 0 ? written - 1 : 0);
            if (written > 0 && Utf16Units(out) == JSStringGetLength(FRef)) return std::string(out);
        }
        return WideToUTF8(std::u16string_view(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(FRef)),
                                              JSStringGetLength(FRef)));
    }

private:
    JSStringRef FRef = nullptr;
};

// ---- handle tables ----

struct TIsolateEntry {
    JSContextGroupRef Group = nullptr;
};

// Ties a program handle to one engine context and keeps the values the program holds from being
// collected. The tables share ownership with calls in progress, so a call that has looked the
// entry up still has it after it leaves the tables. Js itself is released by DropContext, whoever
// still holds the entry.
struct TContextEntry {
    TScriptHandle Handle = 0;
    JSGlobalContextRef Js = nullptr;
    // Read without Lock. Null means that errors are not passed on, which is how a context starts.
    std::atomic<TScriptErrorCallback> OnError{nullptr};

    std::mutex Lock;  // guards the tables below; never held while the engine runs
    // Each entry stands for one JSValueProtect, undone by Remove or DropContext. One engine value
    // may be filed under several handles, because the engine counts protections.
    std::unordered_map<TScriptHandle, JSValueRef> Values;
    std::unordered_map<TScriptHandle, std::string> Scripts;
    TScriptHandle NextHandle = 1;
    std::string BaseFolder;

    // Protects V (outside our lock) and files it under a new handle.
    TScriptHandle Add(JSValueRef v) {
        JSValueProtect(Js, v);
        std::lock_guard g(Lock);
        TScriptHandle h = NextHandle++;
        // 0 is skipped when the counter wraps, as it means failure to callers and the global
        // object to Target.
        if (h == 0) h = NextHandle++;
        Values.emplace(h, v);
        return h;
    }
    JSValueRef Get(TScriptHandle h) {
        std::lock_guard g(Lock);
        auto it = Values.find(h);
        return it == Values.end() ? nullptr : it->second;
    }
    // Takes the entry out under the lock and unprotects after it, because that call enters the
    // engine. A handle that is unknown or was removed before is ignored, so one handle can't give
    // up its protection twice.
    void Remove(TScriptHandle h) {
        JSValueRef v = nullptr;
        {
            std::lock_guard g(Lock);
            auto it = Values.find(h);
            if (it == Values.end()) return;
            v = it->second;
            Values.erase(it);
        }
        JSValueUnprotect(Js, v);
    }
    std::string GetBaseFolder() {
        std::lock_guard g(Lock);
        return BaseFolder;
    }
};

// Registry of isolates and contexts, which draw their handles from one counter. Contexts and ByJs
// point to the same entries and must change together under Lock: the first serves calls from the
// program, the second host functions, which get just an engine context.
struct TTables {
    std::mutex Lock;
    TScriptHandle NextHandle = 1;
    std::unordered_map<TScriptHandle, TIsolateEntry> Isolates;
    std::unordered_map<TScriptHandle, std::shared_ptr<TContextEntry>> Contexts;
    std::unordered_map<JSGlobalContextRef, std::shared_ptr<TContextEntry>> ByJs;
};

TTables& Tables() {
    static TTables* t = new TTables;  // outlives every static destructor that may release a context
    return *t;
}

std::shared_ptr<TContextEntry> FindCtx(TScriptHandle h) {
    auto& t = Tables();
    std::lock_guard g(t.Lock);
    auto it = t.Contexts.find(h);
    return it == t.Contexts.end() ? nullptr : it->second;
}

std::shared_ptr<TContextEntry> FindCtx(JSContextRef js) {
    auto& t = Tables();
    std::lock_guard g(t.Lock);
    auto it = t.ByJs.find(JSContextGetGlobalContext(js));
    return it == t.ByJs.end() ? nullptr : it->second;
}

// The buffer is cut at the NUL that getcwd writes. On failure, for instance when the folder was
// deleted, "/" is returned so that callers still have an absolute folder.
std::string CurrentFolder() {
    std::string buf(4096, '\0');
    if (!getcwd(buf.data(), buf.size())) return "/";
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// Absolute form of a file name: relative names are taken from Base (or the current folder).
std::string Absolute(std::string_view name, const std::string& base) {
    if (!name.empty() && name[0] == '/') return std::string(name);
    std::string dir = base.empty() ? CurrentFolder() : base;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + std::string(name);
}

// Converting an object may run its toString in script, which may throw; the engine then returns no
// string and the placeholder is used. JsStr takes over the reference and releases it.
std::string ValueText(JSContextRef js, JSValueRef v) {
    JSValueRef exc = nullptr;
    JSStringRef s = JSValueToStringCopy(js, v, &exc);
    if (!s) return "(unprintable value)";
    return JsStr(s).Utf8();
}

// Gives 0 for a missing property, a throwing getter, a non-number and a value outside 0 to
// INT32_MAX, so 0 can mean not known. NaN fails both comparisons and lands there too.
int32_t IntProperty(JSContextRef js, JSValueRef obj, const char* name) {
    if (!JSValueIsObject(js, obj)) return 0;
    JSValueRef exc = nullptr;
    JsStr n(name);
    JSValueRef v = JSObjectGetProperty(js, (JSObjectRef)obj, n.get(), &exc);
    if (exc || !JSValueIsNumber(js, v)) return 0;
    double d = JSValueToNumber(js, v, &exc);
    return (d >= 0 && d <= INT32_MAX) ? int32_t(d) : 0;
}

// Hands an exception thrown in the engine to the context's error callback, if one is set.
void Report(TContextEntry& c, JSValueRef exc) {
    // Loaded once, since SetErrorCallback may clear it between the test and the call. The text
    // belongs to this function, so a callback must copy what it wants to keep. A thrown value that
    // is no object, such as a string, reports line and column 0.
    TScriptErrorCallback cb = c.OnError.load();
    if (!cb || !exc) return;
    std::string text = ValueText(c.Js, exc);
    int32_t line = IntProperty(c.Js, exc, "line");
    int32_t column = IntProperty(c.Js, exc, "column");
    cb(c.Handle, text.c_str(), line, column);
}

void ReportText(TContextEntry& c, const std::string& text) {
    if (TScriptErrorCallback cb = c.OnError.load()) cb(c.Handle, text.c_str(), 0, 0);
}

JSObjectRef Target(TContextEntry& c, TScriptHandle object) {
    // Handle 0 names the global object. Unknown handles and primitive values give null, which
    // callers turn into false without a report.
    if (object == 0) return JSContextGetGlobalObject(c.Js);
    JSValueRef v = c.Get(object);
    if (!v || !JSValueIsObject(c.Js, v)) return nullptr;
    return (JSObjectRef)v;
}

bool IsWholeInt32(double d) {
    // -0 is kept out because an int32_t can't carry its sign. 3.0 passes; 3.5 and 2147483648 do
    // not.
    return std::isfinite(d) && d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX && !(d == 0 && std::signbit(d));
}

// The language's ToInt32.
int32_t ToInt32(double d) {
    if (!std::isfinite(d)) return 0;
    // Reduces modulo 2^32: 4294967297 gives 1, and -1 becomes 4294967295 with the correction and
    // ends as -1. The correction is needed because casting a negative double such as -1 to
    // uint32_t is undefined.
    double t = std::fmod(std::trunc(d), 4294967296.0);
    if (t < 0) t += 4294967296.0;
    return int32_t(uint32_t(t));
}

// ---- host functions ----

void WriteConsole(FILE* f, JSContextRef js, size_t argc, const JSValueRef argv[]) {
    // The whole line is built before outLock is taken, because a conversion may run script that
    // itself writes to the console and would wait for the same lock.
    std::string line;
    for (size_t i = 0; i < argc; ++i) {
        if (i) line += ' ';
        JSValueRef v = argv[i];
        // The object test comes before JSObjectIsFunction, whose cast is valid for objects alone.
        // Strings would gain quotes as JSON and functions have no JSON form, so both go through
        // ValueText.
        bool plain = JSValueIsString(js, v) || !JSValueIsObject(js, v) || JSObjectIsFunction(js, (JSObjectRef)v);
        if (!plain) {
            JSValueRef exc = nullptr;
            JSStringRef json = JSValueCreateJSONString(js, v, 0, &exc);
            if (json && !exc) {
                line += JsStr(json).Utf8();
                continue;
            }
            // JSON fails on a cyclic object, for example; such an argument falls through to its
            // plain string form and the script sees no exception.
            if (json) JSStringRelease(json);
        }
        line += ValueText(js, v);
    }
    line += '\n';
    static std::mutex outLock;
    std::lock_guard g(outLock);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
}

JSValueRef ConsoleOut(JSContextRef js, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
    WriteConsole(stdout, js, argc, argv);
    return JSValueMakeUndefined(js);
}

JSValueRef ConsoleErr(JSContextRef js, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
    WriteConsole(stderr, js, argc, argv);
    return JSValueMakeUndefined(js);
}

// DontEnum keeps the function out of for-in loops and Object.keys. Until it is stored, the new
// function is held by the local pointer alone, which the engine's scan of the C stack finds.
void SetFunction(JSContextRef js, JSObjectRef obj, const char* name, JSObjectCallAsFunctionCallback cb) {
    JsStr n(name);
    JSObjectRef fn = JSObjectMakeFunctionWithCallback(js, n.get(), cb);
    JSObjectSetProperty(js, obj, n.get(), fn, kJSPropertyAttributeDontEnum, nullptr);
}

void InstallConsole(JSGlobalContextRef js) {
    JSObjectRef console = JSObjectMake(js, nullptr, nullptr);
    for (const char* name : {"log", "info", "debug"}) SetFunction(js, console, name, ConsoleOut);
    for (const char* name : {"warn", "error", "trace"}) SetFunction(js, console, name, ConsoleErr);
    JsStr n("console");
    JSObjectSetProperty(js, JSContextGetGlobalObject(js), n.get(), console, kJSPropertyAttributeDontEnum, nullptr);
}

// Leaves an Error object in the exception slot. The engine throws it when the host function
// returns and ignores the returned value, so a host function returns this result at once.
JSValueRef Throw(JSContextRef js, JSValueRef* exception, const std::string& message) {
    JsStr m(message);
    JSValueRef arg = JSValueMakeString(js, m.get());
    *exception = JSObjectMakeError(js, 1, &arg, nullptr);
    return JSValueMakeUndefined(js);
}

std::string ArgText(JSContextRef js, size_t argc, const JSValueRef argv[], size_t i) {
    return i < argc ? ValueText(js, argv[i]) : std::string();
}

// host.readFile(path): the file's text (UTF-8).
JSValueRef HostReadFile(JSContextRef js, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                        JSValueRef* exception) {
    std::string name = ArgText(js, argc, argv, 0), bytes;
    if (!ReadFileBytes(name, bytes)) return Throw(js, exception, "Cannot read file '" + name + "'");
    JsStr s(bytes);
    return JSValueMakeString(js, s.get());
}

// host.stat(path): 0 missing, 1 file, 2 folder.
JSValueRef HostStat(JSContextRef js, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
    std::string name = ArgText(js, argc, argv, 0);
    struct stat st {};
    int kind = 0;
    // stat follows symbolic links, so a link to a file counts as a file. Devices and sockets give
    // 0 like missing names, so the loader passes them over.
    if (!name.empty() && ::stat(name.c_str(), &st) == 0) kind = S_ISDIR(st.st_mode) ? 2 : S_ISREG(st.st_mode) ? 1 : 0;
    return JSValueMakeNumber(js, kind);
}

JSValueRef HostRealPath(JSContextRef js, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
    std::string name = ArgText(js, argc, argv, 0);
    // With a null buffer realpath allocates the result with malloc, so it is freed here. The
    // loader uses the resolved name as its cache key, so a module reached through two links is
    // loaded once. If resolving fails, the name goes back unchanged.
    if (char* r = ::realpath(name.c_str(), nullptr)) {
        name = r;
        std::free(r);
    }
    JsStr s(name);
    return JSValueMakeString(js, s.get());
}

// host.baseFolder(): where relative names of top-level code are taken from.
JSValueRef HostBaseFolder(JSContextRef js, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    // FindCtx gives null while a context is still being set up, since MakeContext files it last;
    // the current folder serves then.
    auto c = FindCtx(js);
    std::string base = c ? c->GetBaseFolder() : std::string();
    JsStr s(base.empty() ? CurrentFolder() : base);
    return JSValueMakeString(js, s.get());
}

// host.compile(source, fileName): the module function (exports, require, module, __filename, __dirname).
JSValueRef HostCompile(JSContextRef js, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                       JSValueRef* exception) {
    std::string source = ArgText(js, argc, argv, 0), file = ArgText(js, argc, argv, 1);
    if (source.size() >= 2 && source[0] == '#' && source[1] == '!') {
        size_t eol = source.find('\n');
        source.replace(0, eol == std::string::npos ? source.size() : eol, "");  // keep line numbers
    }
    static const char* const names[] = {"exports", "require", "module", "__filename", "__dirname"};
    JSStringRef params[5];
    for (int i = 0; i < 5; ++i) params[i] = JSStringCreateWithUTF8CString(names[i]);
    JsStr body(source), url(file);
    // The five parameters must stay in the order in which the loader's _compile passes its
    // arguments. A syntax error goes into the caller's exception slot, so require throws it in the
    // script.
    JSObjectRef fn = JSObjectMakeFunction(js, nullptr, 5, params, body.get(), file.empty() ? nullptr : url.get(), 1,
                                          exception);
    for (auto p : params) JSStringRelease(p);
    return fn ? (JSValueRef)fn : JSValueMakeUndefined(js);
}

// The CommonJS loader of Node flavour contexts. Only the program's own scripts and packages are
// loaded: there are no built-in modules, so require("fs") fails like any unknown name.
const char* const kModuleLoader = R"JS((function (host) {
  'use strict';
  var global = this;
  function isAbs(p) { return p.charAt(0) === '/'; }
  function normalize(p) {
    var abs = isAbs(p), parts = p.split('/'), out = [];
    for (var i = 0; i < parts.length; i++) {
      var s = parts[i];
      if (s === '' || s === '.') continue;
      if (s === '..') { if (out.length && out[out.length - 1] !== '..') out.pop(); else if (!abs) out.push('..'); }
      else out.push(s);
    }
    var r = (abs ? '/' : '') + out.join('/');
    return r || (abs ? '/' : '.');
  }
  function join(a, b) { return normalize(isAbs(b) ? b : a + '/' + b); }
  function dirname(p) { var i = p.lastIndexOf('/'); return i < 0 ? '.' : i === 0 ? '/' : p.slice(0, i); }
  function stripBOM(t) { return t.charCodeAt(0) === 0xFEFF ? t.slice(1) : t; }
  function tryFile(p) { return host.stat(p) === 1 ? p : null; }
  function tryExtensions(p) { return tryFile(p) || tryFile(p + '.js') || tryFile(p + '.json'); }
  function tryIndex(p) { return tryFile(p + '/index.js') || tryFile(p + '/index.json'); }
  function tryDirectory(p) {
    if (host.stat(p) !== 2) return null;
    var pkg = tryFile(p + '/package.json');
    if (pkg) {
      var main;
      try { main = JSON.parse(stripBOM(host.readFile(pkg))).main; } catch (e) { main = undefined; }
      if (typeof main === 'string' && main) {
        var m = join(p, main), f = tryExtensions(m) || tryIndex(m);
        if (f) return f;
      }
    }
    return tryIndex(p);
  }
  function modulePaths(from) {
    var paths = [], d = from;
    for (;;) {
      if (!/\/node_modules$/.test(d)) paths.push(d === '/' ? '/node_modules' : d + '/node_modules');
      if (d === '/' || d === '.') break;
      d = dirname(d);
    }
    return paths;
  }
  function fromDir(parent) { return parent && parent.filename ? dirname(parent.filename) : host.baseFolder(); }
  function resolve(request, parent) {
    if (typeof request !== 'string' || request === '')
      throw new TypeError('The "id" argument must be a non-empty string');
    var from = fromDir(parent), found = null;
    if (isAbs(request) || request === '.' || request === '..' ||
        request.slice(0, 2) === './' || request.slice(0, 3) === '../') {
      var p = isAbs(request) ? normalize(request) : join(from, request);
      found = tryExtensions(p) || tryDirectory(p);
    } else {
      var paths = modulePaths(from);
      for (var i = 0; i < paths.length && !found; i++) {
        var q = paths[i] + '/' + request;
        found = tryExtensions(q) || tryDirectory(q);
      }
    }
    if (!found) {
      var err = new Error("Cannot find module '" + request + "'");
      err.code = 'MODULE_NOT_FOUND';
      throw err;
    }
    return host.realpath(found);
  }
  function Module(id, parent) {
    this.id = id || '';
    this.exports = {};
    this.parent = parent || null;
    this.filename = null;
    this.loaded = false;
    this.children = [];
    this.paths = [];
    if (parent && parent.children) parent.children.push(this);
  }
  Module._cache = Object.create(null);
  function makeRequire(mod) {
    function require(id) { return load(id, mod); }
    require.resolve = function (id) { return resolve(id, mod); };
    require.cache = Module._cache;
    require.main = mainModule;
    return require;
  }
  Module.prototype.require = function (id) { return load(id, this); };
  Module.prototype._compile = function (content, filename) {
    filename = filename ? String(filename) : '';
    if (filename && !this.filename) this.filename = filename;
    var dir = this.filename ? dirname(this.filename) : host.baseFolder();
    this.paths = modulePaths(dir);
    var fn = host.compile(String(content), filename);
    return fn.call(this.exports, this.exports, makeRequire(this), this, filename, dir);
  };
  function load(request, parent) {
    var filename = resolve(request, parent);
    var cached = Module._cache[filename];
    if (cached) return cached.exports;
    var m = new Module(filename, parent);
    m.filename = filename;
    Module._cache[filename] = m;
    var ok = false;
    try {
      var text = stripBOM(host.readFile(filename));
      if (/\.json$/i.test(filename)) m.exports = JSON.parse(text);
      else m._compile(text, filename);
      ok = true;
    } finally {
      if (!ok) delete Module._cache[filename];
    }
    m.loaded = true;
    return m.exports;
  }
  var mainModule = new Module('.', null);
  function define(name, value) {
    Object.defineProperty(global, name, { value: value, writable: true, configurable: true, enumerable: false });
  }
  define('module', mainModule);
  define('require', makeRequire(mainModule));
}))JS";

// Evaluating the loader text just yields a function; calling it with the host object defines
// module and require. host is passed as an argument and not set as a global. The loader files a
// module in its cache before running it, so a cycle of requires gets the partly filled exports,
// and takes it out again when loading throws.
bool InstallModuleLoader(JSGlobalContextRef js) {
    JSValueRef exc = nullptr;
    JsStr src(kModuleLoader), url("orvik:module-loader");
    JSValueRef fn = JSEvaluateScript(js, src.get(), nullptr, url.get(), 1, &exc);
    if (exc || !fn || !JSValueIsObject(js, fn)) return false;
    JSObjectRef host = JSObjectMake(js, nullptr, nullptr);
    SetFunction(js, host, "readFile", HostReadFile);
    SetFunction(js, host, "stat", HostStat);
    SetFunction(js, host, "realpath", HostRealPath);
    SetFunction(js, host, "baseFolder", HostBaseFolder);
    SetFunction(js, host, "compile", HostCompile);
    JSValueRef arg = host;
    JSObjectCallAsFunction(js, (JSObjectRef)fn, JSContextGetGlobalObject(js), 1, &arg, &exc);
    return exc == nullptr;
}

// Creates and equips the engine context first and files the entry last, so a handle is given out
// just for a context that is ready. On failure the result is 0 and nothing is filed.
TScriptHandle MakeContext(TScriptHandle isolate, bool node) {
    auto& t = Tables();
    JSContextGroupRef group = nullptr;
    {
        std::lock_guard g(t.Lock);
        auto it = t.Isolates.find(isolate);
        if (it == t.Isolates.end()) return 0;
        group = it->second.Group;
    }
    // Runs without the table lock, as the engine is entered here. The new context retains its
    // group, so the isolate may be disposed while the context lives.
    JSGlobalContextRef js = JSGlobalContextCreateInGroup(group, nullptr);
    if (!js) return 0;
    InstallConsole(js);
    if (node && !InstallModuleLoader(js)) {
        JSGlobalContextRelease(js);
        return 0;
    }
    auto c = std::make_shared<TContextEntry>();
    c->Js = js;
    std::lock_guard g(t.Lock);
    c->Handle = t.NextHandle++;
    t.Contexts.emplace(c->Handle, c);
    t.ByJs.emplace(js, c);
    return c->Handle;
}

// The entry leaves both tables first, so new lookups fail and a second call with the same handle
// returns early. The values are swapped out under the lock and unprotected after it. The context
// is released last, because JSValueUnprotect needs it alive.
void DropContext(TScriptHandle context) {
    std::shared_ptr<TContextEntry> c;
    {
        auto& t = Tables();
        std::lock_guard g(t.Lock);
        auto it = t.Contexts.find(context);
        if (it == t.Contexts.end()) return;
        c = it->second;
        t.Contexts.erase(it);
        t.ByJs.erase(c->Js);
    }
    std::unordered_map<TScriptHandle, JSValueRef> values;
    {
        std::lock_guard g(c->Lock);
        values.swap(c->Values);
        c->Scripts.clear();
    }
    for (auto& [h, v] : values) JSValueUnprotect(c->Js, v);
    JSGlobalContextRelease(c->Js);
}

// The program's error callback: hands the error to the live engine context with that handle.
void ProgramErrorCallback(TScriptHandle context, const char* text, int32_t v1, int32_t v2) {
    TScriptContext* ctx = nullptr;
    if (!TScriptContext::FindContext(context, ctx)) return;
    TScriptErrorInfo info{text ? text : "", v1, v2};
    ctx->DoError(info);
}

// Runs Fn with the context entry, or yields Fail when the handle is unknown.
#define WITH_CTX(context, fail)   \
    auto c = FindCtx(context);    \
    if (!c) return fail;          \
    JSGlobalContextRef js = c->Js

}  // namespace

// ---- Tv8API ----

TScriptHandle Tv8API::NewIsolate() {
    JSContextGroupRef g = JSContextGroupCreate();
    if (!g) return 0;
    auto& t = Tables();
    std::lock_guard l(t.Lock);
    TScriptHandle h = t.NextHandle++;
    t.Isolates.emplace(h, TIsolateEntry{g});
    return h;
}

// Gives back the isolate's own reference. Contexts made from it hold the group themselves and stay
// in the tables until each is destroyed.
void Tv8API::DisposeIsolate(TScriptHandle isolate) {
    JSContextGroupRef g = nullptr;
    {
        auto& t = Tables();
        std::lock_guard l(t.Lock);
        auto it = t.Isolates.find(isolate);
        if (it == t.Isolates.end()) return;
        g = it->second.Group;
        t.Isolates.erase(it);
    }
    JSContextGroupRelease(g);
}

TScriptHandle Tv8API::NewContext(TScriptHandle isolate) { return MakeContext(isolate, false); }
void Tv8API::DestroyContext(TScriptHandle context) { DropContext(context); }
TScriptHandle TNodeAPI::NewContext(TScriptHandle isolate) { return MakeContext(isolate, true); }
void TNodeAPI::DestroyContext(TScriptHandle context) { DropContext(context); }

// Checks the syntax without running the script and files a copy of the source. A syntax error goes
// to the error callback and leaves script at 0. The lock is taken once the engine has finished.
bool Tv8API::Compile(TScriptHandle context, std::string_view source, TScriptHandle& script) {
    script = 0;
    WITH_CTX(context, false);
    JsStr src(source);
    JSValueRef exc = nullptr;
    if (!JSCheckScriptSyntax(js, src.get(), nullptr, 1, &exc)) {
        Report(*c, exc);
        return false;
    }
    std::lock_guard g(c->Lock);
    script = c->NextHandle++;
    c->Scripts.emplace(script, std::string(source));
    return true;
}

// A url, when given, names the source in the engine's errors. value is written on success alone,
// so callers set it to 0 beforehand; the new handle is the caller's to dispose.
static bool Evaluate(TContextEntry& c, std::string_view source, const std::string& url, TScriptHandle& value) {
    JsStr src(source);
    std::unique_ptr<JsStr> u;
    if (!url.empty()) u = std::make_unique<JsStr>(url);
    JSValueRef exc = nullptr;
    JSValueRef v = JSEvaluateScript(c.Js, src.get(), nullptr, u ? u->get() : nullptr, 1, &exc);
    if (exc || !v) {
        Report(c, exc);
        return false;
    }
    value = c.Add(v);
    return true;
}

bool Tv8API::Execute(TScriptHandle context, std::string_view source, TScriptHandle& value) {
    value = 0;
    WITH_CTX(context, false);
    (void)js;
    return Evaluate(*c, source, {}, value);
}

bool Tv8API::ExecuteFile(TScriptHandle context, std::string_view fileName, TScriptHandle& value) {
    value = 0;
    WITH_CTX(context, false);
    (void)js;
    std::string name = Absolute(fileName, c->GetBaseFolder()), bytes;
    // An empty name is refused before reading, because Absolute would turn it into the base folder
    // itself. The message carries the name as given, not the expanded one.
    if (fileName.empty() || !ReadFileBytes(name, bytes)) {
        ReportText(*c, "Error: Cannot read file '" + std::string(fileName) + "'");
        return false;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return Evaluate(*c, bytes, name, value);
}

void Tv8API::DisposeValue(TScriptHandle context, TScriptHandle value) {
    // Does nothing once the context is gone: DropContext has already unprotected its values, so a
    // wrapper may dispose its handle late.
    if (auto c = FindCtx(context)) c->Remove(value);
}
void Tv8API::DisposeObject(TScriptHandle context, TScriptHandle object) { DisposeValue(context, object); }
void Tv8API::DisposeArray(TScriptHandle context, TScriptHandle array) { DisposeValue(context, array); }
void Tv8API::DisposeFunction(TScriptHandle context, TScriptHandle function) { DisposeValue(context, function); }
void Tv8API::DisposeScript(TScriptHandle context, TScriptHandle script) {
    if (auto c = FindCtx(context)) {
        std::lock_guard g(c->Lock);
        c->Scripts.erase(script);
    }
}

bool Tv8API::GetPropertyValue(TScriptHandle context, std::string_view name, TScriptHandle& value,
                              TScriptHandle object) {
    value = 0;
    WITH_CTX(context, false);
    JSObjectRef target = Target(*c, object);
    if (!target) return false;
    JsStr n(name);
    // Tells a missing property, which gives false without a report, from one that exists with the
    // value undefined, which gives true and a handle. The read below may run a getter, whose
    // exception is reported.
    if (!JSObjectHasProperty(js, target, n.get())) return false;
    JSValueRef exc = nullptr;
    JSValueRef v = JSObjectGetProperty(js, target, n.get(), &exc);
    if (exc || !v) {
        Report(*c, exc);
        return false;
    }
    value = c->Add(v);
    return true;
}

bool Tv8API::SetPropertyValue(TScriptHandle context, std::string_view name, TScriptHandle value,
                              TScriptHandle object) {
    WITH_CTX(context, false);
    JSObjectRef target = Target(*c, object);
    JSValueRef v = c->Get(value);
    if (!target || !v) return false;
    JsStr n(name);
    JSValueRef exc = nullptr;
    JSObjectSetProperty(js, target, n.get(), v, kJSPropertyAttributeNone, &exc);
    if (exc) {
        Report(*c, exc);
        return false;
    }
    return true;
}

// One unknown argument handle ends in false, with the function not run and nothing reported. The
// argument vector lies on the heap, which the engine's stack scan does not cover, so the handles
// keep the arguments alive and must stay filed until the call returns. With a null self the engine
// uses the global object as this.
static bool CallWith(TContextEntry& c, JSObjectRef fn, JSObjectRef self, TScriptHandle& result,
                     const TScriptHandle* args, int count) {
    std::vector<JSValueRef> argv(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        argv[i] = c.Get(args[i]);
        if (!argv[i]) return false;
    }
    JSValueRef exc = nullptr;
    JSValueRef r = JSObjectCallAsFunction(c.Js, fn, self, argv.size(), argv.data(), &exc);
    if (exc || !r) {
        Report(c, exc);
        return false;
    }
    result = c.Add(r);
    return true;
}

bool Tv8API::CallFunction(TScriptHandle context, std::string_view name, TScriptHandle object,
                          TScriptHandle& result, const TScriptHandle* args, int count) {
    result = 0;
    // C++ exceptions, such as a failed allocation or one from the error callback, end here and
    // become false, with result still 0.
    try {
        WITH_CTX(context, false);
        JSObjectRef target = Target(*c, object);
        if (!target) return false;
        JsStr n(name);
        JSValueRef exc = nullptr;
        JSValueRef fn = JSObjectGetProperty(js, target, n.get(), &exc);
        if (exc) {
            Report(*c, exc);
            return false;
        }
        // A missing function is not reported; the false result looks the same as for a wrong
        // handle. The object searched becomes this in the call.
        if (!fn || !JSValueIsObject(js, fn) || !JSObjectIsFunction(js, (JSObjectRef)fn)) return false;
        return CallWith(*c, (JSObjectRef)fn, target, result, args, count);
    } catch (...) {
        LogCaught("Calling the script function " + std::string(name));
        return false;
    }
}

bool Tv8API::FunctionCall(TScriptHandle context, TScriptHandle function, TScriptHandle receiver,
                          TScriptHandle& result, const TScriptHandle* args, int count) {
    result = 0;
    try {
        WITH_CTX(context, false);
        JSValueRef fn = c->Get(function);
        if (!fn || !JSValueIsObject(js, fn) || !JSObjectIsFunction(js, (JSObjectRef)fn)) return false;
        // Receiver 0 leaves this to the engine's default, the global object. A receiver that is
        // given but unknown or no object fails instead of falling back to it.
        JSObjectRef self = nullptr;
        if (receiver) {
            self = Target(*c, receiver);
            if (!self) return false;
        }
        return CallWith(*c, (JSObjectRef)fn, self, result, args, count);
    } catch (...) {
        LogCaught("Calling a script function");
        return false;
    }
}

// This test and those after it answer false for an unknown handle as well as for another type.
// Arrays and functions are objects too, so to tell them apart a caller asks the narrower tests
// first.
bool Tv8API::IsValueObject(TScriptHandle context, TScriptHandle value) {
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    return v && JSValueIsObject(js, v);
}

bool Tv8API::IsValueArray(TScriptHandle context, TScriptHandle value) {
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    return v && JSValueIsArray(js, v);
}

bool Tv8API::IsValueString(TScriptHandle context, TScriptHandle value) {
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    return v && JSValueIsString(js, v);
}

bool Tv8API::IsValueInteger(TScriptHandle context, TScriptHandle value) {
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    if (!v || !JSValueIsNumber(js, v)) return false;
    // The language has one number type, so the value decides: 3.0 counts as an integer, 3.5 and -0
    // do not.
    return IsWholeInt32(JSValueToNumber(js, v, nullptr));
}

bool Tv8API::IsValueBoolean(TScriptHandle context, TScriptHandle value) {
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    return v && JSValueIsBoolean(js, v);
}

bool Tv8API::IsValueFunction(TScriptHandle context, TScriptHandle value) {
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    return v && JSValueIsObject(js, v) && JSObjectIsFunction(js, (JSObjectRef)v);
}

bool Tv8API::IsValueNull(TScriptHandle context, TScriptHandle value) {
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    return v && JSValueIsNull(js, v);
}

bool Tv8API::IntegerToValue(TScriptHandle context, int32_t n, TScriptHandle& value) {
    value = 0;
    WITH_CTX(context, false);
    value = c->Add(JSValueMakeNumber(js, n));
    return true;
}

bool Tv8API::BooleanToValue(TScriptHandle context, bool b, TScriptHandle& value) {
    value = 0;
    WITH_CTX(context, false);
    value = c->Add(JSValueMakeBoolean(js, b));
    return true;
}

bool Tv8API::StringToValue(TScriptHandle context, std::string_view text, TScriptHandle& value) {
    value = 0;
    WITH_CTX(context, false);
    JsStr s(text);
    value = c->Add(JSValueMakeString(js, s.get()));
    return true;
}

// Object, array and function handles are value handles of the same table; converting one into
// another makes a new handle of its own, since each wrapper disposes its handle.
static bool Rehandle(TScriptHandle context, TScriptHandle from, TScriptHandle& to,
                     bool (*accept)(JSContextRef, JSValueRef)) {
    // Both handles refer to the same engine value, so a change made through one shows through the
    // other, and disposing one leaves the other valid.
    to = 0;
    auto c = FindCtx(context);
    if (!c) return false;
    JSValueRef v = c->Get(from);
    if (!v || (accept && !accept(c->Js, v))) return false;
    to = c->Add(v);
    return true;
}

// Plain functions of one signature, so that Rehandle can take them as a pointer. Arrays and
// functions pass AcceptObject too, while AcceptArray turns other objects away.
static bool AcceptObject(JSContextRef js, JSValueRef v) { return JSValueIsObject(js, v); }
static bool AcceptArray(JSContextRef js, JSValueRef v) { return JSValueIsArray(js, v); }
static bool AcceptFunction(JSContextRef js, JSValueRef v) {
    return JSValueIsObject(js, v) && JSObjectIsFunction(js, (JSObjectRef)v);
}

bool Tv8API::ObjectToValue(TScriptHandle context, TScriptHandle object, TScriptHandle& value) {
    return Rehandle(context, object, value, AcceptObject);
}
bool Tv8API::ArrayToValue(TScriptHandle context, TScriptHandle array, TScriptHandle& value) {
    return Rehandle(context, array, value, AcceptArray);
}
bool Tv8API::FunctionToValue(TScriptHandle context, TScriptHandle function, TScriptHandle& value) {
    return Rehandle(context, function, value, AcceptFunction);
}
bool Tv8API::ValueToObject(TScriptHandle context, TScriptHandle value, TScriptHandle& object) {
    return Rehandle(context, value, object, AcceptObject);
}
bool Tv8API::ValueToArray(TScriptHandle context, TScriptHandle value, TScriptHandle& array) {
    return Rehandle(context, value, array, AcceptArray);
}
bool Tv8API::ValueToFunction(TScriptHandle context, TScriptHandle value, TScriptHandle& function) {
    return Rehandle(context, value, function, AcceptFunction);
}

bool Tv8API::ValueToInteger(TScriptHandle context, TScriptHandle value, int32_t& n) {
    n = 0;
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    if (!v) return false;
    JSValueRef exc = nullptr;
    // Follows the language's number conversion, which may run valueOf: the text "12" gives 12, 3.9
    // ends as 3, and "x" becomes NaN and so 0, with true returned.
    double d = JSValueToNumber(js, v, &exc);
    if (exc) {
        Report(*c, exc);
        return false;
    }
    n = ToInt32(d);
    return true;
}

bool Tv8API::ValueToBoolean(TScriptHandle context, TScriptHandle value, bool& b) {
    b = false;
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    if (!v) return false;
    // The truth conversion runs no script, so there is no exception path: 0, NaN and an empty text
    // give false, an ordinary object gives true.
    b = JSValueToBoolean(js, v);
    return true;
}

bool Tv8API::ValueToString(TScriptHandle context, TScriptHandle value, char* buffer, int bufferSize,
                           int& fullLength) {
    fullLength = 0;
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    if (!v) return false;
    JSValueRef exc = nullptr;
    JSStringRef s = JSValueToStringCopy(js, v, &exc);
    if (exc || !s) {
        if (s) JSStringRelease(s);
        Report(*c, exc);
        return false;
    }
    std::string text = JsStr(s).Utf8();
    // fullLength is the size of the whole text even when the buffer is smaller: "abcdef" into 4
    // bytes copies "abcd" and sets 6. A null buffer can be passed first to learn the size. No NUL
    // is added, and a cut may fall inside a multi-byte character.
    fullLength = text.size() > size_t(INT_MAX) ? INT_MAX : int(text.size());
    if (buffer && bufferSize > 0) std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), size_t(bufferSize)));
    return true;
}

bool Tv8API::ValueToText(TScriptHandle context, TScriptHandle value, std::string& text) {
    text.clear();
    WITH_CTX(context, false);
    JSValueRef v = c->Get(value);
    if (!v) return false;
    JSValueRef exc = nullptr;
    JSStringRef s = JSValueToStringCopy(js, v, &exc);
    if (exc || !s) {
        if (s) JSStringRelease(s);
        Report(*c, exc);
        return false;
    }
    text = JsStr(s).Utf8();
    return true;
}

int32_t Tv8API::GetArrayLength(TScriptHandle context, TScriptHandle array) {
    WITH_CTX(context, 0);
    JSValueRef v = c->Get(array);
    if (!v || !JSValueIsArray(js, v)) return 0;
    return IntProperty(js, v, "length");
}

bool Tv8API::GetArrayElement(TScriptHandle context, TScriptHandle array, int32_t index, TScriptHandle& value) {
    value = 0;
    WITH_CTX(context, false);
    JSValueRef a = c->Get(array);
    // Objects that are not arrays are accepted as well. An index past the end normally gives
    // undefined and true. A negative one is refused because the cast to unsigned would make it a
    // huge index.
    if (!a || !JSValueIsObject(js, a) || index < 0) return false;
    JSValueRef exc = nullptr;
    JSValueRef v = JSObjectGetPropertyAtIndex(js, (JSObjectRef)a, unsigned(index), &exc);
    if (exc || !v) {
        Report(*c, exc);
        return false;
    }
    value = c->Add(v);
    return true;
}

bool Tv8API::SetArrayElement(TScriptHandle context, TScriptHandle array, int32_t index, TScriptHandle value) {
    WITH_CTX(context, false);
    JSValueRef a = c->Get(array), v = c->Get(value);
    // Writing past the end grows an array as in the language: index 5 on an array of 2 makes its
    // length 6.
    if (!a || !v || !JSValueIsObject(js, a) || index < 0) return false;
    JSValueRef exc = nullptr;
    JSObjectSetPropertyAtIndex(js, (JSObjectRef)a, unsigned(index), v, &exc);
    if (exc) {
        Report(*c, exc);
        return false;
    }
    return true;
}

// Removes the element and closes the gap (splice), so deleting from the last index down keeps
// the lower indices valid.
bool Tv8API::DeleteArrayElement(TScriptHandle context, TScriptHandle array, int32_t index) {
    WITH_CTX(context, false);
    JSValueRef a = c->Get(array);
    // The range is checked here because splice accepts an index past the end and removes nothing,
    // which would look like success.
    if (!a || !JSValueIsArray(js, a) || index < 0 || index >= IntProperty(js, a, "length")) return false;
    JSValueRef exc = nullptr;
    JsStr splice("splice");
    JSValueRef fn = JSObjectGetProperty(js, (JSObjectRef)a, splice.get(), &exc);
    if (exc || !fn || !JSValueIsObject(js, fn) || !JSObjectIsFunction(js, (JSObjectRef)fn)) return false;
    JSValueRef args[2] = {JSValueMakeNumber(js, index), JSValueMakeNumber(js, 1)};
    JSObjectCallAsFunction(js, (JSObjectRef)fn, (JSObjectRef)a, 2, args, &exc);
    if (exc) {
        Report(*c, exc);
        return false;
    }
    return true;
}

bool Tv8API::DeleteObjectElement(TScriptHandle context, TScriptHandle object, std::string_view name) {
    WITH_CTX(context, false);
    JSObjectRef target = Target(*c, object);
    if (!target) return false;
    JsStr n(name);
    JSValueRef exc = nullptr;
    bool ok = JSObjectDeleteProperty(js, target, n.get(), &exc);
    if (exc) {
        Report(*c, exc);
        return false;
    }
    return ok;
}

void Tv8API::SetErrorCallback(TScriptHandle context, bool enable) {
    if (auto c = FindCtx(context)) c->OnError.store(enable ? &ProgramErrorCallback : nullptr);
}

bool Tv8API::SetBaseFolder(TScriptHandle context, std::string_view folder) {
    auto c = FindCtx(context);
    if (!c) return false;
    // A relative folder is fixed against the current folder now, so a later change of that folder
    // does not move it. Trailing slashes go ("/a//" becomes "/a") but "/" stays, and an empty
    // folder clears the setting.
    std::string f = folder.empty() ? std::string() : Absolute(folder, {});
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    std::lock_guard g(c->Lock);
    c->BaseFolder = f;
    return true;
}

// ---- globals ----

namespace {
struct TGlobals {
    TGlobals() {
        MaskFPUExceptions();
        V8 = MakeIntf<Tv8API>();
        Node = MakeIntf<TNodeAPI>();
    }
    IPtr<IScriptAPI> V8, Node;
};

TGlobals& Globals() {
    // Built on first use, so a static initialiser in another source file may ask for the API
    // before kInitialised has been set.
    static TGlobals g;
    return g;
}

// The main thread gets its floating-point setting when the program loads.
[[maybe_unused]] const bool kInitialised = (Globals(), true);
}  // namespace

const IPtr<IScriptAPI>& GlobalV8API() { return Globals().V8; }
const IPtr<IScriptAPI>& GlobalNodeAPI() { return Globals().Node; }

}  // namespace orvik

// The engine's synchronous full collection; the public JSGarbageCollect only hints at one.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace orvik {

namespace {

// The engine's own "delete all code" (compiled code, bytecode and the code cache of one engine),
// looked up by name: only some builds of the engine library export it.
void DropCompiledCode(JSContextGroupRef group) {
    using TLock = void (*)(void* holder, void* vm);
    using TUnlock = void (*)(void* holder);
    using TDeleteAllCode = void (*)(void* vm, int effort);
    // Looked up once and kept. If one of the three is absent, the function returns without effect
    // and CollectScriptGarbage still collects.
    static const auto lock = reinterpret_cast<TLock>(::dlsym(RTLD_DEFAULT, "_ZN3JSC12JSLockHolderC1ERNS_2VME"));
    static const auto unlock = reinterpret_cast<TUnlock>(::dlsym(RTLD_DEFAULT, "_ZN3JSC12JSLockHolderD1Ev"));
    static const auto drop =
        reinterpret_cast<TDeleteAllCode>(::dlsym(RTLD_DEFAULT, "_ZN3JSC2VM13deleteAllCodeENS_19DeleteAllCodeEffortE"));
    if (!lock || !unlock || !drop) return;
    // A context group is the engine's VM; the lock holder is one reference to it.
    void* vm = const_cast<OpaqueJSContextGroup*>(group);
    // Raw room for the lock object: lock builds it in place and unlock takes it down, so the two
    // must stay paired around drop.
    alignas(16) unsigned char holder[64];
    lock(holder, vm);
    drop(vm, 0);  // collections held off while the code goes
    unlock(holder);
}

}  // namespace

void CollectScriptGarbage(bool dropCode, bool trim) {
    // The entries are copied so that the table lock is free while the engine collects.
    std::vector<std::shared_ptr<TContextEntry>> contexts;
    {
        auto& t = Tables();
        std::lock_guard g(t.Lock);
        for (auto& [h, c] : t.Contexts) contexts.push_back(c);
    }
    // One collection per engine (context group) collects all of its contexts.
    std::unordered_set<JSContextGroupRef> done;
    // insert tells whether the group is new: with two contexts in one isolate and one in another,
    // the body runs twice, not three times.
    for (auto& c : contexts)
        if (done.insert(JSContextGetGroup(c->Js)).second) {
            if (dropCode) {
                DropCompiledCode(JSContextGetGroup(c->Js));
                // The collection right after the drop now and then keeps the last large request's
                // text alive for one more cycle: a second one frees it.
                JSSynchronousGarbageCollectForDebugging(c->Js);
            }
            JSSynchronousGarbageCollectForDebugging(c->Js);
        }
    // Comes after the collections, so that memory they freed can go back to the system.
    if (trim) TrimScriptMemory();
}

void TrimScriptMemory() { malloc_trim(0); }

int LiveScriptContextCount() {
    auto& t = Tables();
    std::lock_guard g(t.Lock);
    return int(t.Contexts.size());
}

int LiveScriptHandleCount(TScriptHandle context) {
    // Values and scripts not yet disposed are counted together, so a number that keeps growing
    // over balanced work points to handles left undisposed. An unknown context also gives 0.
    auto c = FindCtx(context);
    if (!c) return 0;
    std::lock_guard g(c->Lock);
    return int(c->Values.size() + c->Scripts.size());
}

}  // namespace orvik

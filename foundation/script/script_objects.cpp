/*
 * Wraps the handle-based script engine in reference-counted objects: a runtime owns an isolate, a
 * context runs inside it, and script, object, array, function and value wrappers each own one
 * engine handle. Calls turn native arguments into values, pass their handles to the engine and
 * wrap the handle that comes back. Wrappers keep their context alive, because their destructors
 * need it to give the handle back. A context that caches a function therefore refers to itself,
 * and the release hook breaks that ring. Live contexts are also listed process-wide, so that an
 * engine handle can be traced back to its context object.
 */
#include "foundation/script/script_objects.h"
#include "foundation/core/caught.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace orvik {

namespace {

// The live contexts in creation order. The engine's error callback may come from any thread that
// runs a context, so the list has a lock of its own (never held while a handler runs).
struct TContextRegistry {
    // Not recursive: a thread that holds it must not create, destroy or look up a context, since
    // each of these takes it again.
    std::mutex Lock;
    // Plain pointers that hold no reference, so being listed does not keep a context alive; each
    // context removes itself in its destructor.
    std::vector<TScriptContext*> List;
};

TContextRegistry& ScriptContexts() {
    static TContextRegistry* r = new TContextRegistry;  // contexts may still go at static destruction
    return *r;
}

// Global variable in which ParseJson parks the JSON text while a script line reads it. Passing the
// text as a variable spares escaping it into script source.
const char* const kJsonParseVar = "__gsForJsonParse";

// Turns native arguments into engine values. Every argument's kind is checked before any value is
// made, so a refused kind fails the call without entering the engine.
bool MakeArgs(IScriptContext& ctx, const TScriptArgs& args, std::vector<IPtr<IScriptValue>>& values,
              std::vector<TScriptHandle>& handles) {
    values.clear();
    handles.clear();
    // First pass: checks kinds and makes nothing. An interface argument must be non-nil and one of
    // the four wrapper kinds that the second pass can convert.
    for (const TScriptArg& a : args) {
        switch (a.Kind()) {
        case TScriptArg::TKind::Integer:
        case TScriptArg::TKind::Boolean:
        case TScriptArg::TKind::Char:
        case TScriptArg::TKind::String:
            break;
        case TScriptArg::TKind::Interface: {
            const IPtr<IInterface>& i = a.Intf();
            if (!i || !(QueryIntf<IScriptValue>(i) || QueryIntf<IScriptObject>(i) || QueryIntf<IScriptArray>(i) ||
                        QueryIntf<IScriptFunction>(i)))
                return false;
            break;
        }
        default:
            return false;
        }
    }
    for (const TScriptArg& a : args) {
        IPtr<IScriptValue> v;
        switch (a.Kind()) {
        // The narrowing loses nothing, because the Integer kind is built from an int32_t; wider
        // integers carry the Int64 kind and were refused above.
        case TScriptArg::TKind::Integer: v = ctx.IntegerToValue(int32_t(a.Int())); break;
        case TScriptArg::TKind::Boolean: v = ctx.BooleanToValue(a.Int() != 0); break;
        // A character was stored as a text of length one, so it takes the same path as a string.
        case TScriptArg::TKind::Char:
        case TScriptArg::TKind::String: v = ctx.StringToValue(a.Text()); break;
        case TScriptArg::TKind::Interface:
            // A value wrapper is passed on as it is; the other three are first converted to a
            // value by the context.
            if (auto sv = QueryIntf<IScriptValue>(a.Intf())) v = sv;
            else if (auto so = QueryIntf<IScriptObject>(a.Intf())) v = ctx.ObjectToValue(so);
            else if (auto sa = QueryIntf<IScriptArray>(a.Intf())) v = ctx.ArrayToValue(sa);
            else if (auto sf = QueryIntf<IScriptFunction>(a.Intf())) v = ctx.FunctionToValue(sf);
            break;
        default: break;
        }
        // A failed conversion drops the values made so far, so the caller never sees a partial
        // argument list.
        if (!v) {
            values.clear();
            handles.clear();
            return false;
        }
        // The handle is read before the move, which leaves v empty. The values list must outlive
        // the engine call, because a value's destructor disposes the handle stored here.
        handles.push_back(v->GetHandle());
        values.push_back(std::move(v));
    }
    return true;
}

}  // namespace

// Guards names that are pasted into script text. ASCII letters, _ and $ may stand anywhere, digits
// anywhere but first: "a1" passes, "1a", "a.b" and an empty name do not.
bool IsScriptIdentifier(std::string_view name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// ---- TScriptRunTime ----

TScriptRunTime::TScriptRunTime(const IPtr<IScriptAPI>& api) : FAPI(api) {
    if (FAPI) FIsolate = FAPI->NewIsolate();
}

TScriptRunTime::~TScriptRunTime() {
    if (FAPI && FIsolate) FAPI->DisposeIsolate(FIsolate);
}

// ---- TScriptContext ----

TScriptContext::TScriptContext(const IPtr<IScriptAPI>& api, const IPtr<IScriptRunTime>& runTime) {
    if (runTime) {
        FRunTime = runTime;
    } else {
        if (!api) throw Exception("AScriptAPI = nil");
        FRunTime = MakeIntf<TScriptRunTime>(api);
    }
    FAPI = FRunTime->GetAPI();
    if (!FAPI) throw Exception("AScriptAPI = nil");
    FHandle = FAPI->NewContext(FRunTime->GetIsolate());
    auto& reg = ScriptContexts();
    std::lock_guard g(reg.Lock);
    reg.List.push_back(this);
}

TScriptContext::~TScriptContext() {
    {
        // Leaves the registry before anything is torn down, so an error callback that looks the
        // handle up cannot find a half-destroyed context.
        auto& reg = ScriptContexts();
        std::lock_guard g(reg.Lock);
        auto it = std::find(reg.List.begin(), reg.List.end(), this);
        if (it != reg.List.end()) reg.List.erase(it);
        // The registry itself is never freed, so its buffer is given back once the last context is
        // gone.
        if (reg.List.empty()) reg.List.shrink_to_fit();
    }
    // Order matters from here: the cached function disposes its handle through this context, so it
    // goes first; the engine context goes next; the runtime reference goes last, since its final
    // release disposes the isolate that the context lives in.
    FObjectKeys = nullptr;
    if (FAPI && FHandle) FAPI->DestroyContext(FHandle);
    FAPI = nullptr;
    FRunTime = nullptr;
}

// Linear search by engine handle. The result carries no reference and the lock is released on
// return, so the caller must have another reason to know that the context stays alive while it
// uses the pointer.
bool TScriptContext::FindContext(TScriptHandle handle, TScriptContext*& context) {
    context = nullptr;
    auto& reg = ScriptContexts();
    std::lock_guard g(reg.Lock);
    for (TScriptContext* c : reg.List) {
        if (c->FHandle == handle) {
            context = c;
            return true;
        }
    }
    return false;
}

// Both handlers run when both are set, the plain procedure first. They get the address of the
// caller's record, so a handler that needs it later must copy it.
void TScriptContext::DoError(const TScriptErrorInfo& info) {
    if (FOnErrorProc) FOnErrorProc(&info);
    if (FOnError) FOnError(&info);
}

void TScriptContext::SetOnErrorProc(TScriptErrorProc handler) {
    FOnErrorProc = handler;
    // The engine callback stays on while either handler is set, so clearing one does not silence
    // the other.
    FAPI->SetErrorCallback(FHandle, FOnErrorProc || FOnError);
}

void TScriptContext::SetOnError(TScriptErrorEvent handler) {
    FOnError = std::move(handler);
    FAPI->SetErrorCallback(FHandle, FOnErrorProc || FOnError);
}

void TScriptContext::ReleaseHook() noexcept {
    // The cached function may hold the last references: drop it through a local so nothing of
    // this object is touched after the context is gone.
    IPtr<IScriptFunction> keys = std::move(FObjectKeys);
    keys.reset();
}

// Keeps a function for the life of the context. The function refers back to this context twice,
// once directly and once through its receiver object, and Threshold grows by the same 2. A
// function cached without a receiver would not match that count.
void TScriptContext::CacheFunction(IPtr<IScriptFunction>& slot, IPtr<IScriptFunction> fn) {
    slot = std::move(fn);
    Threshold.fetch_add(2);
}

// Changes the bare reference count around construction. Wrappers made meanwhile take and drop
// references to this context, and the extra count keeps their release from bringing it to zero.
// Leaving lowers the count without destroying anything, so each enter needs its matching leave.
void TScriptContext::ConstructGuard(bool enter) noexcept {
    if (enter) FRefCount.fetch_add(1);
    else FRefCount.fetch_sub(1);
}

// The wrapper becomes the owner of the handle and disposes it in its destructor, so a handle must
// be wrapped just once. Handle 0 gives nil.
IPtr<IScriptValue> TScriptContext::WrapValue(TScriptHandle handle) {
    if (!handle) return nullptr;
    return MakeIntf<TScriptValue>(IPtr<IScriptContext>(this), handle);
}

bool TScriptContext::Compile(std::string_view source, IPtr<IScript>& script) {
    script = nullptr;
    TScriptHandle h = 0;
    if (!FAPI->Compile(FHandle, source, h)) return false;
    script = MakeIntf<TScript>(IPtr<IScriptContext>(this), h);
    return true;
}

bool TScriptContext::ExecuteBuffer(const char* source, IPtr<IScriptValue>& value, int length) {
    value = nullptr;
    // A negative length means the text ends at its NUL; a null source runs as empty text whatever
    // the length says.
    std::string_view src = source ? std::string_view(source, length >= 0 ? size_t(length) : std::strlen(source))
                                  : std::string_view();
    return Execute(src, value);
}

bool TScriptContext::Execute(std::string_view source, IPtr<IScriptValue>& value) {
    value = nullptr;
    TScriptHandle h = 0;
    if (!FAPI->Execute(FHandle, source, h)) return false;
    // The engine may succeed with handle 0; the call then returns true with a nil value, so
    // callers test the value as well.
    value = WrapValue(h);
    return true;
}

bool TScriptContext::ExecuteFile(const std::string& fileName, IPtr<IScriptValue>& value) {
    value = nullptr;
    TScriptHandle h = 0;
    if (!FAPI->ExecuteFile(FHandle, fileName, h)) return false;
    value = WrapValue(h);
    return true;
}

bool TScriptContext::GetProperty(const std::string& name, IPtr<IScriptValue>& value, const IPtr<IScriptObject>& obj) {
    value = nullptr;
    TScriptHandle h = 0;
    if (!FAPI->GetPropertyValue(FHandle, name, h, obj ? obj->GetHandle() : 0)) return false;
    value = WrapValue(h);
    return true;
}

// Strict read, like the other typed getters: the kind is tested first and nothing is converted. A
// property holding the string "5" gives false and leaves n at 0.
bool TScriptContext::GetPropertyAsInteger(const std::string& name, int32_t& n, const IPtr<IScriptObject>& obj) {
    n = 0;
    IPtr<IScriptValue> v;
    if (!GetProperty(name, v, obj) || !v->IsInteger()) return false;
    n = v->AsInteger();
    return true;
}

bool TScriptContext::GetPropertyAsBoolean(const std::string& name, bool& b, const IPtr<IScriptObject>& obj) {
    b = false;
    IPtr<IScriptValue> v;
    if (!GetProperty(name, v, obj) || !v->IsBoolean()) return false;
    b = v->AsBoolean();
    return true;
}

bool TScriptContext::GetPropertyAsString(const std::string& name, std::string& text, const IPtr<IScriptObject>& obj) {
    text.clear();
    IPtr<IScriptValue> v;
    if (!GetProperty(name, v, obj) || !v->IsString()) return false;
    text = v->AsString();
    return true;
}

bool TScriptContext::GetPropertyAsObject(const std::string& name, IPtr<IScriptObject>& result,
                                         const IPtr<IScriptObject>& obj) {
    result = nullptr;
    IPtr<IScriptValue> v;
    // Arrays and functions pass this test too, because the engine counts them as objects.
    if (!GetProperty(name, v, obj) || !v->IsObject()) return false;
    return v->AsObject(result);
}

bool TScriptContext::GetPropertyAsArray(const std::string& name, IPtr<IScriptArray>& result,
                                        const IPtr<IScriptObject>& obj) {
    result = nullptr;
    IPtr<IScriptValue> v;
    if (!GetProperty(name, v, obj) || !v->IsArray()) return false;
    return v->AsArray(result);
}

bool TScriptContext::GetPropertyAsFunction(const std::string& name, IPtr<IScriptFunction>& result,
                                           const IPtr<IScriptObject>& obj) {
    result = nullptr;
    IPtr<IScriptValue> v;
    if (!GetProperty(name, v, obj) || !v->IsFunction()) return false;
    // The object the function was read from goes along as its receiver, so a later Call runs with
    // the right "this"; nil stands for the global object.
    return v->AsFunction(obj, result);
}

bool TScriptContext::SetProperty(const std::string& name, const IPtr<IScriptValue>& value,
                                 const IPtr<IScriptObject>& obj) {
    // Also catches a failed conversion in the typed setters below, which hand their new value
    // straight to this method.
    if (!value) return false;
    return FAPI->SetPropertyValue(FHandle, name, value->GetHandle(), obj ? obj->GetHandle() : 0);
}

bool TScriptContext::SetPropertyInteger(const std::string& name, int32_t n, const IPtr<IScriptObject>& obj) {
    return SetProperty(name, IntegerToValue(n), obj);
}

bool TScriptContext::SetPropertyBoolean(const std::string& name, bool b, const IPtr<IScriptObject>& obj) {
    return SetProperty(name, BooleanToValue(b), obj);
}

bool TScriptContext::SetPropertyString(const std::string& name, std::string_view text, const IPtr<IScriptObject>& obj) {
    return SetProperty(name, StringToValue(text), obj);
}

// Looks the function up by name on every call, unlike a TScriptFunction, which holds its own
// handle. False covers a refused argument, a failure in the engine and a C++ exception, which is
// logged and goes no further.
bool TScriptContext::CallFunction(const std::string& name, const TScriptArgs& args, IPtr<IScriptValue>& result,
                                  const IPtr<IScriptObject>& obj) {
    result = nullptr;
    try {
        // Holds the argument values until the engine call has returned; the handles below are
        // valid just as long.
        std::vector<IPtr<IScriptValue>> values;
        std::vector<TScriptHandle> handles;
        if (!MakeArgs(*this, args, values, handles)) return false;
        TScriptHandle h = 0;
        if (!FAPI->CallFunction(FHandle, name, obj ? obj->GetHandle() : 0, h, handles.data(), int(handles.size())))
            return false;
        result = WrapValue(h);
        return true;
    } catch (...) {
        LogCaught("Calling the script function " + name);
        return false;
    }
}

std::vector<std::string> TScriptContext::GetKeys(const IPtr<IScriptObject>& obj) {
    std::vector<std::string> keys;
    if (!obj) return keys;
    // Object.keys is looked up on first need and then reused, so a script that replaces it later
    // does not change this result. If the lookup fails, nothing is cached and the next call tries
    // again.
    if (!FObjectKeys) {
        IPtr<IScriptObject> objectCtor;
        IPtr<IScriptFunction> fn;
        if (!GetPropertyAsObject("Object", objectCtor) || !GetPropertyAsFunction("keys", fn, objectCtor)) return keys;
        CacheFunction(FObjectKeys, std::move(fn));
    }
    IPtr<IScriptValue> result;
    IPtr<IScriptArray> arr;
    if (!FObjectKeys->Call({obj}, result) || !result->IsArray() || !result->AsArray(arr)) return keys;
    int32_t n = arr->GetLength();
    for (int32_t i = 0; i < n; ++i) {
        IPtr<IScriptValue> item;
        // An element that cannot be read becomes an empty string, so the result keeps the length
        // and order of the engine's array.
        keys.push_back(arr->GetItem(i, item) ? item->AsString() : std::string());
    }
    return keys;
}

IPtr<IScriptValue> TScriptContext::IntegerToValue(int32_t n) {
    TScriptHandle h = 0;
    return FAPI->IntegerToValue(FHandle, n, h) ? WrapValue(h) : nullptr;
}

IPtr<IScriptValue> TScriptContext::BooleanToValue(bool b) {
    TScriptHandle h = 0;
    return FAPI->BooleanToValue(FHandle, b, h) ? WrapValue(h) : nullptr;
}

IPtr<IScriptValue> TScriptContext::StringToValue(std::string_view text) {
    TScriptHandle h = 0;
    return FAPI->StringToValue(FHandle, text, h) ? WrapValue(h) : nullptr;
}

IPtr<IScriptValue> TScriptContext::ObjectToValue(const IPtr<IScriptObject>& obj) {
    TScriptHandle h = 0;
    return obj && FAPI->ObjectToValue(FHandle, obj->GetHandle(), h) ? WrapValue(h) : nullptr;
}

IPtr<IScriptValue> TScriptContext::ArrayToValue(const IPtr<IScriptArray>& arr) {
    TScriptHandle h = 0;
    return arr && FAPI->ArrayToValue(FHandle, arr->GetHandle(), h) ? WrapValue(h) : nullptr;
}

IPtr<IScriptValue> TScriptContext::FunctionToValue(const IPtr<IScriptFunction>& fn) {
    TScriptHandle h = 0;
    return fn && FAPI->FunctionToValue(FHandle, fn->GetHandle(), h) ? WrapValue(h) : nullptr;
}

// Fetches a member of the global JSON object afresh each time, with JSON as its receiver. Nothing
// is cached, so no lasting reference back to the context arises.
bool TScriptContext::GetJsonFunction(const char* name, IPtr<IScriptFunction>& fn) {
    IPtr<IScriptObject> json;
    return GetPropertyAsObject("JSON", json) && GetPropertyAsFunction(name, fn, json);
}

// Without a name, calls JSON.parse directly. With a name, runs a line such as
// "cfg=JSON.parse(...);" so that the result is also the global of that name. Success needs an
// object: {"a":1} and [1,2] pass, while 5 and null give false, although in the named form the
// global has already been assigned by then.
bool TScriptContext::ParseJson(const std::string& json, IPtr<IScriptObject>& result, const std::string& varName) {
    result = nullptr;
    IPtr<IScriptValue> v;
    if (!varName.empty()) {
        // The name is pasted into script text, so only a plain identifier may pass.
        if (!IsScriptIdentifier(varName)) return false;
        if (!SetPropertyString(kJsonParseVar, json)) return false;
        bool ok = Execute(varName + "=JSON.parse(" + kJsonParseVar + ");", v);
        // Runs after a failed parse too, so that a large JSON text does not stay reachable through
        // the global.
        SetPropertyString(kJsonParseVar, "");
        if (!ok) return false;
    } else {
        IPtr<IScriptFunction> parse;
        if (!GetJsonFunction("parse", parse) || !parse->Call({json}, v)) return false;
    }
    return v && v->IsObject() && v->AsObject(result);
}

bool TScriptContext::NewObject(const std::string& varName, IPtr<IScriptObject>& result, const std::string& json) {
    // Empty JSON text stands for an empty object, which JSON.parse itself would reject.
    return ParseJson(json.empty() ? std::string("{}") : json, result, varName);
}

bool TScriptContext::NewArray(const std::string& varName, IPtr<IScriptArray>& result, const std::string& items) {
    result = nullptr;
    // Unlike NewObject, a name is required here, because the array is made by an assignment.
    if (!IsScriptIdentifier(varName)) return false;
    IPtr<IScriptValue> v;
    // The completion value of the assignment is the array itself: name "a" and items "1,2" run
    // "a=[1,2]" and v receives that array. The items are run as script, so they must not come from
    // outside data.
    if (!Execute(varName + "=[" + items + "]", v)) return false;
    return v && v->IsArray() && v->AsArray(result);
}

bool TScriptContext::Stringify(const IPtr<IInterface>& item, std::string& json) {
    json.clear();
    IPtr<IScriptFunction> stringify;
    IPtr<IScriptValue> v;
    if (!GetJsonFunction("stringify", stringify) || !stringify->Call({item}, v)) return false;
    // JSON.stringify gives undefined, not a string, for a function or undefined, which ends here
    // as false. A nil item already failed when the arguments were checked.
    if (!v || !v->IsString()) return false;
    json = v->AsString();
    return true;
}

// A plain context has no module loader, so this and Require report failure with a nil module; a
// derived context that can load modules overrides them.
bool TScriptContext::RequireFromString(const std::string&, IPtr<IScriptValue>& module, const std::string&) {
    module = nullptr;
    return false;
}

bool TScriptContext::Require(const std::string&, IPtr<IScriptValue>& module) {
    module = nullptr;
    return false;
}

// ---- wrappers ----

TScript::~TScript() {
    // The destructor body runs before the members go, so the context is still held while the
    // handle is disposed. The other wrappers rely on the same order.
    if (FContext) FContext->GetAPI()->DisposeScript(FContext->GetHandle(), FHandle);
}

TScriptObject::~TScriptObject() {
    if (FContext) FContext->GetAPI()->DisposeObject(FContext->GetHandle(), FHandle);
}

// The object's accessors go through the context with Self() as the object; without it the context
// would use the global object.
bool TScriptObject::GetProperty(const std::string& name, IPtr<IScriptValue>& value) {
    return FContext->GetProperty(name, value, Self());
}
bool TScriptObject::GetPropertyAsInteger(const std::string& name, int32_t& n) {
    return FContext->GetPropertyAsInteger(name, n, Self());
}
bool TScriptObject::GetPropertyAsBoolean(const std::string& name, bool& b) {
    return FContext->GetPropertyAsBoolean(name, b, Self());
}
bool TScriptObject::GetPropertyAsBooleanDef(const std::string& name, bool defaultValue) {
    bool b = false;
    // The default covers a missing property and one of another kind: a property holding the string
    // "true" gives the default, not true.
    return GetPropertyAsBoolean(name, b) ? b : defaultValue;
}
bool TScriptObject::GetPropertyAsString(const std::string& name, std::string& text) {
    return FContext->GetPropertyAsString(name, text, Self());
}
bool TScriptObject::GetPropertyText(const std::string& name, std::string& text) {
    IPtr<IScriptValue> v;
    if (!GetProperty(name, v)) return false;
    v->ToText(text);
    return true;
}
bool TScriptObject::GetPropertyTextAndKind(const std::string& name, uint8_t& kind, std::string& text) {
    IPtr<IScriptValue> v;
    if (!GetProperty(name, v)) return false;
    v->ToTextAndKind(kind, text);
    return true;
}
bool TScriptObject::GetPropertyAsObject(const std::string& name, IPtr<IScriptObject>& result) {
    return FContext->GetPropertyAsObject(name, result, Self());
}
bool TScriptObject::GetPropertyAsArray(const std::string& name, IPtr<IScriptArray>& result) {
    return FContext->GetPropertyAsArray(name, result, Self());
}
bool TScriptObject::GetPropertyAsFunction(const std::string& name, IPtr<IScriptFunction>& result) {
    return FContext->GetPropertyAsFunction(name, result, Self());
}
bool TScriptObject::SetProperty(const std::string& name, const IPtr<IScriptValue>& value) {
    return FContext->SetProperty(name, value, Self());
}
bool TScriptObject::SetPropertyInteger(const std::string& name, int32_t n) {
    return FContext->SetPropertyInteger(name, n, Self());
}
bool TScriptObject::SetPropertyBoolean(const std::string& name, bool b) {
    return FContext->SetPropertyBoolean(name, b, Self());
}
bool TScriptObject::SetPropertyString(const std::string& name, std::string_view text) {
    return FContext->SetPropertyString(name, text, Self());
}
bool TScriptObject::DeleteProperty(const std::string& name) {
    return FContext->GetAPI()->DeleteObjectElement(FContext->GetHandle(), FHandle, name);
}
std::vector<std::string> TScriptObject::GetKeys() { return FContext->GetKeys(Self()); }

TScriptArray::~TScriptArray() {
    if (FContext) FContext->GetAPI()->DisposeArray(FContext->GetHandle(), FHandle);
}

// Asks the engine each time, so the length follows changes that scripts make to the array.
int32_t TScriptArray::GetLength() { return FContext->GetAPI()->GetArrayLength(FContext->GetHandle(), FHandle); }

bool TScriptArray::GetItem(int32_t index, IPtr<IScriptValue>& value) {
    value = nullptr;
    TScriptHandle h = 0;
    if (!FContext->GetAPI()->GetArrayElement(FContext->GetHandle(), FHandle, index, h)) return false;
    value = MakeIntf<TScriptValue>(FContext, h);
    return true;
}

// False for an element that is not an object, such as a number or null; a nested array does count
// as one.
bool TScriptArray::GetItemAsObject(int32_t index, IPtr<IScriptObject>& result) {
    result = nullptr;
    IPtr<IScriptValue> v;
    return GetItem(index, v) && v->IsObject() && v->AsObject(result);
}

bool TScriptArray::SetItem(int32_t index, TScriptHandle valueHandle) {
    return FContext->GetAPI()->SetArrayElement(FContext->GetHandle(), FHandle, index, valueHandle);
}

bool TScriptArray::Delete(int32_t index) {
    return FContext->GetAPI()->DeleteArrayElement(FContext->GetHandle(), FHandle, index);
}

// With length 5, last is 4: DeleteRange(-2, 0) becomes 2 to 4 and DeleteRange(1, -1) becomes 1 to
// 3. As a To of 0 means the last index, deleting just the first element takes DeleteRange(0, -4).
// An empty array gives last = -1, so DeleteRange(0, 0) deletes nothing and returns true.
bool TScriptArray::DeleteRange(int32_t from, int32_t to) {
    int32_t last = GetLength() - 1;
    if (from < 0) from += last;
    if (to < 0) to += last;
    else if (to == 0) to = last;
    bool ok = true;
    // Working downwards keeps the indexes still to come right even if a deletion moves the later
    // elements. A failed deletion is remembered and the rest still go.
    for (int32_t i = to; i >= from; --i)
        if (!Delete(i)) ok = false;
    return ok;
}

bool TScriptArray::Clear() { return DeleteRange(0, 0); }

// The receiver wrapper is kept along with its handle, because the handle would be disposed if the
// wrapper went first. Without a receiver the handle is 0, the engine's sign for the global object.
TScriptFunction::TScriptFunction(const IPtr<IScriptContext>& context, const IPtr<IScriptObject>& thisObj,
                                 TScriptHandle handle)
    : FContext(context), FThis(thisObj), FThisHandle(thisObj ? thisObj->GetHandle() : 0), FHandle(handle) {}

TScriptFunction::~TScriptFunction() {
    if (FContext) FContext->GetAPI()->DisposeFunction(FContext->GetHandle(), FHandle);
}

bool TScriptFunction::Call(const TScriptArgs& args, IPtr<IScriptValue>& result) {
    result = nullptr;
    try {
        std::vector<IPtr<IScriptValue>> values;
        std::vector<TScriptHandle> handles;
        if (!MakeArgs(*FContext, args, values, handles)) return false;
        TScriptHandle h = 0;
        if (!FContext->GetAPI()->FunctionCall(FContext->GetHandle(), FHandle, FThisHandle, h, handles.data(),
                                              int(handles.size())))
            return false;
        // A call can succeed without a value; the result then stays nil although true is returned.
        if (h) result = MakeIntf<TScriptValue>(FContext, h);
        return true;
    } catch (...) {
        LogCaught("Calling a script function");
        return false;
    }
}

// The API pointer is fetched once and kept, since each test and conversion below needs it.
TScriptValue::TScriptValue(const IPtr<IScriptContext>& context, TScriptHandle handle)
    : FContext(context), FAPI(context ? context->GetAPI() : nullptr), FHandle(handle) {}

TScriptValue::~TScriptValue() {
    if (FAPI) FAPI->DisposeValue(FContext->GetHandle(), FHandle);
}

bool TScriptValue::IsObject() { return FAPI->IsValueObject(FContext->GetHandle(), FHandle); }
bool TScriptValue::IsArray() { return FAPI->IsValueArray(FContext->GetHandle(), FHandle); }
bool TScriptValue::IsString() { return FAPI->IsValueString(FContext->GetHandle(), FHandle); }
bool TScriptValue::IsInteger() { return FAPI->IsValueInteger(FContext->GetHandle(), FHandle); }
bool TScriptValue::IsBoolean() { return FAPI->IsValueBoolean(FContext->GetHandle(), FHandle); }
bool TScriptValue::IsFunction() { return FAPI->IsValueFunction(FContext->GetHandle(), FHandle); }
bool TScriptValue::IsNull() { return FAPI->IsValueNull(FContext->GetHandle(), FHandle); }

// Gives 0 when the conversion fails, which looks the same as a real 0, so callers check IsInteger
// first.
int32_t TScriptValue::AsInteger() {
    int32_t n = 0;
    FAPI->ValueToInteger(FContext->GetHandle(), FHandle, n);
    return n;
}

bool TScriptValue::AsBoolean() {
    bool b = false;
    FAPI->ValueToBoolean(FContext->GetHandle(), FHandle, b);
    return b;
}

// Does not test the kind: it asks the engine for the text of whatever the value is, which
// ToTextAndKind uses for functions and fractions.
std::string TScriptValue::AsString() {
    std::string text;
    FAPI->ValueToText(FContext->GetHandle(), FHandle, text);
    return text;
}

bool TScriptValue::AsObject(IPtr<IScriptObject>& result) {
    result = nullptr;
    TScriptHandle h = 0;
    if (!FAPI->ValueToObject(FContext->GetHandle(), FHandle, h)) return false;
    // The conversion yields a handle of its own, owned by the new wrapper, so this value and the
    // object can be released in either order.
    result = MakeIntf<TScriptObject>(FContext, h);
    return true;
}

bool TScriptValue::AsArray(IPtr<IScriptArray>& result) {
    result = nullptr;
    TScriptHandle h = 0;
    if (!FAPI->ValueToArray(FContext->GetHandle(), FHandle, h)) return false;
    result = MakeIntf<TScriptArray>(FContext, h);
    return true;
}

// The receiver is supplied by the caller, because a function value does not know which object it
// was read from.
bool TScriptValue::AsFunction(const IPtr<IScriptObject>& thisObj, IPtr<IScriptFunction>& result) {
    result = nullptr;
    TScriptHandle h = 0;
    if (!FAPI->ValueToFunction(FContext->GetHandle(), FHandle, h)) return false;
    result = MakeIntf<TScriptFunction>(FContext, thisObj, h);
    return true;
}

void TScriptValue::ToText(std::string& text) {
    uint8_t kind = 0;
    ToTextAndKind(kind, text);
}

// The order of the tests decides the kind. An array is also an object, so it is tested first. The
// integer 7 gives skInteger and "7", 1.5 falls through to skOther with the engine's text, and null
// gives skObject with empty text, just like an object.
void TScriptValue::ToTextAndKind(uint8_t& kind, std::string& text) {
    if (IsString()) {
        kind = skString;
        text = AsString();
    } else if (IsInteger()) {
        kind = skInteger;
        text = std::to_string(AsInteger());
    } else if (IsBoolean()) {
        kind = skBoolean;
        text = AsBoolean() ? "true" : "false";
    } else if (IsArray()) {
        kind = skArray;
        text.clear();
    } else if (IsObject() && !IsFunction()) {
        // A function is an object to the engine, but reads as "other" with its text.
        kind = skObject;
        text.clear();
    } else if (IsNull()) {
        kind = skObject;
        text.clear();
    } else {
        kind = skOther;
        text = AsString();
    }
}

}  // namespace orvik

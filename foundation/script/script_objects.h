// Reference-counted engine objects over IScriptAPI: a runtime owns an isolate, a context lives in a
// runtime, and each wrapper owns one engine handle and disposes it with its last reference. Every
// wrapper holds its context, and the context its runtime.
#pragma once

#include "foundation/script/script_api.h"

namespace orvik {

// The destructor body runs before the members are released, so FAPI is still held while the
// isolate is being disposed. Contexts share a runtime by counted reference, and the isolate lasts
// until the last holder lets go.
class TScriptRunTime : public TInterfacedObject, public IScriptRunTime {
public:
    explicit TScriptRunTime(const IPtr<IScriptAPI>& api);
    ~TScriptRunTime() override;
    IPtr<IScriptAPI> GetAPI() override { return FAPI; }
    // Hands out the bare handle without adding a reference: it stays usable only while the caller
    // or a context keeps this runtime alive.
    TScriptHandle GetIsolate() override { return FIsolate; }

private:
    IPtr<IScriptAPI> FAPI;
    TScriptHandle FIsolate = 0;
};

class TScriptContext : public TInterfacedObjectEx, public IScriptContext {
public:
    // Uses RunTime when given, else makes a runtime over API; raises "AScriptAPI = nil" without both.
    TScriptContext(const IPtr<IScriptAPI>& api, const IPtr<IScriptRunTime>& runTime = nullptr);
    ~TScriptContext() override;

    bool Compile(std::string_view source, IPtr<IScript>& script) override;
    bool ExecuteBuffer(const char* source, IPtr<IScriptValue>& value, int length) override;
    bool Execute(std::string_view source, IPtr<IScriptValue>& value) override;
    bool ExecuteFile(const std::string& fileName, IPtr<IScriptValue>& value) override;
    // Default arguments of virtual functions are taken from the static type of the caller's
    // pointer, not from the object. The nullptr here and the one declared in IScriptContext must
    // therefore stay equal, or the same call would behave differently through the two types.
    bool GetProperty(const std::string& name, IPtr<IScriptValue>& value, const IPtr<IScriptObject>& obj = nullptr) override;
    bool GetPropertyAsInteger(const std::string& name, int32_t& n, const IPtr<IScriptObject>& obj = nullptr) override;
    // The result tells whether the read worked and b carries the property, so a property that is
    // false comes back as true with b = false. Testing the result alone would confuse the two.
    bool GetPropertyAsBoolean(const std::string& name, bool& b, const IPtr<IScriptObject>& obj = nullptr) override;
    bool GetPropertyAsString(const std::string& name, std::string& text, const IPtr<IScriptObject>& obj = nullptr) override;
    bool GetPropertyAsObject(const std::string& name, IPtr<IScriptObject>& result,
                             const IPtr<IScriptObject>& obj = nullptr) override;
    bool GetPropertyAsArray(const std::string& name, IPtr<IScriptArray>& result,
                            const IPtr<IScriptObject>& obj = nullptr) override;
    bool GetPropertyAsFunction(const std::string& name, IPtr<IScriptFunction>& result,
                               const IPtr<IScriptObject>& obj = nullptr) override;
    bool SetProperty(const std::string& name, const IPtr<IScriptValue>& value, const IPtr<IScriptObject>& obj = nullptr) override;
    bool SetPropertyInteger(const std::string& name, int32_t n, const IPtr<IScriptObject>& obj = nullptr) override;
    bool SetPropertyBoolean(const std::string& name, bool b, const IPtr<IScriptObject>& obj = nullptr) override;
    bool SetPropertyString(const std::string& name, std::string_view text, const IPtr<IScriptObject>& obj = nullptr) override;
    bool CallFunction(const std::string& name, const TScriptArgs& args, IPtr<IScriptValue>& result,
                      const IPtr<IScriptObject>& obj = nullptr) override;
    std::vector<std::string> GetKeys(const IPtr<IScriptObject>& obj = nullptr) override;
    IPtr<IScriptValue> IntegerToValue(int32_t n) override;
    IPtr<IScriptValue> BooleanToValue(bool b) override;
    IPtr<IScriptValue> StringToValue(std::string_view text) override;
    IPtr<IScriptValue> ObjectToValue(const IPtr<IScriptObject>& obj = nullptr) override;
    IPtr<IScriptValue> ArrayToValue(const IPtr<IScriptArray>& arr) override;
    IPtr<IScriptValue> FunctionToValue(const IPtr<IScriptFunction>& fn) override;
    bool NewObject(const std::string& varName, IPtr<IScriptObject>& result, const std::string& json = {}) override;
    bool NewArray(const std::string& varName, IPtr<IScriptArray>& result, const std::string& items = {}) override;
    bool Stringify(const IPtr<IInterface>& item, std::string& json) override;
    bool ParseJson(const std::string& json, IPtr<IScriptObject>& result, const std::string& varName = {}) override;
    bool RequireFromString(const std::string& source, IPtr<IScriptValue>& module,
                           const std::string& fileName = {}) override;
    bool Require(const std::string& name, IPtr<IScriptValue>& module) override;
    IPtr<IScriptAPI> GetAPI() override { return FAPI; }
    TScriptHandle GetHandle() override { return FHandle; }
    IPtr<IScriptRunTime> GetRunTime() override { return FRunTime; }
    void SetOnErrorProc(TScriptErrorProc handler) override;
    void SetOnError(TScriptErrorEvent handler) override;

    // The live context with this engine handle (first in creation order), or nil and false.
    static bool FindContext(TScriptHandle handle, TScriptContext*& context);
    // Hands an engine error to the handlers: the procedure first, then the method.
    void DoError(const TScriptErrorInfo& info);

    // A value wrapper for an engine handle that this context owns from now on; nil for handle 0.
    IPtr<IScriptValue> WrapValue(TScriptHandle handle);

protected:
    // Overrides a hook of TInterfacedObjectEx, a base that none of the handle wrappers below have.
    // Plain counting could never free a context with a cached function, because that function
    // refers back to it. Being noexcept, the hook must let no exception out: one that escaped
    // would end the program through std::terminate.
    void ReleaseHook() noexcept override;
    // Keeps a reference-holding cached function: its wrapper and receiver each hold the context.
    void CacheFunction(IPtr<IScriptFunction>& slot, IPtr<IScriptFunction> fn);
    // Construction guard: the object holds one reference of its own while its constructor runs,
    // so temporary wrappers made there cannot free it.
    void ConstructGuard(bool enter) noexcept;

    TScriptHandle FHandle = 0;
    TScriptErrorEvent FOnError;
    TScriptErrorProc FOnErrorProc = nullptr;
    // Members are destroyed in reverse order of declaration: the cached function first, then the
    // runtime, then the API. Moving FAPI below the other two would release it before them.
    IPtr<IScriptAPI> FAPI;
    IPtr<IScriptRunTime> FRunTime;
    // Closes a cycle: the function holds this context through its own FContext and again through
    // its receiver's. Fill it through CacheFunction, not by plain assignment, or those references
    // can keep the context alive for good.
    IPtr<IScriptFunction> FObjectKeys;

private:
    bool GetJsonFunction(const char* name, IPtr<IScriptFunction>& fn);
};

// Takes over a handle that the engine has already made. The constructor just stores it, with no
// test for 0 and no search for another wrapper, so a handle must go to one wrapper only or it
// would be disposed twice.
class TScript : public TInterfacedObject, public IScript {
public:
    TScript(const IPtr<IScriptContext>& context, TScriptHandle handle) : FContext(context), FHandle(handle) {}
    ~TScript() override;
    TScriptHandle GetHandle() override { return FHandle; }

private:
    // Released after the destructor body has run, so the context is still alive while the script
    // handle is being disposed.
    IPtr<IScriptContext> FContext;
    TScriptHandle FHandle;
};

class TScriptObject : public TInterfacedObject, public IScriptObject {
public:
    TScriptObject(const IPtr<IScriptContext>& context, TScriptHandle handle) : FContext(context), FHandle(handle) {}
    ~TScriptObject() override;
    IPtr<IScriptContext> GetContext() override { return FContext; }
    TScriptHandle GetHandle() override { return FHandle; }
    bool GetProperty(const std::string& name, IPtr<IScriptValue>& value) override;
    bool GetPropertyAsInteger(const std::string& name, int32_t& n) override;
    bool GetPropertyAsBoolean(const std::string& name, bool& b) override;
    // The result is the value itself, not a success flag as in the neighbouring getters, so a
    // stored value equal to defaultValue cannot be told from a fallback.
    bool GetPropertyAsBooleanDef(const std::string& name, bool defaultValue) override;
    bool GetPropertyAsString(const std::string& name, std::string& text) override;
    bool GetPropertyText(const std::string& name, std::string& text) override;
    bool GetPropertyTextAndKind(const std::string& name, uint8_t& kind, std::string& text) override;
    bool GetPropertyAsObject(const std::string& name, IPtr<IScriptObject>& result) override;
    bool GetPropertyAsArray(const std::string& name, IPtr<IScriptArray>& result) override;
    bool GetPropertyAsFunction(const std::string& name, IPtr<IScriptFunction>& result) override;
    bool SetProperty(const std::string& name, const IPtr<IScriptValue>& value) override;
    bool SetPropertyInteger(const std::string& name, int32_t n) override;
    bool SetPropertyBoolean(const std::string& name, bool b) override;
    bool SetPropertyString(const std::string& name, std::string_view text) override;
    bool DeleteProperty(const std::string& name) override;
    std::vector<std::string> GetKeys() override;

private:
    // Makes a counted reference to this object, the type that the context's property methods take
    // as obj. It must not be used before an outside reference exists: with no guard like the
    // context's ConstructGuard, releasing the temporary would drop the count to zero and destroy
    // the object.
    IPtr<IScriptObject> Self() { return IPtr<IScriptObject>(this); }
    IPtr<IScriptContext> FContext;
    TScriptHandle FHandle;
};

// No length is stored beside the handle, so an index worked out from an earlier GetLength can be
// out of date once Delete, DeleteRange, Clear or a script has changed the array.
class TScriptArray : public TInterfacedObject, public IScriptArray {
public:
    TScriptArray(const IPtr<IScriptContext>& context, TScriptHandle handle) : FContext(context), FHandle(handle) {}
    ~TScriptArray() override;
    IPtr<IScriptContext> GetContext() override { return FContext; }
    TScriptHandle GetHandle() override { return FHandle; }
    int32_t GetLength() override;
    bool GetItem(int32_t index, IPtr<IScriptValue>& value) override;
    bool GetItemAsObject(int32_t index, IPtr<IScriptObject>& result) override;
    // Takes a bare handle where SetProperty takes a wrapper, so no reference is added for the
    // call: the caller's wrapper must outlive it.
    bool SetItem(int32_t index, TScriptHandle valueHandle) override;
    bool Delete(int32_t index) override;
    bool DeleteRange(int32_t from, int32_t to) override;
    bool Clear() override;

private:
    IPtr<IScriptContext> FContext;
    TScriptHandle FHandle;
};

// Ties a function handle to the receiver it is called on, because Call takes arguments only. FThis
// is a counted reference, so the receiver's wrapper cannot vanish between lookup and call.
class TScriptFunction : public TInterfacedObject, public IScriptFunction {
public:
    TScriptFunction(const IPtr<IScriptContext>& context, const IPtr<IScriptObject>& thisObj, TScriptHandle handle);
    ~TScriptFunction() override;
    TScriptHandle GetHandle() override { return FHandle; }
    bool Call(const TScriptArgs& args, IPtr<IScriptValue>& result) override;

private:
    IPtr<IScriptContext> FContext;
    IPtr<IScriptObject> FThis;
    TScriptHandle FThisHandle = 0;
    TScriptHandle FHandle;
};

class TScriptValue : public TInterfacedObject, public IScriptValue {
public:
    TScriptValue(const IPtr<IScriptContext>& context, TScriptHandle handle);
    ~TScriptValue() override;
    IPtr<IScriptContext> GetContext() override { return FContext; }
    TScriptHandle GetHandle() override { return FHandle; }
    bool IsObject() override;
    bool IsArray() override;
    bool IsString() override;
    bool IsInteger() override;
    bool IsBoolean() override;
    bool IsFunction() override;
    bool IsNull() override;
    // Has no success flag, so a result of 0 does not show by itself whether the value was a
    // number; IsInteger answers that.
    int32_t AsInteger() override;
    bool AsBoolean() override;
    std::string AsString() override;
    bool AsObject(IPtr<IScriptObject>& result) override;
    bool AsArray(IPtr<IScriptArray>& result) override;
    // The receiver has to be given here, at conversion, since the resulting function offers no
    // later way to set it.
    bool AsFunction(const IPtr<IScriptObject>& thisObj, IPtr<IScriptFunction>& result) override;
    void ToText(std::string& text) override;
    void ToTextAndKind(uint8_t& kind, std::string& text) override;

private:
    IPtr<IScriptContext> FContext;
    IPtr<IScriptAPI> FAPI;
    TScriptHandle FHandle;
};

// Whether Name can stand as a variable name in script text: an ASCII identifier.
bool IsScriptIdentifier(std::string_view name);

}  // namespace orvik

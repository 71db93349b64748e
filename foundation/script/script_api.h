// Interfaces of the embedded JavaScript engine: the flat handle layer (IScriptAPI) and the
// reference-counted engine objects built on it (runtime, context, script, object, array, function, value).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

// Opaque engine handle; 0 means "none". Value, object, array, function and script handles are only
// meaningful together with the context they were made in.
using TScriptHandle = uint32_t;

// What an error handler receives: the engine's error text and two values handed on unread
// (this engine passes the line and column of the error, 0 when unknown).
struct TScriptErrorInfo {
    std::string Message;
    int32_t Value1 = 0;
    int32_t Value2 = 0;
};

// The flat engine layer. Texts are UTF-8; a Boolean result is true on success ("yes" for the
// type tests). Object handle 0 in a property or call operation means the context's global object.
class IScriptAPI : public virtual IInterface {
public:
    virtual TScriptHandle NewIsolate() = 0;
    virtual void DisposeIsolate(TScriptHandle isolate) = 0;
    virtual TScriptHandle NewContext(TScriptHandle isolate) = 0;
    virtual void DestroyContext(TScriptHandle context) = 0;
    virtual bool Compile(TScriptHandle context, std::string_view source, TScriptHandle& script) = 0;
    // Value is the completion value of the script (the value of its last expression statement).
    virtual bool Execute(TScriptHandle context, std::string_view source, TScriptHandle& value) = 0;
    // A relative file name is taken from the context's base folder (see SetBaseFolder).
    virtual bool ExecuteFile(TScriptHandle context, std::string_view fileName, TScriptHandle& value) = 0;
    virtual void DisposeValue(TScriptHandle context, TScriptHandle value) = 0;
    virtual void DisposeObject(TScriptHandle context, TScriptHandle object) = 0;
    virtual void DisposeArray(TScriptHandle context, TScriptHandle array) = 0;
    virtual void DisposeFunction(TScriptHandle context, TScriptHandle function) = 0;
    virtual void DisposeScript(TScriptHandle context, TScriptHandle script) = 0;
    // Fails when the object has no such property (own or inherited) or reading it throws.
    virtual bool GetPropertyValue(TScriptHandle context, std::string_view name, TScriptHandle& value,
                                  TScriptHandle object) = 0;
    virtual bool SetPropertyValue(TScriptHandle context, std::string_view name, TScriptHandle value,
                                  TScriptHandle object) = 0;
    // Calls the function property Name of Object (0 = global), with Object as receiver.
    virtual bool CallFunction(TScriptHandle context, std::string_view name, TScriptHandle object,
                              TScriptHandle& result, const TScriptHandle* args, int count) = 0;
    virtual bool FunctionCall(TScriptHandle context, TScriptHandle function, TScriptHandle receiver,
                              TScriptHandle& result, const TScriptHandle* args, int count) = 0;
    // Any object, arrays and functions included (null is not an object here).
    virtual bool IsValueObject(TScriptHandle context, TScriptHandle value) = 0;
    virtual bool IsValueArray(TScriptHandle context, TScriptHandle value) = 0;
    virtual bool IsValueString(TScriptHandle context, TScriptHandle value) = 0;
    // A number that is whole and fits in 32 bits (the engine has only doubles).
    virtual bool IsValueInteger(TScriptHandle context, TScriptHandle value) = 0;
    virtual bool IsValueBoolean(TScriptHandle context, TScriptHandle value) = 0;
    virtual bool IsValueFunction(TScriptHandle context, TScriptHandle value) = 0;
    virtual bool IsValueNull(TScriptHandle context, TScriptHandle value) = 0;
    virtual bool IntegerToValue(TScriptHandle context, int32_t n, TScriptHandle& value) = 0;
    virtual bool BooleanToValue(TScriptHandle context, bool b, TScriptHandle& value) = 0;
    virtual bool StringToValue(TScriptHandle context, std::string_view text, TScriptHandle& value) = 0;
    virtual bool ObjectToValue(TScriptHandle context, TScriptHandle object, TScriptHandle& value) = 0;
    virtual bool ArrayToValue(TScriptHandle context, TScriptHandle array, TScriptHandle& value) = 0;
    virtual bool FunctionToValue(TScriptHandle context, TScriptHandle function, TScriptHandle& value) = 0;
    virtual bool ValueToInteger(TScriptHandle context, TScriptHandle value, int32_t& n) = 0;
    virtual bool ValueToBoolean(TScriptHandle context, TScriptHandle value, bool& b) = 0;
    // Copies at most bufferSize bytes of the value's text (no terminating NUL) and always reports the
    // full byte length; a length below 1 means no text.
    virtual bool ValueToString(TScriptHandle context, TScriptHandle value, char* buffer, int bufferSize,
                               int& fullLength) = 0;
    // The value's whole text in one conversion (a parse reply runs to megabytes); empty when none.
    virtual bool ValueToText(TScriptHandle context, TScriptHandle value, std::string& text) = 0;
    virtual bool ValueToObject(TScriptHandle context, TScriptHandle value, TScriptHandle& object) = 0;
    virtual bool ValueToArray(TScriptHandle context, TScriptHandle value, TScriptHandle& array) = 0;
    virtual bool ValueToFunction(TScriptHandle context, TScriptHandle value, TScriptHandle& function) = 0;
    virtual int32_t GetArrayLength(TScriptHandle context, TScriptHandle array) = 0;
    virtual bool GetArrayElement(TScriptHandle context, TScriptHandle array, int32_t index, TScriptHandle& value) = 0;
    virtual bool SetArrayElement(TScriptHandle context, TScriptHandle array, int32_t index, TScriptHandle value) = 0;
    virtual bool DeleteArrayElement(TScriptHandle context, TScriptHandle array, int32_t index) = 0;
    virtual bool DeleteObjectElement(TScriptHandle context, TScriptHandle object, std::string_view name) = 0;
    // Enable passes the program's error callback for the context, false removes it.
    virtual void SetErrorCallback(TScriptHandle context, bool enable) = 0;
    // Folder against which relative file names (ExecuteFile, top-level require) are resolved;
    // empty means the process's current folder at the time of the call.
    virtual bool SetBaseFolder(TScriptHandle context, std::string_view folder) = 0;
};

class IScript;
class IScriptContext;
class IScriptObject;
class IScriptArray;
class IScriptFunction;
class IScriptValue;

// One native argument of CallFunction / IScriptFunction::Call. Only 32-bit integers, Booleans,
// characters, 8-bit strings and engine wrappers are accepted; any other kind (and a nil interface)
// makes the whole call fail before the engine is entered.
class TScriptArg {
public:
    enum class TKind { Integer, Boolean, Char, String, Interface, Float, WideString, Int64 };

    TScriptArg(int32_t n) : FKind(TKind::Integer), FInt(n) {}
    TScriptArg(bool b) : FKind(TKind::Boolean), FInt(b) {}
    TScriptArg(char c) : FKind(TKind::Char), FText(1, c) {}
    TScriptArg(const char* s) : FKind(TKind::String), FText(s ? s : "") {}
    TScriptArg(std::string s) : FKind(TKind::String), FText(std::move(s)) {}
    TScriptArg(std::string_view s) : FKind(TKind::String), FText(s) {}
    TScriptArg(double d) : FKind(TKind::Float), FFloat(d) {}
    TScriptArg(std::u16string s) : FKind(TKind::WideString), FWide(std::move(s)) {}
    TScriptArg(long n) : FKind(TKind::Int64), FInt(n) {}
    TScriptArg(long long n) : FKind(TKind::Int64), FInt(n) {}
    TScriptArg(std::nullptr_t) : FKind(TKind::Interface) {}
    template <class T>
    TScriptArg(const IPtr<T>& p) : FKind(TKind::Interface), FIntf(p.get()) {}

    TKind Kind() const { return FKind; }
    int64_t Int() const { return FInt; }
    const std::string& Text() const { return FText; }
    const IPtr<IInterface>& Intf() const { return FIntf; }

private:
    TKind FKind;
    int64_t FInt = 0;
    double FFloat = 0;
    std::string FText;
    std::u16string FWide;
    IPtr<IInterface> FIntf;
};
using TScriptArgs = std::vector<TScriptArg>;

using TScriptErrorProc = void (*)(const TScriptErrorInfo* info);
using TScriptErrorEvent = std::function<void(const TScriptErrorInfo* info)>;

class IScriptRunTime : public virtual IInterface {
public:
    virtual IPtr<IScriptAPI> GetAPI() = 0;
    virtual TScriptHandle GetIsolate() = 0;
};

// Value kinds of ToTextAndKind.
enum : uint8_t {
    skOther = 0,    // functions, undefined, numbers that are not 32-bit integers
    skString = 1,
    skInteger = 2,
    skBoolean = 3,
    skObject = 4,   // object or null
    skArray = 5,
};

// A script context. Obj nil means the global object. Every operation that yields a wrapper yields
// nil (and false) when it fails; outputs are cleared first.
class IScriptContext : public virtual IInterface {
public:
    virtual bool Compile(std::string_view source, IPtr<IScript>& script) = 0;
    virtual bool ExecuteBuffer(const char* source, IPtr<IScriptValue>& value, int length) = 0;
    virtual bool Execute(std::string_view source, IPtr<IScriptValue>& value) = 0;
    virtual bool ExecuteFile(const std::string& fileName, IPtr<IScriptValue>& value) = 0;
    virtual bool GetProperty(const std::string& name, IPtr<IScriptValue>& value,
                             const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool GetPropertyAsInteger(const std::string& name, int32_t& n, const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool GetPropertyAsBoolean(const std::string& name, bool& b, const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool GetPropertyAsString(const std::string& name, std::string& text,
                                     const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool GetPropertyAsObject(const std::string& name, IPtr<IScriptObject>& result,
                                     const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool GetPropertyAsArray(const std::string& name, IPtr<IScriptArray>& result,
                                    const IPtr<IScriptObject>& obj = nullptr) = 0;
    // Obj becomes the receiver of the function's calls.
    virtual bool GetPropertyAsFunction(const std::string& name, IPtr<IScriptFunction>& result,
                                       const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool SetProperty(const std::string& name, const IPtr<IScriptValue>& value,
                             const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool SetPropertyInteger(const std::string& name, int32_t n, const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool SetPropertyBoolean(const std::string& name, bool b, const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool SetPropertyString(const std::string& name, std::string_view text,
                                   const IPtr<IScriptObject>& obj = nullptr) = 0;
    virtual bool CallFunction(const std::string& name, const TScriptArgs& args, IPtr<IScriptValue>& result,
                              const IPtr<IScriptObject>& obj = nullptr) = 0;
    // The own enumerable keys in the engine's order; empty for nil.
    virtual std::vector<std::string> GetKeys(const IPtr<IScriptObject>& obj) = 0;
    virtual IPtr<IScriptValue> IntegerToValue(int32_t n) = 0;
    virtual IPtr<IScriptValue> BooleanToValue(bool b) = 0;
    virtual IPtr<IScriptValue> StringToValue(std::string_view text) = 0;
    virtual IPtr<IScriptValue> ObjectToValue(const IPtr<IScriptObject>& obj) = 0;
    virtual IPtr<IScriptValue> ArrayToValue(const IPtr<IScriptArray>& arr) = 0;
    virtual IPtr<IScriptValue> FunctionToValue(const IPtr<IScriptFunction>& fn) = 0;
    // VarName, when given, must be a plain identifier; the object is then also the global VarName.
    virtual bool NewObject(const std::string& varName, IPtr<IScriptObject>& result, const std::string& json = {}) = 0;
    // Items is JavaScript expression text of the program's own (the elements between the brackets);
    // VarName must be a plain identifier.
    virtual bool NewArray(const std::string& varName, IPtr<IScriptArray>& result, const std::string& items = {}) = 0;
    // Item: any engine wrapper (value, object, array, function).
    virtual bool Stringify(const IPtr<IInterface>& item, std::string& json) = 0;
    virtual bool ParseJson(const std::string& json, IPtr<IScriptObject>& result, const std::string& varName = {}) = 0;
    virtual bool RequireFromString(const std::string& source, IPtr<IScriptValue>& module,
                                   const std::string& fileName = {}) = 0;
    virtual bool Require(const std::string& name, IPtr<IScriptValue>& module) = 0;
    virtual IPtr<IScriptAPI> GetAPI() = 0;
    virtual TScriptHandle GetHandle() = 0;
    virtual IPtr<IScriptRunTime> GetRunTime() = 0;
    virtual void SetOnErrorProc(TScriptErrorProc handler) = 0;
    virtual void SetOnError(TScriptErrorEvent handler) = 0;
};

class IScript : public virtual IInterface {
public:
    virtual TScriptHandle GetHandle() = 0;
};

class IScriptObject : public virtual IInterface {
public:
    virtual IPtr<IScriptContext> GetContext() = 0;
    virtual TScriptHandle GetHandle() = 0;
    virtual bool GetProperty(const std::string& name, IPtr<IScriptValue>& value) = 0;
    virtual bool GetPropertyAsInteger(const std::string& name, int32_t& n) = 0;
    virtual bool GetPropertyAsBoolean(const std::string& name, bool& b) = 0;
    virtual bool GetPropertyAsBooleanDef(const std::string& name, bool defaultValue) = 0;
    virtual bool GetPropertyAsString(const std::string& name, std::string& text) = 0;
    // Leave Text (and Kind) as they were when the property cannot be read.
    virtual bool GetPropertyText(const std::string& name, std::string& text) = 0;
    virtual bool GetPropertyTextAndKind(const std::string& name, uint8_t& kind, std::string& text) = 0;
    virtual bool GetPropertyAsObject(const std::string& name, IPtr<IScriptObject>& result) = 0;
    virtual bool GetPropertyAsArray(const std::string& name, IPtr<IScriptArray>& result) = 0;
    virtual bool GetPropertyAsFunction(const std::string& name, IPtr<IScriptFunction>& result) = 0;
    virtual bool SetProperty(const std::string& name, const IPtr<IScriptValue>& value) = 0;
    virtual bool SetPropertyInteger(const std::string& name, int32_t n) = 0;
    virtual bool SetPropertyBoolean(const std::string& name, bool b) = 0;
    virtual bool SetPropertyString(const std::string& name, std::string_view text) = 0;
    virtual bool DeleteProperty(const std::string& name) = 0;
    virtual std::vector<std::string> GetKeys() = 0;
};

class IScriptArray : public virtual IInterface {
public:
    virtual IPtr<IScriptContext> GetContext() = 0;
    virtual TScriptHandle GetHandle() = 0;
    virtual int32_t GetLength() = 0;
    virtual bool GetItem(int32_t index, IPtr<IScriptValue>& value) = 0;
    virtual bool GetItemAsObject(int32_t index, IPtr<IScriptObject>& result) = 0;
    virtual bool SetItem(int32_t index, TScriptHandle valueHandle) = 0;
    virtual bool Delete(int32_t index) = 0;
    // From < 0 counts back from the last index; To < 0 likewise, and To = 0 means the last index.
    // Deletes from To down to From; false when any deletion failed.
    virtual bool DeleteRange(int32_t from, int32_t to) = 0;
    virtual bool Clear() = 0;
};

class IScriptFunction : public virtual IInterface {
public:
    virtual TScriptHandle GetHandle() = 0;
    virtual bool Call(const TScriptArgs& args, IPtr<IScriptValue>& result) = 0;
};

class IScriptValue : public virtual IInterface {
public:
    virtual IPtr<IScriptContext> GetContext() = 0;
    virtual TScriptHandle GetHandle() = 0;
    virtual bool IsObject() = 0;
    virtual bool IsArray() = 0;
    virtual bool IsString() = 0;
    virtual bool IsInteger() = 0;
    virtual bool IsBoolean() = 0;
    virtual bool IsFunction() = 0;
    virtual bool IsNull() = 0;
    virtual int32_t AsInteger() = 0;
    virtual bool AsBoolean() = 0;
    virtual std::string AsString() = 0;
    virtual bool AsObject(IPtr<IScriptObject>& result) = 0;
    virtual bool AsArray(IPtr<IScriptArray>& result) = 0;
    virtual bool AsFunction(const IPtr<IScriptObject>& thisObj, IPtr<IScriptFunction>& result) = 0;
    virtual void ToText(std::string& text) = 0;
    virtual void ToTextAndKind(uint8_t& kind, std::string& text) = 0;
};

}  // namespace orvik

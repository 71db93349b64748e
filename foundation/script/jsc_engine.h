// The engine layer over JavaScriptCore: flat handle operations behind IScriptAPI, in two flavours.
// Tv8API makes plain contexts; TNodeAPI makes contexts with a CommonJS module loader ("module",
// "require") for the program's own scripts. Both get a "console" from the host.
#pragma once

#include "foundation/script/script_api.h"

namespace orvik {

class Tv8API : public TInterfacedObject, public IScriptAPI {
public:
    TScriptHandle NewIsolate() override;
    void DisposeIsolate(TScriptHandle isolate) override;
    TScriptHandle NewContext(TScriptHandle isolate) override;
    void DestroyContext(TScriptHandle context) override;
    bool Compile(TScriptHandle context, std::string_view source, TScriptHandle& script) override;
    bool Execute(TScriptHandle context, std::string_view source, TScriptHandle& value) override;
    bool ExecuteFile(TScriptHandle context, std::string_view fileName, TScriptHandle& value) override;
    void DisposeValue(TScriptHandle context, TScriptHandle value) override;
    void DisposeObject(TScriptHandle context, TScriptHandle object) override;
    void DisposeArray(TScriptHandle context, TScriptHandle array) override;
    void DisposeFunction(TScriptHandle context, TScriptHandle function) override;
    void DisposeScript(TScriptHandle context, TScriptHandle script) override;
    bool GetPropertyValue(TScriptHandle context, std::string_view name, TScriptHandle& value,
                          TScriptHandle object) override;
    bool SetPropertyValue(TScriptHandle context, std::string_view name, TScriptHandle value,
                          TScriptHandle object) override;
    bool CallFunction(TScriptHandle context, std::string_view name, TScriptHandle object, TScriptHandle& result,
                      const TScriptHandle* args, int count) override;
    bool FunctionCall(TScriptHandle context, TScriptHandle function, TScriptHandle receiver,
                      TScriptHandle& result, const TScriptHandle* args, int count) override;
    bool IsValueObject(TScriptHandle context, TScriptHandle value) override;
    bool IsValueArray(TScriptHandle context, TScriptHandle value) override;
    bool IsValueString(TScriptHandle context, TScriptHandle value) override;
    bool IsValueInteger(TScriptHandle context, TScriptHandle value) override;
    bool IsValueBoolean(TScriptHandle context, TScriptHandle value) override;
    bool IsValueFunction(TScriptHandle context, TScriptHandle value) override;
    bool IsValueNull(TScriptHandle context, TScriptHandle value) override;
    bool IntegerToValue(TScriptHandle context, int32_t n, TScriptHandle& value) override;
    bool BooleanToValue(TScriptHandle context, bool b, TScriptHandle& value) override;
    bool StringToValue(TScriptHandle context, std::string_view text, TScriptHandle& value) override;
    bool ObjectToValue(TScriptHandle context, TScriptHandle object, TScriptHandle& value) override;
    bool ArrayToValue(TScriptHandle context, TScriptHandle array, TScriptHandle& value) override;
    bool FunctionToValue(TScriptHandle context, TScriptHandle function, TScriptHandle& value) override;
    bool ValueToInteger(TScriptHandle context, TScriptHandle value, int32_t& n) override;
    bool ValueToBoolean(TScriptHandle context, TScriptHandle value, bool& b) override;
    bool ValueToString(TScriptHandle context, TScriptHandle value, char* buffer, int bufferSize,
                       int& fullLength) override;
    bool ValueToText(TScriptHandle context, TScriptHandle value, std::string& text) override;
    bool ValueToObject(TScriptHandle context, TScriptHandle value, TScriptHandle& object) override;
    bool ValueToArray(TScriptHandle context, TScriptHandle value, TScriptHandle& array) override;
    bool ValueToFunction(TScriptHandle context, TScriptHandle value, TScriptHandle& function) override;
    int32_t GetArrayLength(TScriptHandle context, TScriptHandle array) override;
    bool GetArrayElement(TScriptHandle context, TScriptHandle array, int32_t index, TScriptHandle& value) override;
    bool SetArrayElement(TScriptHandle context, TScriptHandle array, int32_t index, TScriptHandle value) override;
    bool DeleteArrayElement(TScriptHandle context, TScriptHandle array, int32_t index) override;
    bool DeleteObjectElement(TScriptHandle context, TScriptHandle object, std::string_view name) override;
    void SetErrorCallback(TScriptHandle context, bool enable) override;
    bool SetBaseFolder(TScriptHandle context, std::string_view folder) override;
};

class TNodeAPI : public Tv8API {
public:
    TScriptHandle NewContext(TScriptHandle isolate) override;
    void DestroyContext(TScriptHandle context) override;
};

// The two process-wide instances, made on first use and kept to the end of the program.
const IPtr<IScriptAPI>& GlobalV8API();
const IPtr<IScriptAPI>& GlobalNodeAPI();

// Masks all floating-point exceptions (x87 and SSE) on the calling thread; the engine is never
// entered with unmasked ones. Runs once for the main thread when the program loads.
void MaskFPUExceptions();

// A full collection of every engine context's heap now, and with Trim the freed heap memory handed
// back to the system. For a process that just loaded a large script or dropped a large result: the
// engine's own timing keeps such garbage for a long while. DropCode also drops the engines' compiled
// code and bytecode (made again when next run): the data of code compiled during a long run sits
// among the run's short-lived allocations and would keep their pages.
void CollectScriptGarbage(bool dropCode = false, bool trim = true);
// The process's freed heap memory handed back to the system.
void TrimScriptMemory();

// Number of live engine contexts and of live value handles in a context (for tests and leak checks).
int LiveScriptContextCount();
int LiveScriptHandleCount(TScriptHandle context);

}  // namespace orvik

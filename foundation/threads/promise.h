// A small promise type for worker threads and the main thread: pending, resolved with a value or
// rejected with a reason; it carries a data value of its own, runs an executor when created, and runs
// a chain of then, catch and finally nodes once it is settled.
//
// Unlike JavaScript's promises a promise has one successor: a second Then, Catch or Finally replaces
// the first, and handlers attached after the chain has been run never run. Settling happens once,
// atomically, from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/base.h"

namespace orvik {

class IVariant;
class IPromise;

// States.
constexpr int psPending = 0;
constexpr int psResolved = 1;
constexpr int psRejected = 2;

// Settle a promise while its executor runs (they keep the promise alive as long as they are held).
using TPromiseResolveFunc = std::function<void(const IPtr<IVariant>& value)>;
using TPromiseRejectFunc = std::function<void(const std::string& reason)>;
using TPromiseExecutor =
    std::function<void(const TPromiseResolveFunc& resolve, const IPtr<IVariant>& data, const TPromiseRejectFunc& reject)>;
// Handlers; Next may be set to a promise whose outcome the node then takes over.
using TPromiseOnResolve =
    std::function<void(const IPtr<IVariant>& value, const IPtr<IVariant>& data, IPtr<IPromise>& next)>;
using TPromiseOnReject = std::function<void(const std::string& reason, const IPtr<IVariant>& data, IPtr<IPromise>& next)>;
using TPromiseFinallyHandler = std::function<void(const IPtr<IVariant>& data)>;

class IPromise : public virtual IInterface {
public:
    virtual IPtr<IVariant> GetData() = 0;
    virtual bool IsSettled() = 0;
    virtual int GetState() = 0;
    // The resolution value, or the rejection reason as a string value; nil while pending.
    virtual IPtr<IVariant> GetValue() = 0;
    virtual void SetData(const IPtr<IVariant>& data) = 0;
    // Makes a then node this promise's successor (replacing an earlier one) and returns it. Either
    // handler may be empty. With Sync the handler runs on the main thread.
    virtual IPtr<IPromise> Then(TPromiseOnResolve onResolve, const IPtr<IVariant>& data,
                                TPromiseOnReject onReject = nullptr, bool sync = false) = 0;
    virtual IPtr<IPromise> Catch(TPromiseOnReject onReject, const IPtr<IVariant>& data, bool sync = false) = 0;
    virtual IPtr<IPromise> Finally(TPromiseFinallyHandler handler, const IPtr<IVariant>& data, bool sync = false) = 0;
    // Waits until the promise is settled or TimeoutMs have passed and returns GetValue (nil when still
    // pending). On the main thread it keeps running the calls queued for the main thread.
    virtual IPtr<IVariant> Wait(uint32_t timeoutMs) = 0;
};

// Creates a promise and runs Executor with Data. With Sync on a thread other than the main thread,
// the executor and the chain run synchronised into the main thread before NewPromise returns;
// otherwise a new worker thread runs them and NewPromise returns at once. An exception raised by the
// executor rejects the promise with its message.
IPtr<IPromise> NewPromise(TPromiseExecutor executor, const IPtr<IVariant>& data, bool sync = false);

class TPromise {
public:
    TPromise() = delete;
    // A pending promise without an executor; its owner settles it with Resolve or Reject.
    static IPtr<IPromise> NewDeferred(const IPtr<IVariant>& data);
    static IPtr<IPromise> NewRejected(const std::string& reason);
    // Owner-side settling: applies the settling rules (only while pending; a promise cannot be
    // resolved with itself) and then runs the promise's chain in the calling thread. True when this
    // call settled the promise.
    static bool Resolve(const IPtr<IPromise>& promise, const IPtr<IVariant>& value);
    static bool Reject(const IPtr<IPromise>& promise, const std::string& reason);
};

}  // namespace orvik

#include "foundation/threads/promise.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/lists/containers.h"
#include "foundation/threads/thread.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/waits.h"
#include "foundation/core/boxed_values.h"

namespace orvik {

namespace {

constexpr uint32_t kThenWaitMs = 3000;

std::string MessageOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        // Not a standard exception: the text says so.
        return "Unknown exception";
    }
}

// Runs Call on the main thread (waiting for it) when Sync is set and this is another thread.
void RunMaybeSynchronized(bool sync, const std::function<void()>& call) {
    if (sync && !IsMainThread(false))
        TThread::Synchronize(GetCurrentThreadObject(), call);
    else
        call();
}

// A promise node. Every node of a chain is one of these; the first node of a chain that has an
// executor is a TPromiseResolver.
class TPromiseInternal : public TInterfacedObject, public IPromise {
public:
    explicit TPromiseInternal(IPtr<IVariant> data) : FData(std::move(data)) {}

    IPtr<IVariant> GetData() override {
        std::lock_guard lock(FLock);
        return FData;
    }
    bool IsSettled() override { return GetState() != psPending; }
    int GetState() override {
        std::lock_guard lock(FLock);
        return FState;
    }
    IPtr<IVariant> GetValue() override {
        std::lock_guard lock(FLock);
        return FValue;
    }
    void SetData(const IPtr<IVariant>& data) override {
        std::lock_guard lock(FLock);
        FData = data;
    }
    IPtr<IPromise> Then(TPromiseOnResolve onResolve, const IPtr<IVariant>& data, TPromiseOnReject onReject,
                        bool sync) override;
    IPtr<IPromise> Catch(TPromiseOnReject onReject, const IPtr<IVariant>& data, bool sync) override {
        return Then(nullptr, data, std::move(onReject), sync);
    }
    IPtr<IPromise> Finally(TPromiseFinallyHandler handler, const IPtr<IVariant>& data, bool sync) override;

    IPtr<IVariant> Wait(uint32_t timeoutMs) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const bool onMain = IsMainThread(false);
        std::unique_lock lock(FLock);
        while (FState == psPending) {
            auto now = Clock::now();
            if (now >= deadline) break;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            if (onMain) {
                // Keep serving the calls that runners synchronise into the main thread.
                lock.unlock();
                CheckSynchronize(uint32_t(std::min<long long>(left, 10)));
                lock.lock();
            } else {
                FSettled.wait_for(lock, std::chrono::milliseconds(left));
            }
        }
        return FValue;
    }

    // Settling: the pending test and the change are one step under the lock.
    bool Resolve(const IPtr<IVariant>& value) {
        if (value && value->GetKind() == 5) {
            IPtr<IInterface> held = value->AsInterface();
            if (held && dynamic_cast<IPromise*>(held.get()) == static_cast<IPromise*>(this))
                throw Exception("A promise cannot be resolved with itself");
        }
        return Settle(psResolved, value);
    }
    bool Reject(const std::string& reason) { return Settle(psRejected, NewStringVariant(reason)); }
    // Takes Other's outcome unless already settled (a pending Other leaves this one pending).
    void SetFrom(TPromiseInternal& other) {
        int state;
        IPtr<IVariant> value;
        {
            std::lock_guard lock(other.FLock);
            state = other.FState;
            value = other.FValue;
        }
        if (state != psPending) Settle(state, value);
    }

    IPtr<TPromiseInternal> GetNext() {
        std::lock_guard lock(FLock);
        return FNext;
    }
    // Runs this node after Prev has been settled. A plain or deferred node cannot run.
    virtual void Run(TPromiseInternal& prev) { Reject("Not implemented"); }

    // Walks the chain from this node: each successor runs with its predecessor. With Sync each step
    // runs in the main thread. Every exception is caught. A node's successor is run at most once,
    // even when the owner settles a node from outside while a runner walks the same chain.
    void RunChainFrom(bool sync) {
        IPtr<TPromiseInternal> current(this);
        while (!current->FChainWalked.exchange(true)) {
            IPtr<TPromiseInternal> next = current->GetNext();
            if (!next) break;
            // A successor that was settled from outside keeps its outcome; its own chain goes on.
            if (!next->IsSettled()) {
                try {
                    TPromiseInternal* prev = current.get();
                    TPromiseInternal* node = next.get();
                    RunMaybeSynchronized(sync, [prev, node] { node->Run(*prev); });
                } catch (...) {
                    // A node that fails to run ends the chain's work for this node only.
                }
            }
            current = next;
        }
    }

protected:
    std::mutex FLock;
    std::condition_variable FSettled;
    IPtr<IVariant> FData;
    int FState = psPending;
    IPtr<IVariant> FValue;
    IPtr<TPromiseInternal> FNext;
    std::atomic<bool> FChainWalked{false};

    bool Settle(int state, const IPtr<IVariant>& value) {
        {
            std::lock_guard lock(FLock);
            if (FState != psPending) return false;
            FState = state;
            FValue = value;
        }
        FSettled.notify_all();
        return true;
    }
    void SetNext(IPtr<TPromiseInternal> next) {
        std::lock_guard lock(FLock);
        FNext = std::move(next);
    }
};

class TPromiseThen final : public TPromiseInternal {
public:
    TPromiseThen(TPromiseOnResolve onResolve, TPromiseOnReject onReject, IPtr<IVariant> data, bool sync)
        : TPromiseInternal(std::move(data)), FOnResolve(std::move(onResolve)), FOnReject(std::move(onReject)),
          FSync(sync) {}

    void Run(TPromiseInternal& prev) override {
        const int prevState = prev.GetState();
        const IPtr<IVariant> prevValue = prev.GetValue();
        const IPtr<IVariant> data = GetData();
        IPtr<IPromise> returned;
        std::string error;
        bool raised = false;
        try {
            RunMaybeSynchronized(FSync, [&] {
                if (prevState == psRejected) {
                    if (FOnReject) FOnReject(prevValue ? GetVariantString(prevValue) : std::string(), data, returned);
                } else if (FOnResolve) {
                    FOnResolve(prevValue, data, returned);
                }
            });
        } catch (...) {
            error = MessageOf(std::current_exception());
            raised = true;
        }
        if (returned) {
            returned->Wait(kThenWaitMs);
            if (auto* other = dynamic_cast<TPromiseInternal*>(returned.get())) SetFrom(*other);
            return;
        }
        Reject(raised ? error : std::string("Then handler return nil"));
    }

private:
    TPromiseOnResolve FOnResolve;
    TPromiseOnReject FOnReject;
    bool FSync;
};

class TPromiseFinally final : public TPromiseInternal {
public:
    TPromiseFinally(TPromiseFinallyHandler handler, IPtr<IVariant> data, bool sync)
        : TPromiseInternal(std::move(data)), FHandler(std::move(handler)), FSync(sync) {}

    void Run(TPromiseInternal& prev) override {
        const IPtr<IVariant> data = GetData();
        try {
            if (FHandler) RunMaybeSynchronized(FSync, [&] { FHandler(data); });
        } catch (...) {
            // The outcome passes on unchanged.
        }
        SetFrom(prev);
    }

private:
    TPromiseFinallyHandler FHandler;
    bool FSync;
};

IPtr<IPromise> TPromiseInternal::Then(TPromiseOnResolve onResolve, const IPtr<IVariant>& data,
                                      TPromiseOnReject onReject, bool sync) {
    IPtr<TPromiseInternal> node(new TPromiseThen(std::move(onResolve), std::move(onReject), data, sync));
    SetNext(node);
    return IPtr<IPromise>(node.get());
}

IPtr<IPromise> TPromiseInternal::Finally(TPromiseFinallyHandler handler, const IPtr<IVariant>& data, bool sync) {
    IPtr<TPromiseInternal> node(new TPromiseFinally(std::move(handler), data, sync));
    SetNext(node);
    return IPtr<IPromise>(node.get());
}

class TPromiseResolver final : public TPromiseInternal {
public:
    TPromiseResolver(TPromiseExecutor executor, IPtr<IVariant> data, bool sync)
        : TPromiseInternal(std::move(data)), FExecutor(std::move(executor)), FSync(sync) {}

    void Start();

private:
    TPromiseExecutor FExecutor;
    bool FSync;
    bool FSyncMode = false;

    void RunExecutor() {
        IPtr<TPromiseResolver> self(this);
        TPromiseResolveFunc resolve = [self](const IPtr<IVariant>& value) { self->Resolve(value); };
        TPromiseRejectFunc reject = [self](const std::string& reason) { self->Reject(reason); };
        const IPtr<IVariant> data = GetData();
        try {
            RunMaybeSynchronized(FSyncMode, [&] {
                if (FExecutor) FExecutor(resolve, data, reject);
            });
        } catch (...) {
            Reject(MessageOf(std::current_exception()));
        }
    }

    // The runner holds one reference of its own, taken by Start and released here.
    void RunChain() {
        RunExecutor();
        if (IsSettled()) {
            try {
                RunChainFrom(FSyncMode);
            } catch (const std::exception& e) {
                LogError(std::string("A promise chain failed: ") + e.what());
            }
            if (!FSyncMode) {
                // Keep the first promise of the chain alive until every other reference to it is gone.
                while (RefCount() > 1 && !(AppState.load() & asTerminating)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        Release();
    }
};

void TPromiseResolver::Start() {
    AddRef();  // the runner's reference
    FSyncMode = FSync && !IsMainThread(false);
    if (FSyncMode) {
        RunChain();
        return;
    }
    try {
        // A worker that frees itself when it ends.
        RunAnonymousThread([](TAnonymousThread*, void* self) { static_cast<TPromiseResolver*>(self)->RunChain(); },
                           this, true, false);
    } catch (...) {
        Reject(MessageOf(std::current_exception()));
        Release();
    }
}

TPromiseInternal* InternalOf(const IPtr<IPromise>& promise) {
    return dynamic_cast<TPromiseInternal*>(promise.get());
}

}  // namespace

IPtr<IPromise> NewPromise(TPromiseExecutor executor, const IPtr<IVariant>& data, bool sync) {
    IPtr<TPromiseResolver> promise(new TPromiseResolver(std::move(executor), data, sync));
    promise->Start();
    return IPtr<IPromise>(promise.get());
}

IPtr<IPromise> TPromise::NewDeferred(const IPtr<IVariant>& data) {
    return IPtr<IPromise>(new TPromiseInternal(data));
}

IPtr<IPromise> TPromise::NewRejected(const std::string& reason) {
    auto* p = new TPromiseInternal(nullptr);
    IPtr<IPromise> result(p);
    p->Reject(reason);
    return result;
}

bool TPromise::Resolve(const IPtr<IPromise>& promise, const IPtr<IVariant>& value) {
    TPromiseInternal* p = InternalOf(promise);
    if (!p || !p->Resolve(value)) return false;
    p->RunChainFrom(false);
    return true;
}

bool TPromise::Reject(const IPtr<IPromise>& promise, const std::string& reason) {
    TPromiseInternal* p = InternalOf(promise);
    if (!p || !p->Reject(reason)) return false;
    p->RunChainFrom(false);
    return true;
}

}  // namespace orvik

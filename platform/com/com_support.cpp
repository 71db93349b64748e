// COM support classes: server base, class factories with the class manager, objects.
#include "platform/com/com_support.h"

#include "platform/activedebug/active_debug.h"

#include <algorithm>
#include <mutex>

namespace orvik {

namespace {

// One row for each living factory. Server is the key that listing and freeing select by, and
// Factory is the address a destructor looks for. Owned is filled only by OwnFactory; while it is
// empty, somebody else keeps the factory alive.
struct TManagerEntry {
    const TComServerObject* Server = nullptr;
    TComObjectFactory* Factory = nullptr;
    std::shared_ptr<TComObjectFactory> Owned;
};

std::recursive_mutex gManagerLock;
std::vector<TManagerEntry>& Manager() {
    // Allocated once and never deleted, so a factory destroyed during static destruction still
    // finds the list to take itself off.
    static auto* entries = new std::vector<TManagerEntry>();
    return *entries;
}

}  // namespace

std::string ThreadingModelName(TThreadingModel model) {
    switch (model) {
    case tmApartment: return "Apartment";
    case tmFree: return "Free";
    case tmBoth: return "Both";
    case tmNeutral: return "Neutral";
    default: return std::string();
    }
}

// FLink is a shared cell holding the server's address. Instances copy the pointer to the cell, so
// the cell can outlive the server.
TComServerObject::TComServerObject() : FLink(std::make_shared<TComServerObject*>(this)) {}

// Instances that outlive the server read null here and skip their counting.
TComServerObject::~TComServerObject() { *FLink = nullptr; }

TComObjectFactory::TComObjectFactory(TComServerObject* server, TComClass comClass, const std::string& classId,
                                     const std::string& className, const std::string& description,
                                     TClassInstancing instancing, TThreadingModel threadingModel)
    : FComServer(server), FComClass(std::move(comClass)), FClassID(NormalizeClassId(classId)), FClassName(className),
      FDescription(description), FInstancing(instancing), FThreadingModel(threadingModel) {
    {
        std::lock_guard lock(gManagerLock);
        Manager().push_back(TManagerEntry{server, this, nullptr});
    }
    // Called after the lock is released, so the server's own code does not run under the manager's
    // lock.
    if (FComServer) FComServer->CountFactory(true);
}

TComObjectFactory::~TComObjectFactory() {
    {
        std::lock_guard lock(gManagerLock);
        auto& m = Manager();
        m.erase(std::remove_if(m.begin(), m.end(), [this](const TManagerEntry& e) { return e.Factory == this; }),
                m.end());
    }
    // FComServer is a plain pointer, so a server must outlive its factories.
    if (FComServer) FComServer->CountFactory(false);
}

std::string TComObjectFactory::ProgID() const {
    if (FClassName.empty() || !FComServer) return std::string();
    return FComServer->GetServerName() + "." + FClassName;
}

std::shared_ptr<TComObject> TComObjectFactory::CreateComObject(IComObject* controller) {
    return FComClass ? FComClass(*this, controller) : nullptr;
}

void TComObjectFactory::UpdateRegistry(bool) {}

HRESULT TComObjectFactory::CreateInstance(IComObject* outer, const std::string& iid,
                                          std::shared_ptr<IComObject>& object) {
    object.reset();
    if (outer) return CLASS_E_NOAGGREGATION;
    std::shared_ptr<TComObject> instance;
    try {
        instance = CreateComObject(outer);
        if (!instance) return E_OUTOFMEMORY;
        // Runs after construction because only then do overrides of the finished class apply and
        // shared_from_this work.
        instance->Initialize();
    } catch (...) {
        // The caller learns of it by E_UNEXPECTED; the platform layer keeps no log.
        return E_UNEXPECTED;
    }
    // A refused interface leaves object empty, as it was reset on entry, and the local reference
    // is dropped.
    if (!instance->SupportsInterfaceId(iid)) return E_NOINTERFACE;
    object = instance;
    return S_OK;
}

HRESULT TComObjectFactory::LockServer(bool lock) {
    // A lock counts as one more object, so each LockServer(true) needs its LockServer(false).
    if (FComServer) FComServer->CountObject(lock);
    return S_OK;
}

TComObject::TComObject(TComObjectFactory& factory)
    : FFactory(&factory), FServer(factory.ComServer() ? factory.ComServer()->Link() : nullptr) {
    // Two checks: FServer is null when the factory had no server, and the cell is null once the
    // server is gone.
    if (FServer && *FServer) (*FServer)->CountObject(true);
}

TComObject::~TComObject() {
    if (FServer && *FServer) (*FServer)->CountObject(false);
}

bool TComObject::SupportsInterfaceId(const std::string& iid) const {
    return NormalizeClassId(iid) == IID_IUnknown;
}

std::vector<TComObjectFactory*> ComClassManagerFactories(const TComServerObject* server) {
    std::lock_guard lock(gManagerLock);
    std::vector<TComObjectFactory*> out;
    for (const auto& e : Manager())
        if (e.Server == server) out.push_back(e.Factory);
    return out;
}

TComObjectFactory* OwnFactory(std::shared_ptr<TComObjectFactory> factory) {
    if (!factory) return nullptr;
    std::lock_guard lock(gManagerLock);
    // The constructor has already made the row; this only adds ownership to it. The returned
    // pointer is borrowed.
    for (auto& e : Manager())
        if (e.Factory == factory.get()) e.Owned = factory;
    return factory.get();
}

void ComClassManagerFreeFactories(const TComServerObject* server) {
    std::vector<std::shared_ptr<TComObjectFactory>> owned;
    {
        std::lock_guard lock(gManagerLock);
        // Only the owning pointers are moved out; the rows stay until the destructors erase them.
        // Destroying a factory inside this loop would erase from the vector being walked.
        for (auto& e : Manager())
            if (e.Server == server && e.Owned) owned.push_back(std::move(e.Owned));
    }
    // The destructors run here, outside the lock: each takes itself off the list.
    owned.clear();
}

}  // namespace orvik

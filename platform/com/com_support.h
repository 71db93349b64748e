// The COM support classes a server is built on: TComServerObject (the abstract server: counts,
// file name, registry key, type library), TComObjectFactory (the class object of one class, kept
// per server by the class manager) and TComObject (an instance that counts itself on its
// factory's server). Instances are made by their factory and held by shared_ptr; the factory
// calls Initialize after construction.
#pragma once

#include "platform/com/com_runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TComObjectFactory;
class TComObject;

// The least of a type library the server asks: its name.
class ITypeLib : public virtual IComObject {
public:
    // Index -1: the library itself.
    virtual HRESULT GetDocumentation(int index, std::u16string& name) = 0;
};

enum TClassInstancing : std::uint8_t { ciInternal = 0, ciSingleInstance = 1, ciMultiInstance = 2 };
enum TThreadingModel : std::uint8_t { tmSingle = 0, tmApartment = 1, tmFree = 2, tmBoth = 3, tmNeutral = 4 };
// The registry text of a threading model ("Apartment"...); empty for tmSingle.
std::string ThreadingModelName(TThreadingModel model);

class TComServerObject {
public:
    TComServerObject();
    virtual ~TComServerObject();
    TComServerObject(const TComServerObject&) = delete;
    TComServerObject& operator=(const TComServerObject&) = delete;

    virtual int CountObject(bool created) = 0;
    virtual int CountFactory(bool created) = 0;
    virtual std::string GetHelpFileName() = 0;
    virtual std::string GetServerFileName() = 0;
    virtual std::string GetServerKey() = 0;
    virtual std::string GetServerName() = 0;
    virtual bool GetStartSuspended() = 0;
    virtual std::shared_ptr<ITypeLib> GetTypeLib() = 0;
    virtual void SetHelpFileName(const std::string& value) = 0;

    // What instances hold of their server: empty once the server is gone.
    std::shared_ptr<TComServerObject*> Link() const { return FLink; }

private:
    std::shared_ptr<TComServerObject*> FLink;
};

// Makes an instance of a class for its factory (the class's from-factory constructor).
using TComClass = std::function<std::shared_ptr<TComObject>(TComObjectFactory& factory, IComObject* controller)>;

class TComObjectFactory : public virtual IClassFactory, public std::enable_shared_from_this<TComObjectFactory> {
public:
    // Registers itself with the class manager under its server.
    TComObjectFactory(TComServerObject* server, TComClass comClass, const std::string& classId,
                      const std::string& className, const std::string& description, TClassInstancing instancing,
                      TThreadingModel threadingModel);
    ~TComObjectFactory() override;

    virtual std::shared_ptr<TComObject> CreateComObject(IComObject* controller);
    virtual void UpdateRegistry(bool doRegister);

    // IClassFactory: CreateComObject, then Initialize, then the interface asked for.
    HRESULT CreateInstance(IComObject* outer, const std::string& iid, std::shared_ptr<IComObject>& object) override;
    HRESULT LockServer(bool lock) override;

    TComServerObject* ComServer() const { return FComServer; }
    const std::string& ClassID() const { return FClassID; }
    const std::string& ClassName() const { return FClassName; }
    const std::string& Description() const { return FDescription; }
    TClassInstancing Instancing() const { return FInstancing; }
    TThreadingModel ThreadingModel() const { return FThreadingModel; }
    // The server's name + "." + the class name; empty without a class name.
    std::string ProgID() const;

private:
    TComServerObject* FComServer;
    TComClass FComClass;
    std::string FClassID;
    std::string FClassName;
    std::string FDescription;
    TClassInstancing FInstancing;
    TThreadingModel FThreadingModel;
};

class TComObject : public virtual IComObject, public std::enable_shared_from_this<TComObject> {
public:
    // Counts itself on the factory's server.
    explicit TComObject(TComObjectFactory& factory);
    ~TComObject() override;
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    // Called by the factory right after construction.
    virtual void Initialize() {}
    // Whether the object offers the interface of that id (braced, any case); IUnknown always.
    virtual bool SupportsInterfaceId(const std::string& iid) const;
    TComObjectFactory* Factory() const { return FFactory; }

private:
    TComObjectFactory* FFactory;
    std::shared_ptr<TComServerObject*> FServer;
};

// The class manager: the factories of each server, in the order they were made.
std::vector<TComObjectFactory*> ComClassManagerFactories(const TComServerObject* server);
// Hands a factory to the manager, which keeps it until its server's factories are freed.
TComObjectFactory* OwnFactory(std::shared_ptr<TComObjectFactory> factory);
// Releases the manager's factories of the server (each revokes what it registered as it goes).
void ComClassManagerFreeFactories(const TComServerObject* server);

}  // namespace orvik

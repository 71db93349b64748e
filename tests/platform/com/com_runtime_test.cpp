// The class-object table: activation, registration kinds, revocation, the debug manager's
// classes, disconnection of external holders, and the support classes' counts.
#include "platform/activedebug/active_debug.h"
#include "platform/com/com_runtime.h"
#include "platform/com/com_support.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace orvik;

namespace {

// A plain COM object that is not a class factory; one test relies on that to have its registration
// refused.
struct Widget : IComObject {
    explicit Widget(int serial) : Serial(serial) {}
    int Serial;
};

// Hands out a new Widget on every call, whatever interface or outer object is asked for, so any
// refusal seen in the tests comes from the class table and not from here.
struct WidgetFactory : IClassFactory {
    int Made = 0;
    HRESULT CreateInstance(IComObject* outer, const std::string& iid, std::shared_ptr<IComObject>& object) override {
        object = std::make_shared<Widget>(++Made);
        return S_OK;
    }
    HRESULT LockServer(bool) override { return S_OK; }
};

const char* const kWidgetClass = "{8A4E2F10-1B2C-4D3E-9F40-5A6B7C8D9E0F}";

}  // namespace

TEST(ComClassTable, RegistrationKindsAndRevocation) {
    struct Case {
        // All three activations reach a multiple-use class. A single-use one serves the first and
        // then counts as not registered. Being suspended does not keep callers in this process
        // out.
        std::uint32_t Flags;
        int Served;  // of three activations
    } cases[] = {{REGCLS_MULTIPLEUSE, 3}, {REGCLS_SINGLEUSE, 1}, {REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, 3}};
    for (const Case& c : cases) {
        // The local variable has to live through the whole round: as the next test shows, the
        // table does not keep a class object alive.
        auto factory = std::make_shared<WidgetFactory>();
        std::uint32_t cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(kWidgetClass, factory, CLSCTX_LOCAL_SERVER, c.Flags, cookie), S_OK);
        EXPECT_NE(cookie, 0u);
        int served = 0;
        // The id in any case names the same class.
        for (const char* id : {kWidgetClass, "{8a4e2f10-1b2c-4d3e-9f40-5a6b7c8d9e0f}", kWidgetClass}) {
            std::shared_ptr<IComObject> obj;
            const HRESULT hr = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, obj);
            if (hr == S_OK) {
                ++served;
                ASSERT_NE(dynamic_cast<Widget*>(obj.get()), nullptr);
            } else {
                // A refused activation leaves the object null and an error text behind. Taking the
                // text also clears it, so it cannot leak into a later check.
                EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
                EXPECT_EQ(obj, nullptr);
                EXPECT_EQ(TakeComErrorDescription(), "Class not registered");
            }
        }
        EXPECT_EQ(served, c.Served) << c.Flags;
        // Revoking succeeds even when a single-use registration has already been used up. The
        // cookie is good for one revocation; the second try gives E_INVALIDARG.
        EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
        std::shared_ptr<IComObject> obj;
        EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, obj), REGDB_E_CLASSNOTREG);
        EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    }
}

TEST(ComClassTable, AClassObjectThatWentServesNothing) {
    std::uint32_t cookie = 0;
    {
        // The inner scope ends the factory's last owner while the cookie lives on, so the entry is
        // still in place when the activation below finds no class object behind it.
        auto factory = std::make_shared<WidgetFactory>();
        ASSERT_EQ(CoRegisterClassObject(kWidgetClass, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, cookie), S_OK);
    }
    std::shared_ptr<IComObject> obj;
    EXPECT_EQ(CoCreateInstance(kWidgetClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, obj), REGDB_E_CLASSNOTREG);
    CoRevokeClassObject(cookie);
    // Only class objects can be registered.
    EXPECT_EQ(CoRegisterClassObject(kWidgetClass, std::make_shared<Widget>(0), CLSCTX_LOCAL_SERVER, 1, cookie),
              E_NOINTERFACE);
}

TEST(ComClassTable, TheProcessDebugManagerIsNotHere) {
    const std::string text =
        "Active Scripting debugging is not available on this system: the Process Debug Manager exists only on Windows.";
    std::shared_ptr<IComObject> obj;
    // The result code is the same as for any unknown class, so only the description tells a caller
    // that the debug manager is missing. It can be taken once; the second call gives an empty
    // string.
    EXPECT_EQ(CoCreateInstance(CLSID_ProgramProvider, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               IID_IUnknown, obj),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(TakeComErrorDescription(), text);
    EXPECT_EQ(TakeComErrorDescription(), "");
    // A second class id, given as text and activated through the remote form, must lead to the
    // same description.
    EXPECT_EQ(CoCreateInstanceEx("{0c0a3666-30c9-11d0-8f20-00805f2cd064}", nullptr, CLSCTX_REMOTE_SERVER, u"localhost",
                                 IID_IUnknown, obj),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(TakeComErrorDescription(), text);
}

TEST(ComClassTable, OnlyThisMachineActivates) {
    auto factory = std::make_shared<WidgetFactory>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kWidgetClass, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, cookie), S_OK);
    std::shared_ptr<IComObject> obj;
    // An empty name and localhost in any case mean this machine, so the locally registered factory
    // serves them even though the context asks for a remote server.
    for (const char16_t* name : {u"", u"localhost", u"LocalHost"}) {
        EXPECT_EQ(CoCreateInstanceEx(kWidgetClass, nullptr, CLSCTX_REMOTE_SERVER, name, IID_IUnknown, obj), S_OK);
        EXPECT_NE(obj, nullptr);
    }
    // The object still holds the widget from the loop, so the null check after this call shows
    // that a failure clears it.
    EXPECT_NE(CoCreateInstanceEx(kWidgetClass, nullptr, CLSCTX_REMOTE_SERVER, u"far-away-host.example", IID_IUnknown, obj),
              S_OK);
    EXPECT_EQ(obj, nullptr);
    CoRevokeClassObject(cookie);
}

TEST(ComClassTable, DisconnectDropsEveryExternalHolder) {
    auto object = std::make_shared<Widget>(7);
    std::weak_ptr<Widget> weak = object;
    std::shared_ptr<Widget> holderA = object, holderB = object, other = std::make_shared<Widget>(8);
    // Each callback drops one strong reference, as a holder outside the process would. The third
    // is tied to another object and must not run when the first is disconnected.
    const std::uint32_t a = CoAddExternalHolder(object.get(), [&] { holderA.reset(); });
    const std::uint32_t b = CoAddExternalHolder(object.get(), [&] { holderB.reset(); });
    const std::uint32_t c = CoAddExternalHolder(other.get(), [&] { other.reset(); });
    EXPECT_NE(a, b);
    // From here on only the two holders keep the widget alive, so it ends exactly when both
    // callbacks have run.
    object.reset();
    // The temporary from lock() lives to the end of the statement, which keeps the address valid
    // while the callbacks release the holders.
    EXPECT_EQ(CoDisconnectObject(weak.lock().get()), S_OK);
    EXPECT_TRUE(weak.expired());
    EXPECT_NE(other, nullptr);
    // With its holder removed, disconnecting this object calls nothing and still succeeds, so the
    // pointer stays set.
    CoRemoveExternalHolder(c);
    EXPECT_EQ(CoDisconnectObject(other.get()), S_OK);
    EXPECT_NE(other, nullptr);
}

TEST(ComClassTable, ResultTexts) {
    EXPECT_EQ(ComResultText(REGDB_E_CLASSNOTREG), "Class not registered");
    EXPECT_EQ(ComResultText(E_NOINTERFACE), "No such interface supported");
    // A code without a text of its own gets the general wording followed by its value in
    // hexadecimal.
    EXPECT_EQ(ComResultText(HRESULT(0x80001234u)), "Unspecified error (0x80001234)");
}

// ---- support classes ----
namespace {

// Counts live objects and factories and returns the number after the change. The server name it
// reports, tool, becomes the first half of the factory's ProgID.
class CountingServer : public TComServerObject {
public:
    std::atomic<int> Objects{0}, Factories{0};
    int CountObject(bool created) override { return created ? ++Objects : --Objects; }
    int CountFactory(bool created) override { return created ? ++Factories : --Factories; }
    std::string GetHelpFileName() override { return ""; }
    std::string GetServerFileName() override { return "/opt/Some Where/tool"; }
    std::string GetServerKey() override { return "LocalServer32"; }
    std::string GetServerName() override { return "tool"; }
    bool GetStartSuspended() override { return false; }
    std::shared_ptr<ITypeLib> GetTypeLib() override { return nullptr; }
    void SetHelpFileName(const std::string&) override {}
};

class Gadget : public TComObject {
public:
    using TComObject::TComObject;
    // Leaves a mark so that the test can see that creation through the factory also ran this step.
    void Initialize() override { Initialized = true; }
    bool Initialized = false;
};

}  // namespace

TEST(ComSupport, FactoriesAndObjectsCountOnTheirServer) {
    // Declared before the factory, which holds its bare address: locals are destroyed in reverse
    // order, so the server goes last.
    CountingServer server;
    auto factory = std::make_shared<TComObjectFactory>(
        &server, [](TComObjectFactory& f, IComObject*) { return std::make_shared<Gadget>(f); }, kWidgetClass, "Gadget",
        "", ciMultiInstance, tmApartment);
    // Gives the class manager its own reference, which is why resetting the local pointer later
    // does not end the factory.
    OwnFactory(factory);
    EXPECT_EQ(server.Factories, 1);
    EXPECT_EQ(factory->ProgID(), "tool.Gadget");
    EXPECT_EQ(factory->ClassID(), kWidgetClass);
    ASSERT_EQ(ComClassManagerFactories(&server).size(), 1u);
    std::shared_ptr<IComObject> obj;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, obj), S_OK);
    auto* gadget = dynamic_cast<Gadget*>(obj.get());
    ASSERT_NE(gadget, nullptr);
    EXPECT_TRUE(gadget->Initialized);
    EXPECT_EQ(server.Objects, 1);
    std::shared_ptr<IComObject> none;
    // Asking for an interface the gadget lacks must not leave an object behind: the count is still
    // 1 afterwards.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMachineDebugManager, none), E_NOINTERFACE);
    EXPECT_EQ(server.Objects, 1);
    // The bare gadget pointer dangles from here on and must not be used again.
    obj.reset();
    EXPECT_EQ(server.Objects, 0);
    factory.reset();
    EXPECT_EQ(server.Factories, 1);  // the manager still holds it
    ComClassManagerFreeFactories(&server);
    EXPECT_EQ(server.Factories, 0);
    EXPECT_TRUE(ComClassManagerFactories(&server).empty());
    EXPECT_EQ(ThreadingModelName(tmApartment), "Apartment");
    EXPECT_EQ(ThreadingModelName(tmSingle), "");
}

// The program's COM server: start modes from the switches, the class's keys in the registry store,
// the counts and the end of a COM-started program, and the built program's switches end to end.
#include "debug/comserver/com_server.h"

#include "debug/activescript/script_ui.h"
#include "debug/comserver/ole_check.h"
#include "foundation/system/process.h"
#include "platform/registry/registry.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <thread>

using namespace orvik;

namespace {

// The path is relative to HKEY_CLASSES_ROOT, and also to "Software\Classes" of the current user,
// which is how the registry test reaches the same key by both routes.
const std::string kClassKey = "CLSID\\{3EB64247-22D3-4FD1-8FFB-3434ED05801A}";

// The default value of a classes key, or "<none>" when the key is missing.
std::string ClassesDefault(const std::string& key, const std::string& name = "") {
    HKEY k = 0;
    if (RegOpenKey(HKEY_CLASSES_ROOT, key, KEY_READ, k) != ERROR_SUCCESS) return "<none>";
    TRegValue value;
    const long rc = RegQueryValue(k, name, value);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? value.Text : "<no value>";
}

// A plain object, for the counts from several threads.
class PlainObject : public TComObject {
public:
    using TComObject::TComObject;
};

// Builds the class factory under test. The creator captures "plain" by value because it runs long
// after this call has returned. With plain set, the objects carry no script UI, which suits
// creation from several threads.
std::shared_ptr<TqxComObjectFactory> MakeFactory(TComServerObject& server, bool plain = false) {
    auto factory = std::make_shared<TqxComObjectFactory>(
        &server,
        [plain](TComObjectFactory& f, IComObject*) -> std::shared_ptr<TComObject> {
            if (plain) return std::make_shared<PlainObject>(f);
            return std::make_shared<TPelmoraScriptUI>(f);
        },
        CLASS_PelmoraScriptUI, "PelmoraScriptUI", "", ciMultiInstance, tmApartment);
    // Hands the factory to the owner's list, so callers may ignore the returned pointer and the
    // class stays registered with the server.
    OwnFactory(factory);
    return factory;
}

// Identifies one state of a file. Replacing the file changes the inode and rewriting it in place
// changes the time, so comparing both notices either way of writing.
struct StatStamp {
    ino_t Inode = 0;
    long long Nanos = 0;
};
StatStamp Stamp(const std::string& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns become 2000000005. Whole
    // seconds alone would miss a rewrite within the same second.
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

}  // namespace

TEST(ComServerSwitches, StartModes) {
    // Mode 0 is a normal start, 1 a start by COM, 2 registers and 3 unregisters. The cases show
    // that letter case and the choice of "-" or "/" don't matter, that the whole word must match,
    // that a switch may follow other parameters, and that embedding wins over registering.
    struct Case {
        std::vector<std::string> Params;
        int Mode;
    } cases[] = {
        {{"-regserver"}, 2},          {{"/RegServer"}, 2},         {{"-UNREGSERVER"}, 3},
        {{"-Embedding"}, 1},          {{"/automation"}, 1},        {{"-regserver", "-embedding"}, 1},
        {{"-regserverx"}, 0},         {{"regserver"}, 0},          {{}, 0},
        {{"file.js", "/UnRegServer"}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComServerStartMode(c.Params), c.Mode) << (c.Params.empty() ? "" : c.Params[0]);
        // The constructor has to reach the same mode as the free function, since the server acts
        // on its own StartMode later.
        EXPECT_EQ(TqxComServer(c.Params).StartMode, c.Mode);
    }
    EXPECT_TRUE(IsComServerSwitch("/Embedding"));
    // A Linux path also begins with "/", so the text after the slash is compared as a whole and a
    // file that happens to be called Embedding isn't taken for a switch.
    EXPECT_FALSE(IsComServerSwitch("/home/me/Embedding"));
    EXPECT_FALSE(IsComServerSwitch("-reg"));
}

TEST(ComServerRegistry, TheClassKeysFollowTheProgramFile) {
    TIsolatedUser user;
    const std::string store = user.Tmp.Path() + "/user.reg";
    TqxComServer server({});
    // The file need not exist. Its last part becomes the server name, and with the class name it
    // forms the ProgID "orvik.PelmoraScriptUI".
    server.SetServerFileName("/opt/Pelmora Tools/orvik");
    MakeFactory(server);
    EXPECT_EQ(server.GetServerName(), "orvik");
    EXPECT_EQ(server.GetServerKey(), "LocalServer32");
    server.UpdateRegistry(true);
    EXPECT_EQ(server.RegistryErrors, "");
    EXPECT_EQ(ClassesDefault(kClassKey), "");
    EXPECT_EQ(ClassesDefault(kClassKey + "\\LocalServer32"), "/opt/Pelmora Tools/orvik");
    // The factory is made with tmApartment, yet the key of a separate server program gets no
    // ThreadingModel. "<no value>" also proves that the key itself is there.
    EXPECT_EQ(ClassesDefault(kClassKey + "\\LocalServer32", "ThreadingModel"), "<no value>");
    EXPECT_EQ(ClassesDefault("orvik.PelmoraScriptUI"), "");
    EXPECT_EQ(ClassesDefault("orvik.PelmoraScriptUI\\Clsid"), "{3EB64247-22D3-4FD1-8FFB-3434ED05801A}");
    EXPECT_EQ(ClassesDefault(kClassKey + "\\ProgID"), "orvik.PelmoraScriptUI");
    // The keys are the user's "Software\Classes".
    HKEY k = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Classes\\" + kClassKey, KEY_READ, k), ERROR_SUCCESS);
    RegCloseKey(k);

    // Values that already hold their text are not written again.
    const StatStamp before = Stamp(store);
    server.UpdateRegistry(true);
    const StatStamp after = Stamp(store);
    EXPECT_EQ(before.Inode, after.Inode);
    EXPECT_EQ(before.Nanos, after.Nanos);

    // Another program file: another ProgID.
    server.SetServerFileName("/opt/Pelmora Tools/scripted");
    server.UpdateRegistry(true);
    EXPECT_EQ(ClassesDefault("scripted.PelmoraScriptUI\\Clsid"), "{3EB64247-22D3-4FD1-8FFB-3434ED05801A}");
    EXPECT_EQ(ClassesDefault(kClassKey + "\\ProgID"), "scripted.PelmoraScriptUI");
    EXPECT_EQ(ClassesDefault(kClassKey + "\\LocalServer32"), "/opt/Pelmora Tools/scripted");

    server.UpdateRegistry(false);
    EXPECT_EQ(server.RegistryErrors, "");
    // The flag keeps the direction of the last update, here removal.
    EXPECT_FALSE(server.RegisterMode);
    for (const std::string& key : {kClassKey, kClassKey + "\\LocalServer32", kClassKey + "\\ProgID",
                                   std::string("scripted.PelmoraScriptUI"), std::string("scripted.PelmoraScriptUI\\Clsid")})
        EXPECT_EQ(ClassesDefault(key), "<none>") << key;
    // Removing what is not there is no failure.
    server.UpdateRegistry(false);
    EXPECT_EQ(server.RegistryErrors, "");
}

TEST(ComServerRegistry, AStoreThatRefusesWrites) {
    TIsolatedUser user;
    const std::string store = user.Tmp.Path() + "/user.reg";
    TIsolatedUser::WriteFile(store, "this is not a registry store {");
    std::ostringstream err;
    int code = -1;
    {
        // A normal start goes on, with its class object served.
        TqxComServer server({});
        MakeFactory(server);
        // False means that the program should carry on. The failure to write the keys is kept in
        // RegistryErrors and doesn't stop the class object from being served.
        EXPECT_FALSE(server.Initialize(code, err));
        EXPECT_NE(server.RegistryErrors, "");
        // Declared after the server, this pointer is released before the server is destroyed, so
        // the object gives back its count while the server still exists.
        std::shared_ptr<IComObject> obj;
        EXPECT_EQ(CoCreateInstance(CLASS_PelmoraScriptUI, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, obj), S_OK);
    }
    std::shared_ptr<IComObject> obj;
    EXPECT_EQ(CoCreateInstance(CLASS_PelmoraScriptUI, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, obj),
              REGDB_E_CLASSNOTREG)
        << "the freed server's factory revoked its class object";
    // Registering or unregistering says why it failed and ends with 1.
    for (const char* sw : {"-regserver", "-unregserver"}) {
        TqxComServer server({sw});
        MakeFactory(server);
        // Both passes share one stream, so it is emptied to keep the first switch's message from
        // satisfying the check for the second.
        err.str("");
        EXPECT_TRUE(server.Initialize(code, err));
        EXPECT_EQ(code, 1) << sw;
        EXPECT_NE(err.str().find(std::string(sw) + " failed"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("malformed"), std::string::npos) << err.str();
    }
    // A store that can't be parsed must be left byte for byte as it was, so that a failed
    // registration doesn't destroy what the user had.
    EXPECT_EQ(TIsolatedUser::ReadFile(store), "this is not a registry store {");
}

TEST(ComServerCounts, TheLastReleaseEndsAComStartedProgramOnce) {
    TIsolatedUser user;
    int endRequests = 0;
    // The callback refers to the local counter, so it has to be removed before this test returns.
    // The plain int suffices because the held object keeps the count above zero while the threads
    // run, and the final release happens on this thread.
    SetComServerEndRequest([&] { ++endRequests; });
    for (const char* mode : {"-Embedding", ""}) {
        endRequests = 0;
        TqxComServer server({mode});
        auto factory = MakeFactory(server, true);
        int code = 0;
        std::ostringstream err;
        ASSERT_FALSE(server.Initialize(code, err));
        std::shared_ptr<IComObject> held;
        // This object keeps the count at 1 or more during the churn. Without it the count could
        // fall to zero between two objects and request the end too early.
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, held), S_OK);
        auto churn = [&] {
            for (int i = 0; i < 500; ++i) {
                std::shared_ptr<IComObject> obj;
                factory->CreateInstance(nullptr, IID_IUnknown, obj);
            }
        };
        // Two threads create and release 500 objects apiece, 1000 in all. A lost update in the
        // counting would leave ObjectCount at something other than 1 afterwards.
        std::thread a(churn), b(churn);
        a.join();
        b.join();
        EXPECT_EQ(server.ObjectCount, 1);
        EXPECT_EQ(endRequests, 0);
        held.reset();
        EXPECT_EQ(server.ObjectCount, 0);
        // The first character tells the modes apart: "-" is non-zero and expects one request,
        // while the empty text starts with the terminating zero and expects none.
        EXPECT_EQ(endRequests, *mode ? 1 : 0) << mode;
        EXPECT_EQ(server.FactoryCount, 1);
    }
    SetComServerEndRequest(nullptr);
}

TEST(ComServerCounts, AForeignFactoryIsAnInvalidCast) {
    TIsolatedUser user;
    TqxComServer server({});
    // This is the base factory class and not TqxComObjectFactory, which Initialize needs when it
    // goes through the server's factories, hence the cast error.
    OwnFactory(std::make_shared<TComObjectFactory>(&server, nullptr, "{11111111-2222-3333-4444-555555555555}", "Other",
                                                   "", ciMultiInstance, tmApartment));
    int code = 0;
    std::ostringstream err;
    EXPECT_THROW(server.Initialize(code, err), EInvalidCast);
    EXPECT_THROW(server.GetTypeLib(), EOleSysError);
}

// The built program in a fresh HOME: "-regserver" writes the keys and ends without a window,
// "-h" leaves them, "-unregserver" removes them.
TEST(ComServerProgram, RegisterAndUnregisterSwitches) {
    TIsolatedUser user;
    user.Env.Set("XDG_RUNTIME_DIR", user.Tmp.Path());
    // No display: a window could not be made.
    user.Env.Set("QT_QPA_PLATFORM", "xcb");
    user.Env.Unset("DISPLAY");
    user.Env.Unset("WAYLAND_DISPLAY");
    // Points this process at the store file that the child program uses under the same config
    // directory, so that ClassesDefault sees what the child has written.
    RegSetStoreFiles(user.ConfigHome + "/orvik/registry", user.Tmp.Path() + "/machine.reg");
    std::string output;
    // The expected registry value is compared as exact text, so symbolic links and relative parts
    // are resolved first.
    const std::string program = std::filesystem::canonical(ORVIK_PROGRAM).string();
    const std::string progId = std::filesystem::path(program).stem().string() + ".PelmoraScriptUI";

    EXPECT_EQ(RunProgramGetOutput(program, "-regserver", output, 60, user.Tmp.Path(), true), 0) << output;
    EXPECT_EQ(ClassesDefault(kClassKey + "\\LocalServer32"), program);
    EXPECT_EQ(ClassesDefault(progId + "\\Clsid"), "{3EB64247-22D3-4FD1-8FFB-3434ED05801A}");

    EXPECT_EQ(RunProgramGetOutput(program, "-h", output, 60, user.Tmp.Path(), true), 0) << output;
    EXPECT_NE(output.find("-regserver"), std::string::npos) << output;
    EXPECT_EQ(ClassesDefault(kClassKey + "\\ProgID"), progId);

    // The other spelling of the switch is used on purpose, taking the built program through the
    // prefix and letter-case handling too.
    EXPECT_EQ(RunProgramGetOutput(program, "/UnRegServer", output, 60, user.Tmp.Path(), true), 0) << output;
    EXPECT_EQ(ClassesDefault(kClassKey), "<none>");
    EXPECT_EQ(ClassesDefault(progId), "<none>");
}

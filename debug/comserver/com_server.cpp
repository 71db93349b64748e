// The program's COM server and its class factory.
#include "debug/comserver/com_server.h"

#include "debug/comserver/ole_check.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "platform/com/type_libraries.h"
#include "platform/registry/registry.h"

#include <filesystem>
#include <mutex>
#include <ostream>

namespace orvik {

namespace {

std::unique_ptr<TqxComServer> gServer;
// Guards gEndRequest, which is set and read in different functions; gServer is not covered by it.
std::mutex gEndLock;
std::function<void()> gEndRequest;

// Turns a registry result code into readable text and appends the store's own last error when
// there is one. Access denied is left without that detail.
std::string RegErrorText(long code) {
    std::string text;
    switch (code) {
    case ERROR_ACCESS_DENIED: text = "access denied"; break;
    case ERROR_INVALID_DATA: text = "the registry store file is malformed"; break;
    case ERROR_WRITE_FAULT: text = "the registry store file could not be saved"; break;
    case ERROR_FILE_NOT_FOUND: text = "not found"; break;
    default: text = "error " + std::to_string(code); break;
    }
    const std::string store = RegLastStoreError();
    if (!store.empty() && code != ERROR_ACCESS_DENIED) text += " (" + store + ")";
    return text;
}

// Writes a string value under HKEY_CLASSES_ROOT unless it already holds that text: every write
// saves the store file.
void WriteClassesValue(const std::string& key, const std::string& name, const std::string& text, std::string& errors) {
    HKEY k = 0;
    long rc = RegCreateKey(HKEY_CLASSES_ROOT, key, KEY_ALL_ACCESS, k);
    if (rc == ERROR_SUCCESS) {
        TRegValue value;
        if (RegQueryValue(k, name, value) == ERROR_SUCCESS && value.Type == REG_SZ && value.Text == text) {
            RegCloseKey(k);
            return;
        }
        // The query above may have filled in fields of the old value, so the record is cleared
        // before it is written.
        value = TRegValue();
        value.Name = name;
        value.Type = REG_SZ;
        value.Text = text;
        rc = RegSetValue(k, value);
        RegCloseKey(k);
    }
    // rc holds the failure of either the key creation or the write, so one line reports both.
    // Errors are collected as text and the caller carries on with its next key.
    if (rc != ERROR_SUCCESS) errors += "cannot write HKEY_CLASSES_ROOT\\" + key + ": " + RegErrorText(rc) + "\n";
}

void DeleteClassesKey(const std::string& key, std::string& errors) {
    const long rc = RegDeleteKey(HKEY_CLASSES_ROOT, key);
    // A key that is already gone counts as deleted, so unregistering twice gives no error.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        errors += "cannot delete HKEY_CLASSES_ROOT\\" + key + ": " + RegErrorText(rc) + "\n";
}

// A library of the type-library layer, by its record.
class TRecordTypeLib : public ITypeLib {
public:
    explicit TRecordTypeLib(std::string name) : FName(std::move(name)) {}
    HRESULT GetDocumentation(int index, std::u16string& name) override {
        // Index -1 asks for the library itself; a record has no type entries to describe, so other
        // indexes are refused.
        if (index != -1) return E_INVALIDARG;
        name = UTF8ToWide(FName);
        return S_OK;
    }

private:
    std::string FName;
};

}  // namespace

bool IsCmdLineSwitch(const std::string& param, const std::string& name) {
    // "-regserver" has 10 characters against 9 in the name plus one for the dash or slash. The
    // length test comes first, so an empty parameter never reaches param[0].
    if (param.size() != name.size() + 1 || (param[0] != '-' && param[0] != '/')) return false;
    return SameText(std::string_view(param).substr(1), name);
}

bool IsComServerSwitch(const std::string& param) {
    for (const char* name : {"AUTOMATION", "EMBEDDING", "REGSERVER", "UNREGSERVER"})
        if (IsCmdLineSwitch(param, name)) return true;
    return false;
}

// The order of the tests decides when several switches are given, not their order on the command
// line: "-regserver -embedding" yields smAutomation, and REGSERVER wins over UNREGSERVER.
std::uint8_t ComServerStartMode(const std::vector<std::string>& params) {
    auto has = [&params](const char* name) {
        for (const std::string& p : params)
            if (IsCmdLineSwitch(p, name)) return true;
        return false;
    };
    if (has("AUTOMATION") || has("EMBEDDING")) return smAutomation;
    if (has("REGSERVER")) return smRegServer;
    if (has("UNREGSERVER")) return smUnregServer;
    return smStandalone;
}

// ---- server ----
TqxComServer::TqxComServer(const std::vector<std::string>& params, bool isInprocServer)
    : IsInprocServer(isInprocServer), StartMode(ComServerStartMode(params)) {}

TqxComServer::~TqxComServer() { ComClassManagerFreeFactories(this); }

int TqxComServer::CountObject(bool created) {
    if (created) return ++ObjectCount;
    // The result of this decrement is kept, so the zero test and the return value use the same
    // number without reading the counter again.
    const int count = --ObjectCount;
    if (count == 0) LastReleased();
    return count;
}

// Unlike CountObject, reaching zero here does not ask the program to end.
int TqxComServer::CountFactory(bool created) { return created ? ++FactoryCount : --FactoryCount; }

void TqxComServer::LastReleased() {
    // A program started by the user, or for registration, does not end because its object count
    // drops to zero.
    if (IsInprocServer || StartMode != smAutomation) return;
    // Started by COM: the program ends with its last object, once.
    if (FEndAsked.exchange(true)) return;
    // The request is copied under the lock and called after the lock is released, so it may itself
    // call SetComServerEndRequest without deadlocking on the non-recursive mutex. It must be
    // installed before the last object goes, since the flag above is already set by then.
    std::function<void()> request;
    {
        std::lock_guard lock(gEndLock);
        request = gEndRequest;
    }
    if (request) request();
}

std::string TqxComServer::GetHelpFileName() { return HelpFileName; }
void TqxComServer::SetHelpFileName(const std::string& value) { HelpFileName = value; }

std::string TqxComServer::GetServerFileName() {
    if (!FServerFileName.empty()) return FServerFileName;
    // The program's real path, whole: there are no short names here to register instead.
    std::error_code ec;
    // The error_code overload reports a failed read through ec instead of throwing, and the result
    // is then an empty name.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string TqxComServer::GetServerKey() { return IsInprocServer ? "InprocServer32" : "LocalServer32"; }

// An explicit name wins, then the type library's, then the file name without its extension, so
// "/opt/tools/server.bin" gives "server". TypeLib is read directly instead of through GetTypeLib,
// so asking for the name does not start a library search.
std::string TqxComServer::GetServerName() {
    if (!ServerName.empty()) return ServerName;
    if (TypeLib) {
        std::u16string name;
        OleCheck(TypeLib->GetDocumentation(-1, name));
        return WideToUTF8(name);
    }
    return std::filesystem::path(GetServerFileName()).stem().string();
}

bool TqxComServer::GetStartSuspended() { return StartSuspended; }

// Finds the library on first use and keeps it for later calls. The file must match the program's
// path exactly; finding none goes to OleError.
std::shared_ptr<ITypeLib> TqxComServer::GetTypeLib() {
    if (!TypeLib) {
        // The type-library layer knows the libraries by their files; none is the program's here.
        const std::string file = GetServerFileName();
        TTypeLibInfo info;
        // Empty file names are skipped, since GetServerFileName can also return an empty string
        // and the two would otherwise match.
        for (int i = 0; GetTypeLibInfo(i, info, false); ++i)
            if (!info.FileName.empty() && info.FileName == file) {
                TypeLib = std::make_shared<TRecordTypeLib>(info.Description);
                break;
            }
        if (!TypeLib) OleError(TYPE_E_CANTLOADLIBRARY);
    }
    return TypeLib;
}

void TqxComServer::UpdateRegistry(bool doRegister) {
    // No type library is loaded for this program, so only the classes are registered.
    RegisterMode = doRegister;
    for (TComObjectFactory* factory : ComClassManagerFactories(this))
        if (factory->Instancing() != ciInternal) factory->UpdateRegistry(RegisterMode);
}

// Returns true when the run was only for registration and the program should end with exitCode,
// false when it should go on. An ordinary start also refreshes the registry entries first; errors
// from that stay in RegistryErrors and do not stop it.
bool TqxComServer::Initialize(int& exitCode, std::ostream& err) {
    exitCode = 0;
    // Cleared first because each factory appends to it during UpdateRegistry.
    RegistryErrors.clear();
    UpdateRegistry(StartMode != smUnregServer);
    if (StartMode == smRegServer || StartMode == smUnregServer) {
        // A registration that did not happen is not reported as done.
        if (!RegistryErrors.empty()) {
            err << "orvik: " << (StartMode == smRegServer ? "-regserver" : "-unregserver") << " failed:\n"
                << RegistryErrors;
            err.flush();
            exitCode = 1;
        }
        return true;
    }
    for (TComObjectFactory* factory : ComClassManagerFactories(this)) {
        // RegisterClassObject is called through the derived type, so a factory of another class
        // stops the start with an exception.
        auto* own = dynamic_cast<TqxComObjectFactory*>(factory);
        if (!own) throw EInvalidCast("Invalid class typecast");
        own->RegisterClassObject();
    }
    return false;
}

// ---- factory ----
TqxComObjectFactory::TqxComObjectFactory(TComServerObject* server, TComClass comClass, const std::string& classId,
                                         const std::string& className, const std::string& description,
                                         TClassInstancing instancing, TThreadingModel threadingModel)
    : TComObjectFactory(server, std::move(comClass), classId, className, description, instancing, threadingModel) {}

TqxComObjectFactory::~TqxComObjectFactory() {
    // A Cookie of -1 means nothing is registered.
    if (Cookie != -1) CoRevokeClassObject(static_cast<std::uint32_t>(Cookie));
}

std::shared_ptr<TComObject> TqxComObjectFactory::CreateComObject(IComObject* controller) {
    return TComObjectFactory::CreateComObject(controller);
}

void TqxComObjectFactory::RegisterClassObject() {
    if (Instancing() == ciInternal) return;
    std::uint32_t flags = Instancing() == ciSingleInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE;
    if (ComServer() && ComServer()->GetStartSuspended()) flags |= REGCLS_SUSPENDED;
    // A repeated call revokes the old registration first. Cookie is then reset before the new
    // attempt, so if that fails the destructor does not revoke the old cookie a second time.
    if (Cookie != -1) CoRevokeClassObject(static_cast<std::uint32_t>(Cookie));
    Cookie = -1;
    std::uint32_t cookie = 0;
    // shared_from_this needs the factory to be held by a shared_ptr already, so this cannot be
    // called from a constructor.
    OleCheck(CoRegisterClassObject(ClassID(), shared_from_this(), CLSCTX_LOCAL_SERVER, flags, cookie));
    Cookie = static_cast<std::int32_t>(cookie);
}

void TqxComObjectFactory::UpdateRegistry(bool doRegister) {
    if (Instancing() == ciInternal || !ComServer()) return;
    std::string errors;
    // For a local server the two keys are "CLSID\<class id>" and, below it, "CLSID\<class
    // id>\LocalServer32".
    const std::string classKey = "CLSID\\" + ClassID();
    const std::string serverKey = classKey + "\\" + ComServer()->GetServerKey();
    const std::string progId = ProgID();
    const bool inproc = ComServer()->GetServerKey() == "InprocServer32";
    if (doRegister) {
        WriteClassesValue(classKey, "", Description(), errors);
        WriteClassesValue(serverKey, "", ComServer()->GetServerFileName(), errors);
        // COM reads the threading model for in-process servers, so a local server gets no such
        // value.
        if (inproc && ThreadingModel() != tmSingle)
            WriteClassesValue(serverKey, "ThreadingModel", ThreadingModelName(ThreadingModel()), errors);
        if (!progId.empty()) {
            WriteClassesValue(progId, "", Description(), errors);
            WriteClassesValue(progId + "\\Clsid", "", ClassID(), errors);
            WriteClassesValue(classKey + "\\ProgID", "", progId, errors);
        }
    } else {
        // Deletion goes from subkeys to the keys that hold them, the order Windows requires of
        // RegDeleteKey.
        if (!progId.empty()) {
            DeleteClassesKey(classKey + "\\ProgID", errors);
            DeleteClassesKey(progId + "\\Clsid", errors);
            DeleteClassesKey(progId, errors);
        }
        DeleteClassesKey(serverKey, errors);
        DeleteClassesKey(classKey, errors);
    }
    // The errors reach the server's shared text, which Initialize tests after all factories have
    // run.
    if (auto* server = dynamic_cast<TqxComServer*>(ComServer())) server->RegistryErrors += errors;
}

// ---- the program's server ----
TqxComServer* ComServer() { return gServer.get(); }

// The command line is read on the first call, which fixes the start mode; later calls return the
// same server until FreeComServer.
TqxComServer& CreateComServer() {
    if (!gServer) gServer = std::make_unique<TqxComServer>(GetCmdLineParams());
    return *gServer;
}

// Destroying the server also frees its factories, and ComServer returns null afterwards.
void FreeComServer() { gServer.reset(); }

void SetComServerEndRequest(std::function<void()> request) {
    std::lock_guard lock(gEndLock);
    gEndRequest = std::move(request);
}

// CreateComServer has to come first: without a server this returns false with exit code 0, the
// same answer as an ordinary start.
bool InitComServer(int& exitCode, std::ostream& err) {
    exitCode = 0;
    TqxComServer* server = ComServer();
    if (!server) return false;
    // The apartment is the default one, so class objects are never registered suspended.
    server->StartSuspended = false;
    return server->Initialize(exitCode, err);
}

}  // namespace orvik

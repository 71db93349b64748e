// The program as its own COM server for its Active Debugging class: the server object (counts,
// file name, registry key, start mode from the command line) and the class factory that writes and
// deletes the class's keys in the program's registry store and registers its class object in this
// process's class table. Nothing outside the program reads those keys here.
#pragma once

#include "platform/com/com_support.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// 0 standalone, 1 automation (started by COM), 2 register and quit, 3 unregister and quit.
enum : std::uint8_t { smStandalone = 0, smAutomation = 1, smRegServer = 2, smUnregServer = 3 };

// A switch is a whole parameter: "-" or "/" and the name in any case.
bool IsCmdLineSwitch(const std::string& param, const std::string& name);
// One of "AUTOMATION", "EMBEDDING", "REGSERVER", "UNREGSERVER".
bool IsComServerSwitch(const std::string& param);
std::uint8_t ComServerStartMode(const std::vector<std::string>& params);

class TqxComServer : public TComServerObject {
public:
    explicit TqxComServer(const std::vector<std::string>& params, bool isInprocServer = false);
    // Frees every factory of this server.
    ~TqxComServer() override;

    int CountObject(bool created) override;
    int CountFactory(bool created) override;
    std::string GetHelpFileName() override;
    std::string GetServerFileName() override;
    std::string GetServerKey() override;
    std::string GetServerName() override;
    bool GetStartSuspended() override;
    std::shared_ptr<ITypeLib> GetTypeLib() override;
    void SetHelpFileName(const std::string& value) override;

    // Registers the classes in the registry store and, outside modes 2 and 3, their class objects.
    // True when the program must end now (modes 2 and 3), with ExitCode: 1 when a registry write
    // failed (the reason goes to Err), else 0.
    bool Initialize(int& exitCode, std::ostream& err);
    void UpdateRegistry(bool doRegister);

    // The program file; empty: the running program's own path. Tests name another.
    void SetServerFileName(const std::string& fileName) { FServerFileName = fileName; }
    // The registry failures of the last update, one line each; empty when none.
    std::string RegistryErrors;

    std::atomic<int> ObjectCount{0};
    std::atomic<int> FactoryCount{0};
    std::shared_ptr<ITypeLib> TypeLib;
    std::string ServerName;
    std::string HelpFileName;
    bool IsInprocServer = false;
    std::uint8_t StartMode = smStandalone;
    bool StartSuspended = false;
    bool RegisterMode = false;

private:
    void LastReleased();
    std::string FServerFileName;
    std::atomic<bool> FEndAsked{false};
};

class TqxComObjectFactory : public TComObjectFactory {
public:
    TqxComObjectFactory(TComServerObject* server, TComClass comClass, const std::string& classId,
                        const std::string& className, const std::string& description, TClassInstancing instancing,
                        TThreadingModel threadingModel);
    // Revokes the class object.
    ~TqxComObjectFactory() override;
    std::shared_ptr<TComObject> CreateComObject(IComObject* controller) override;
    // Failures are not raised: they are added to the server's RegistryErrors.
    void UpdateRegistry(bool doRegister) override;
    // Raises EOleSysError when the class object cannot be registered.
    void RegisterClassObject();

    std::int32_t Cookie = -1;
};

// The one server object of the program; null until created.
TqxComServer* ComServer();
TqxComServer& CreateComServer();
// Frees the server and its factories (each revokes its class object).
void FreeComServer();

// What the last release of a COM-started program asks for: the end of the program. The GUI
// installs its quit; unset, nothing happens.
void SetComServerEndRequest(std::function<void()> request);

// Registers the classes at start, as every start does; see TqxComServer::Initialize.
bool InitComServer(int& exitCode, std::ostream& err);

}  // namespace orvik

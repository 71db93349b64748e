// The COM runtime of this process: a table of class objects that the program (or a test's stand-in
// host) registers, activation served from it, the disconnection of an object from the holders
// outside its owner, and the texts of result codes. There is no COM between processes here: a class
// that no one in this process registered is not registered, and no machine but this one serves.
#pragma once

#include "platform/com/com_objects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvik {

inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = HRESULT(0x80080005u);
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE_HR = HRESULT(0x800706BAu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = HRESULT(0x80029C4Au);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = HRESULT(0x800401FDu);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }
inline bool Failed(HRESULT hr) { return hr < 0; }

// Class contexts and registration flags.
inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr std::uint32_t CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr std::uint32_t CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr std::uint32_t REGCLS_SINGLEUSE = 0;
inline constexpr std::uint32_t REGCLS_MULTIPLEUSE = 1;
inline constexpr std::uint32_t REGCLS_MULTI_SEPARATE = 2;
inline constexpr std::uint32_t REGCLS_SUSPENDED = 4;

// What a class object offers: new instances of its class.
class IClassFactory : public virtual IComObject {
public:
    virtual HRESULT CreateInstance(IComObject* outer, const std::string& iid, std::shared_ptr<IComObject>& object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// Registers the class object of a class id (braced GUID text, any case). The table does not keep
// the object alive: its owner revokes it before it goes. A single-use registration serves one
// activation. Cookie is never 0 on success.
HRESULT CoRegisterClassObject(const std::string& clsid, const std::shared_ptr<IComObject>& classObject,
                              std::uint32_t context, std::uint32_t flags, std::uint32_t& cookie);
HRESULT CoRevokeClassObject(std::uint32_t cookie);

// A new object of the class, asked for Iid, from this process's table: REGDB_E_CLASSNOTREG when no
// live registration serves the class. A failure leaves a description for ComErrorDescription.
HRESULT CoCreateInstance(const std::string& clsid, IComObject* outer, std::uint32_t context, const std::string& iid,
                         std::shared_ptr<IComObject>& object);
// The same on a named machine: an empty name, "localhost" or this machine's own host name (any
// case) is this machine; any other machine cannot be reached.
HRESULT CoCreateInstanceEx(const std::string& clsid, IComObject* outer, std::uint32_t context,
                           const std::u16string& serverName, const std::string& iid,
                           std::shared_ptr<IComObject>& object);

// The description that the last failing activation on this thread left (empty when none); taking
// it clears it.
std::string TakeComErrorDescription();

// Holders outside an object's owner (what a remote client would be): each registers how it drops
// its reference; CoDisconnectObject makes every holder of the object drop it. The token is never 0.
std::uint32_t CoAddExternalHolder(const IComObject* object, std::function<void()> drop);
void CoRemoveExternalHolder(std::uint32_t token);
HRESULT CoDisconnectObject(const IComObject* object);

// The system's text of a result code ("Class not registered"); "Unspecified error" plus the code
// in hex for a code without a text here.
std::string ComResultText(HRESULT hr);

// Class ids compare without regard to case; this gives the form they are written in.
std::string NormalizeClassId(const std::string& clsid);

}  // namespace orvik

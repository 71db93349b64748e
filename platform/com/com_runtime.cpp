// The class-object table, activation from it, external holders and result-code texts.
#include "platform/com/com_runtime.h"

#include "platform/activedebug/active_debug.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace orvik {

namespace {

// The weak pointer means that a registration does not keep its class object alive: whoever
// registers it must hold it. An entry whose object is gone stays in the table until it is revoked,
// and activation passes over it.
struct TClassEntry {
    std::string ClassId;  // upper case
    std::weak_ptr<IComObject> Object;
    std::uint32_t Flags = 0;
    bool Used = false;
};

// Object serves only as an identity to compare with and is not dereferenced.
struct THolder {
    const IComObject* Object = nullptr;
    std::function<void()> Drop;
};

// Guards both tables and both counters. It is not recursive, so factories and drop callbacks must
// run without it.
std::mutex gLock;
// Allocated once and not freed, so that destructors running at program exit can still use the
// table. Holders does the same.
std::map<std::uint32_t, TClassEntry>& Classes() {
    static auto* table = new std::map<std::uint32_t, TClassEntry>();
    return *table;
}
std::map<std::uint32_t, THolder>& Holders() {
    static auto* holders = new std::map<std::uint32_t, THolder>();
    return *holders;
}
// Both counters are raised before use, so numbering starts at 1; CoRegisterClassObject sets the
// cookie to 0 when it refuses.
std::uint32_t gNextCookie = 0;
std::uint32_t gNextHolder = 0;

// One text per thread, so a failure on one thread does not overwrite the description another is
// about to take, and no lock is needed.
thread_local std::string tErrorDescription;

const char* const kNoDebugManager =
    "Active Scripting debugging is not available on this system: the Process Debug Manager exists only on Windows.";

std::string LowerAscii(std::u16string text) {
    std::string out;
    for (char16_t c : text) out += c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?';
    return out;
}

// An empty name, "localhost" and the host's own name count as local, without regard to case.
// Nothing is resolved, so a numeric address or a longer form of the host name counts as another
// machine, as does any name but "localhost" when gethostname fails.
bool IsThisMachine(const std::u16string& serverName) {
    if (serverName.empty()) return true;
    const std::string name = LowerAscii(serverName);
    if (name == "localhost") return true;
    // Zeroed and passed one byte short, so the text ends in a null even if a long name is cut.
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return false;
    std::string own(buf);
    std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == own;
}

}  // namespace

// Changes case only; braces and blanks stay. Registration and activation both use it, so the table
// can compare ids with a plain !=.
std::string NormalizeClassId(const std::string& clsid) {
    std::string id = clsid;
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
    return id;
}

HRESULT CoRegisterClassObject(const std::string& clsid, const std::shared_ptr<IComObject>& classObject,
                              std::uint32_t context, std::uint32_t flags, std::uint32_t& cookie) {
    cookie = 0;
    if (!classObject || clsid.empty()) return E_INVALIDARG;
    // Refusing other objects here lets CoCreateInstanceEx use the result of the same cast without
    // a null test.
    if (!dynamic_cast<IClassFactory*>(classObject.get())) return E_NOINTERFACE;
    std::lock_guard lock(gLock);
    cookie = ++gNextCookie;
    Classes()[cookie] = TClassEntry{NormalizeClassId(clsid), classObject, flags, false};
    return S_OK;
}

HRESULT CoRevokeClassObject(std::uint32_t cookie) {
    std::lock_guard lock(gLock);
    return Classes().erase(cookie) ? S_OK : E_INVALIDARG;
}

HRESULT CoCreateInstance(const std::string& clsid, IComObject* outer, std::uint32_t context, const std::string& iid,
                         std::shared_ptr<IComObject>& object) {
    return CoCreateInstanceEx(clsid, outer, context, std::u16string(), iid, object);
}

// Rules out other machines, picks a class object under the lock, then asks its factory for the
// instance. Object is null after every failure, and the failure's text waits for
// TakeComErrorDescription on the same thread.
HRESULT CoCreateInstanceEx(const std::string& clsid, IComObject* outer, std::uint32_t context,
                           const std::u16string& serverName, const std::string& iid,
                           std::shared_ptr<IComObject>& object) {
    object.reset();
    tErrorDescription.clear();
    const std::string id = NormalizeClassId(clsid);
    if (!IsThisMachine(serverName)) {
        tErrorDescription = ComResultText(RPC_S_SERVER_UNAVAILABLE_HR);
        return RPC_S_SERVER_UNAVAILABLE_HR;
    }
    std::shared_ptr<IComObject> classObject;
    {
        std::lock_guard lock(gLock);
        // The latest registration of the class serves.
        for (auto it = Classes().rbegin(); it != Classes().rend(); ++it) {
            TClassEntry& entry = it->second;
            if (entry.ClassId != id) continue;
            // The low two bits are compared as one number, so flags 4 and 0 both give 0 here. A
            // single-use entry that has served is passed over in favour of an older registration.
            if ((entry.Flags & 3) == REGCLS_SINGLEUSE && entry.Used) continue;
            // The strong reference taken here keeps the class object alive after the lock is
            // released.
            classObject = entry.Object.lock();
            if (!classObject) continue;
            // Set while the lock is still held, so two threads cannot both take the same
            // single-use entry.
            entry.Used = true;
            break;
        }
    }
    if (!classObject) {
        tErrorDescription = id == NormalizeClassId(CLSID_MachineDebugManager) ||
                                    id == NormalizeClassId(CLSID_ProgramProvider)
                                ? kNoDebugManager
                                : ComResultText(REGDB_E_CLASSNOTREG);
        return REGDB_E_CLASSNOTREG;
    }
    auto* factory = dynamic_cast<IClassFactory*>(classObject.get());
    // Runs outside the lock, so a factory may itself register classes or create objects.
    HRESULT hr = factory->CreateInstance(outer, iid, object);
    if (Failed(hr)) {
        object.reset();
        tErrorDescription = ComResultText(hr);
    }
    return hr;
}

// Hands the text over and leaves none behind: a second call without a new failure returns an empty
// string.
std::string TakeComErrorDescription() {
    std::string text;
    text.swap(tErrorDescription);
    return text;
}

std::uint32_t CoAddExternalHolder(const IComObject* object, std::function<void()> drop) {
    std::lock_guard lock(gLock);
    const std::uint32_t token = ++gNextHolder;
    Holders()[token] = THolder{object, std::move(drop)};
    return token;
}

// Forgets the holder without running its drop; an unknown token does nothing.
void CoRemoveExternalHolder(std::uint32_t token) {
    std::lock_guard lock(gLock);
    Holders().erase(token);
}

// Takes every holder of the object out of the table first and then runs the drops in the order of
// their tokens. An object without holders also gives S_OK.
HRESULT CoDisconnectObject(const IComObject* object) {
    if (!object) return E_INVALIDARG;
    std::vector<std::function<void()>> drops;
    {
        std::lock_guard lock(gLock);
        for (auto it = Holders().begin(); it != Holders().end();) {
            if (it->second.Object == object) {
                drops.push_back(std::move(it->second.Drop));
                it = Holders().erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: a drop may free the object, whose destructor may touch the table.
    for (auto& drop : drops)
        if (drop) drop();
    return S_OK;
}

std::string ComResultText(HRESULT hr) {
    // The cast is needed because HRESULT is signed and the failure codes would be negative. Codes
    // not listed show their number: 0x80004004 gives "Unspecified error (0x80004004)".
    switch (static_cast<std::uint32_t>(hr)) {
    case 0: return "The operation completed successfully.";
    case 1: return "Incorrect function.";
    case 0x80004001u: return "Not implemented";
    case 0x80004002u: return "No such interface supported";
    case 0x80004003u: return "Invalid pointer";
    case 0x80004005u: return "Unspecified error";
    case 0x8000FFFFu: return "Catastrophic failure";
    case 0x80070057u: return "The parameter is incorrect.";
    case 0x8007000Eu: return "Not enough memory resources are available to complete this operation.";
    case 0x80040154u: return "Class not registered";
    case 0x80040110u: return "Class does not support aggregation (or class object is remote)";
    case 0x80040200u: return "The connection point does not have a connection.";
    case 0x80080005u: return "Server execution failed";
    case 0x800706BAu: return "The RPC server is unavailable.";
    case 0x80029C4Au: return "Error loading type library/DLL.";
    case 0x800401FDu: return "Object is not connected to server";
    default: break;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "Unspecified error (0x%08X)", static_cast<unsigned>(hr));
    return buf;
}

}  // namespace orvik

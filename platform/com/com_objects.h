// The least of COM the program's logic needs where the system would hand out COM objects: result
// codes, an object base whose interfaces are found by dynamic cast, and connection points (event
// sinks). Interface ids are braced GUID texts. Implementations live with their subsystems.
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);

// Any object that may offer interfaces: callers ask for one with dynamic_cast.
class IComObject {
public:
    virtual ~IComObject() = default;
};

class IConnectionPoint : public virtual IComObject {
public:
    // Connects Sink (not owned; the caller keeps it alive until Unadvise); Cookie identifies it.
    virtual HRESULT Advise(IComObject* sink, std::uint32_t& cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
};

class IConnectionPointContainer : public virtual IComObject {
public:
    // The connection point for the events of interface Iid; it belongs to the container.
    virtual HRESULT FindConnectionPoint(const std::string& iid, IConnectionPoint*& point) = 0;
};

inline constexpr const char* IID_IConnectionPointContainer = "{B196B284-BAB4-101A-B69C-00AA00341D07}";

}  // namespace orvik

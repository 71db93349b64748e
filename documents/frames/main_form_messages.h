// Commands to the main window: a message number (WM_USER and up), a whole-number parameter and a
// second parameter that may carry a number, a text, an interface or an owned record. A posted
// message runs later on the main thread; its parameter lives until then and is freed after the
// call, or when the message is dropped (no window any more).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "foundation/core/base.h"

namespace orvik {

inline constexpr uint32_t WM_USER = 1024;
// A deferred open: the parameter is a TOpenDocRec.
inline constexpr uint32_t WM_OPENDOC = WM_USER + 1;

class TMsgParam {
public:
    enum class TKind { None, Int, Text, Intf, Record };

    TMsgParam() = default;
    TMsgParam(intptr_t value) : FKind(TKind::Int), FInt(value) {}
    static TMsgParam Text(std::string text) {
        TMsgParam p;
        p.FKind = TKind::Text;
        p.FText = std::move(text);
        return p;
    }
    static TMsgParam Intf(IPtr<IInterface> intf) {
        TMsgParam p;
        p.FKind = TKind::Intf;
        p.FIntf = std::move(intf);
        return p;
    }
    template <class T>
    static TMsgParam Record(std::unique_ptr<T> record) {
        TMsgParam p;
        p.FKind = TKind::Record;
        p.FType = std::type_index(typeid(T));
        p.FRecord = std::shared_ptr<void>(record.release(), [](void* r) { delete static_cast<T*>(r); });
        return p;
    }

    TKind Kind() const { return FKind; }
    intptr_t AsInt() const { return FKind == TKind::Int ? FInt : 0; }
    const std::string& AsText() const { return FText; }
    const IPtr<IInterface>& AsIntf() const { return FIntf; }
    // The record when it is a T; null otherwise.
    template <class T>
    T* AsRecord() const {
        return FKind == TKind::Record && FType == std::type_index(typeid(T)) ? static_cast<T*>(FRecord.get())
                                                                              : nullptr;
    }

private:
    TKind FKind = TKind::None;
    intptr_t FInt = 0;
    std::string FText;
    IPtr<IInterface> FIntf;
    std::type_index FType = std::type_index(typeid(void));
    std::shared_ptr<void> FRecord;
};

// The window's handler of its messages (runs on the main thread).
using TMainFormMessageHandler = std::function<intptr_t(uint32_t msg, intptr_t wParam, TMsgParam& lParam)>;
// The window installs its handler; an empty one clears it, and messages still posted are dropped.
void SetMainFormMessageHandler(TMainFormMessageHandler handler);
bool HasMainFormMessageHandler();

// Queues the message for the main thread, also when called there (it runs later). False, with the
// parameter freed at once, when there is no window.
bool PostMainFormMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam = {});
// Runs the handler at once on the main thread, or through the main-thread queue and waits; its
// result, 0 when there is no window.
intptr_t SendMainFormMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam = {});

}  // namespace orvik

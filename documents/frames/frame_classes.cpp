#include "documents/frames/frame_classes.h"

#include <map>
#include <mutex>

#include "documents/frames/child_frame.h"

namespace orvik {

namespace {
std::mutex gLock;
std::map<std::string, const TChildFrameClass*>& Classes() {
    static std::map<std::string, const TChildFrameClass*> classes;
    return classes;
}
}  // namespace

void RegisterChildFrameClass(const TChildFrameClass& cls) {
    std::lock_guard lock(gLock);
    Classes()[cls.Name] = &cls;
}

const TChildFrameClass* FindChildFrameClass(const std::string& name) {
    std::lock_guard lock(gLock);
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : it->second;
}

}  // namespace orvik

#include "projects/links/sym_link_targets.h"

#include "foundation/files/files.h"

namespace orvik {

std::string TSymLinkTargets::Resolve(const std::string& fileName) const {
    std::string real;
    if (fileName.find("://") == std::string::npos && ResolvePathLinks(fileName, real) && !real.empty()) return real;
    return fileName;
}

TSymLinkTargets& GetSymLinkTargets() {
    static TSymLinkTargets targets;
    return targets;
}

}  // namespace orvik

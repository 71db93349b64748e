// The resolver of symbolic links that the main window uses to find a document that is already
// open under another name.
#pragma once

#include <string>

namespace orvik {

class TSymLinkTargets {
public:
    // The file a link (or a path through linked folders) leads to; the name itself when it is no
    // link or cannot be resolved.
    std::string Resolve(const std::string& fileName) const;
};

TSymLinkTargets& GetSymLinkTargets();

}  // namespace orvik

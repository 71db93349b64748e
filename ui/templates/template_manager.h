// The templates of new documents: the n-th file (by name) of a template folder, described by its
// name without extension. The template checker thread of the full manager is not started here.
#pragma once

#include <string>

namespace orvik {

struct TTemplateInfo {
    std::string FileName;     // without folder
    std::string Description;
    std::string IconFile;     // none here
};

class TDefaultTemplateManager {
public:
    // False when Folder has no template of that index.
    static bool GetTemplate(int index, const std::string& folder, TTemplateInfo& info);
};

}  // namespace orvik

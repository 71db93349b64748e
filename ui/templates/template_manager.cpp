#include "ui/templates/template_manager.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/files/files.h"

namespace orvik {

bool TDefaultTemplateManager::GetTemplate(int index, const std::string& folder, TTemplateInfo& info) {
    info = TTemplateInfo();
    if (index < 0 || folder.empty()) return false;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    if (size_t(index) >= names.size()) return false;
    info.FileName = names[size_t(index)];
    info.Description = StripFileExt(info.FileName);
    return true;
}

}  // namespace orvik

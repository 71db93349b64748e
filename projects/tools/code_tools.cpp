#include "projects/tools/code_tools.h"

#include <memory>
#include <vector>

namespace orvik {

TCodeTool* FindCodeTool(const std::string& name) {
    static std::vector<std::unique_ptr<TCodeTool>> tools = [] {
        std::vector<std::unique_ptr<TCodeTool>> list;
        list.push_back(std::make_unique<TCodeTool>(JsHintToolName, true));
        for (const char* linter : {"EsLint", "TSLint", "CSSLint", "StyleLint"})
            list.push_back(std::make_unique<TCodeTool>(linter, false));
        return list;
    }();
    for (auto& t : tools)
        if (t->Name() == name) return t.get();
    return nullptr;
}

}  // namespace orvik

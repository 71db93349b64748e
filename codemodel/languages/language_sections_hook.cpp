#include "codemodel/languages/language_sections_hook.h"

#include <memory>
#include <mutex>

namespace orvik {

namespace {
std::mutex& HookLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const TScanTextSectionsHook>& HookSlot() {
    static std::shared_ptr<const TScanTextSectionsHook> slot;
    return slot;
}
}  // namespace

void SetScanTextSectionsHook(TScanTextSectionsHook hook) {
    auto p = hook ? std::make_shared<const TScanTextSectionsHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> g(HookLock());
    HookSlot() = std::move(p);
}

bool ScanTextSectionsByHook(std::vector<TLanguageSection>& sections, const std::string& text,
                            const std::string& highlighterClassName) {
    sections.clear();
    std::shared_ptr<const TScanTextSectionsHook> hook;
    {
        std::lock_guard<std::mutex> g(HookLock());
        hook = HookSlot();
    }
    // Workers scan at the same time: each call runs on its own copy of the pointer, outside the lock.
    if (!hook || !*hook) return false;
    return (*hook)(sections, text, highlighterClassName);
}

}  // namespace orvik

// Where a mixed-language text changes language (JSX markup in a script, script in a page): the
// sections that the editor's multi-language highlighters find. The code model sits below the
// editor, so it reaches the scan through a hook that the editor installs at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvik {

struct TLanguageSection {
    int SchemeIndex = -1;    // -1 for the highlighter's default language
    int LanguageKind = 0;    // the language kind (Tag) of the section's highlighter
    // Byte offsets into the text, the end inclusive. A switch at offset 0 gives a first section
    // that ends at -1. The last section ends at the text length counting a line break after the
    // last line, also when the text has none: it may lie past the last byte, so clamp before use.
    std::int64_t StartOffset = 0;
    std::int64_t EndOffset = 0;
};

// Fills Sections (emptied first) from a scan of Text with the multi-language highlighter class
// of that name; false when the text has no language switch or the class is not such a highlighter.
// May run on any thread.
using TScanTextSectionsHook = std::function<bool(std::vector<TLanguageSection>& sections, const std::string& text,
                                                 const std::string& highlighterClassName)>;

// Installed by the editor at start-up (an empty hook removes it).
void SetScanTextSectionsHook(TScanTextSectionsHook hook);
// The installed scan; Sections empty and false without a hook.
bool ScanTextSectionsByHook(std::vector<TLanguageSection>& sections, const std::string& text,
                            const std::string& highlighterClassName);

}  // namespace orvik

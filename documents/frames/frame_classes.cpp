/*
 * Keeps a process-wide table of frame classes by name and picks one for a file. The file name
 * gives a type, the type a class name, and the name is looked up under the lock with fallbacks, so
 * the choice ends in a valid reference even when the table is empty.
 */
#include "documents/frames/frame_classes.h"

#include <map>
#include <mutex>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/items/code_items.h"
#include "documents/frames/child_frame.h"

namespace orvik {

namespace {
constexpr uint8_t kFileTypeHta = 6;
constexpr uint8_t kFileTypeCss = 9;
std::mutex gLock;
// A function-local static, so a registration made during static initialisation finds the map
// built.
std::map<std::string, const TChildFrameClass*>& Classes() {
    static std::map<std::string, const TChildFrameClass*> classes;
    return classes;
}
}  // namespace

void RegisterChildFrameClass(const TChildFrameClass& cls) {
    std::lock_guard lock(gLock);
    // Keeps the address, not a copy, so the registered object must outlive its use here; a second
    // registration of a name replaces the first.
    Classes()[cls.Name] = &cls;
}

const TChildFrameClass* FindChildFrameClass(const std::string& name) {
    std::lock_guard lock(gLock);
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : it->second;
}

const TChildFrameClass& ChildFrameClassForFile(const std::string& fileName) {
    const uint8_t fileType = GetFileTypeByName(fileName, false);
    const char* name = "TfmeChild";
    if (IsHtmlFileType(fileType) || fileType == kFileTypeHta) name = "TfmeHtmChild";
    else if (fileType == kFileTypeCss) name = "TfmeCssChild";
    else if (fileType == ftConfig) name = "TfmeConfigXmlChild";
    if (const TChildFrameClass* cls = FindChildFrameClass(name)) return *cls;
    if (const TChildFrameClass* cls = FindChildFrameClass("TfmeChild")) return *cls;
    return DefaultChildFrameClass();
}

}  // namespace orvik

/*
 * Builds names for new documents and templates by counting up until one is free; nothing is
 * created or reserved, so a name is free only as of the check.
 */
#include "shell/documents/new_document_names.h"

#include "foundation/core/types.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

std::string UntitledExtFor(const std::string& templateFile) {
    std::string ext = GetFileExt(templateFile);
    if (IsSameFileExt(ext, ".qxt")) ext = GetFileExt(StripFileExt(templateFile));
    else if (IsSameFileExt(ext, ".dwt")) ext = ".htm";
    return ext;
}

std::string MakeUntitledName(const std::string& templateFile, const std::vector<std::string>& captions) {
    std::string ext = UntitledExtFor(templateFile);
    // Ends because the captions are finite: with three of them, one of the numbers 1 to 4 must be
    // free.
    for (int n = 1;; ++n) {
        std::string name = rs_newdoccaption + std::to_string(n) + ext;
        std::string lower = LowerCaseUTF8(name);
        bool used = false;
        for (const std::string& c : captions) used = used || LowerCaseUTF8(c) == lower;
        if (!used) return name;
    }
}

std::string TemplateFileNameFor(const std::string& documentFile, const std::string& folder,
                                const std::string& baseName,
                                const std::function<bool(const std::string&)>& taken) {
    std::string name = GetFileName(documentFile);
    // The first dot counts, so "a.min.js" splits into "a" and ".min.js". Without a dot, substr up
    // to npos yields the whole name.
    size_t dot = name.find('.');
    std::string base = baseName.empty() ? name.substr(0, dot) : baseName;
    std::string ext = dot == std::string::npos ? std::string(".qxt") : name.substr(dot);
    std::string dir = IncludeTrailingPathDelimiter(folder);
    std::string path = dir + base + ext;
    // Each try starts again from the base: page.htm, page1.htm, page2.htm. Without a taken
    // function the first path is returned unchecked.
    for (int n = 1; taken && taken(path); ++n) path = dir + base + std::to_string(n) + ext;
    return path;
}

}  // namespace orvik

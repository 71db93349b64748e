/*
 * Resolves a file name to a code-model file: a path that exists on disk goes to the cache's
 * GetFile, and other names are looked up among the models the cache holds.
 */
#include "codemodel/projects/project_code_files.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/registries/project_hooks.h"
#include "foundation/files/files.h"

namespace orvik {

std::string EncodeModuleRef(char kind, const std::string& name) {
    std::string text;
    EncodeItemRef(kind, name, text);
    return text;
}

bool FindProjectCodeFile(const std::string& name, IPtr<ILangsFile>& file, int32_t flags, uint8_t languageKind) {
    file = nullptr;
    TLangsFilesList* list = GetLangsFilesList();
    if (!list || name.empty()) return false;
    std::string full = name;
    if (full[0] != '/') {
        std::shared_ptr<TProjectBase> project = GetActiveProject();
        if (project) full = IncludeTrailingPathDelimiter(project->GetRootDir()) + name;
    }
    if (!full.empty() && full[0] == '/' && CheckFileExists(full)) {
        list->GetFile(full, flags, file);
        // The setter is called just when a kind was asked for and differs from the present one.
        if (file && languageKind && file->GetHighlighterKind() != languageKind) file->SetHighlighterKind(languageKind);
        return file != nullptr;
    }
    // The lookup uses the name as passed, not the expanded path. Without an active project a
    // relative "a.js" ends up here too.
    return list->TryFindFile(name, file) && file;
}

}  // namespace orvik

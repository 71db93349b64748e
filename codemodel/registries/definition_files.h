// Definition files: marking a file as one (with its host kind and priority), filling it without a
// parse (by its library model or by a registered procedure), the library model that serves a file,
// the file behind a module name as other modules report it, and the shebang line of scripts.
#pragma once

#include "codemodel/libraries/lang_library.h"
#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class ILangsFile;

bool MarkDefinitionFile(const IPtr<ILangsFile>& file, int32_t priority);
// Sets the host kind as given (a definition file's host is not chosen by the user).
bool MarkDefinitionFileWithHost(const IPtr<ILangsFile>& file, uint8_t hostKind, int32_t priority);
bool MarkLibraryDefinitionFile(const IPtr<ILangsFile>& file, uint8_t hostKind, int32_t priority);
// MarkLibraryDefinitionFile, and the file becomes visible to every language.
bool MarkDefinitionFileAndRefresh(const IPtr<ILangsFile>& file, uint8_t hostKind, int32_t priority);
// Marks File and fills a new store of it with the library model's own items, without a parse.
bool InitLibDefinitionFile(const IPtr<ILangsFile>& file, TLangLibClass libClass, int32_t priority);
// Fills File with the procedure registered for its name; false (items untouched) when none is.
bool ApplyGlobalProc(const IPtr<ILangsFile>& file);

// The model of the library whose mask matches File's name, else what DefaultLibClass gives.
TCustomLangLib* GetLibForFile(const IPtr<ILangsFile>& file, TLangLibClass defaultLibClass);

// What the file-from-module event carries; a handler that finds the file sets FileName and a
// non-zero result.
struct TGetFileFromModuleSender {
    std::string ModuleName;
    std::string BaseName;
    std::string FileName;
};
bool GetFileFromModule(const std::string& moduleName, const std::string& baseName, std::string& fileName);

// The fill of one of the program's definition files' models begins (true) or ends (false), on the
// thread that fills it; the hook (the window's note) hears each call.
using TDefinitionModelsLoadingProc = std::function<void(bool loading)>;
void SetDefinitionModelsLoadingHook(TDefinitionModelsLoadingProc hook);
void NoteDefinitionModelsLoading(bool loading);

// A text that starts with "#!" and holds a line break loses its first line (a CR LF counts as one
// break); Offset is the number of characters removed minus one.
bool StripShebangLine(std::string& text, int32_t& offset);
void StripShebang(const std::string& text, int32_t& offset, std::string& rest);

}  // namespace orvik

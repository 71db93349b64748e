// The code model's gate for items offered in a completion list, the item filters the list filling
// chooses from, and the name a file is shown under.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <string>

namespace orvik {

class ILangsFile;
class TStringListUTF8;
struct TLangsVarInfRec;

// Rejects internal items (0x10000000), private ones (0x9000) when HidePrivate, interfaces and types
// (0xC) outside TypeScript (interfaces kept with KeepInterfaces) and names in ExcludedNames; an
// accepted item with flag 0x2000 puts its name into ExcludedNames. ExcludedNames may be nil.
bool FilterCompletionItem(const TLangsVarInfRec& item, bool hidePrivate, bool keepInterfaces,
                          TStringListUTF8* excludedNames, bool typeScriptMode);

// A class, an item with members, or an alias of an Object variable.
bool IsClassLikeItem(const TLangsVarInfRec& item);
// A function or class, or an alias of one.
bool IsFunctionOrClassItem(const TLangsVarInfRec& item);
// Value type Object, or the value type of a linked item.
bool IsObjectValueItem(const TLangsVarInfRec& item);

// The caption a definition file was registered with, else the file name.
void GetFileDisplayName(const IPtr<ILangsFile>& file, std::string& name);
// Registers (an empty Caption removes) the caption of a definition file.
void SetFileDisplayName(const std::string& fileName, const std::string& caption);

}  // namespace orvik

// Definition files of the data folder tied to the JavaScript models that fill them, by their full
// names (a script's model is otherwise chosen by its name's mask, which would also match a user's
// file of the same name).
#pragma once

#include <string>

#include "codemodel/libraries/lang_library.h"

namespace orvik {

void RegisterDefinitionFileLib(const std::string& fileName, TLangLibClass libClass);
bool FindDefinitionFileLib(const std::string& fileName, TLangLibClass& libClass);
// Forgets every entry (the code model's shutdown).
void ClearDefinitionFileLibs();

}  // namespace orvik

// The characters that end a word in the editor, per language kind of the highlighter.
#pragma once

#include <string>

namespace orvik {

// Kind: the highlighter's language kind (its Tag). The text is UTF-8.
std::string GetWordDelimiters(int kind);

}  // namespace orvik

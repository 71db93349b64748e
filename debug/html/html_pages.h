// Files of browser debugging: the placeholder page a page run without a document opens, the
// script injected into debugged pages, and the browsers' profile folders.
#pragma once

#include <string>

namespace orvik {

// "empty.html" of the program's temporary folder, written whenever it is missing.
std::string GetEmptyHtmlFile();
inline constexpr const char* EmptyHtmlText = "<HTML><BODY></BODY></HTML>";

}  // namespace orvik

// Files of browser debugging: the placeholder page a page run without a document opens, the
// script injected into debugged pages, and the browsers' profile folders.
#pragma once

#include <string>

namespace orvik {

// "empty.html" of the program's temporary folder, written whenever it is missing.
std::string GetEmptyHtmlFile();
inline constexpr const char* EmptyHtmlText = "<HTML><BODY></BODY></HTML>";

// "inject.js" of the program's temporary folder, written whenever it is missing: it registers a
// handler of the page's unload event, on whose line 3 the page debuggers keep a breakpoint.
std::string GetInjectScriptFile();
inline constexpr const char* InjectScriptText =
    "window.addEventListener('unload', qx_injectUnload);\r\n"
    "function qx_injectUnload(e) {\r\n"
    "\tconsole.log('qx_injectUnload');\r\n"
    "}\r\n";
// The loader of the injected script: "%s" is its URL.
inline constexpr const char* AddHtmlScriptText =
    "(function() {var ga=document.createElement('script');ga.type='text/javascript';ga.async=true;ga.src='%s';"
    "var s=document.getElementsByTagName('script')[0];s.parentNode.insertBefore(ga, s);})();\r\n";

}  // namespace orvik

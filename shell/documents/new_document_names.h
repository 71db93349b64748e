// Names of new documents and of templates saved from documents.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

// The extension a document made from Template gets: the template's own; for "x.js.qxt" the one
// before ".qxt"; ".htm" for a ".dwt" template.
std::string UntitledExtFor(const std::string& templateFile);
// "Untitle" + n + the extension, for the first n from 1 that no caption in Captions equals
// (letter case ignored).
std::string MakeUntitledName(const std::string& templateFile, const std::vector<std::string>& captions);

// Where a document is saved as a template: Folder + BaseName + extension, the extension being
// what follows the first "." of the file's name (".qxt" when there is none), BaseName defaulting
// to what precedes it; a counter from 1 goes before the extension while the name is taken.
std::string TemplateFileNameFor(const std::string& documentFile, const std::string& folder,
                                const std::string& baseName,
                                const std::function<bool(const std::string&)>& taken);

}  // namespace orvik

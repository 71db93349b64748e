// Trees of script files read ahead of their fill: a host's definition files are filled one after the
// other, and the parser tool works on the next file while this process fills the one before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

class IJsonObject;
class ILangsFile;

// Reads the trees of Files in order on a thread of its own (script files only, none an editor
// holds). Freeing the result waits for that thread and drops the trees no fill took.
std::shared_ptr<void> ParseJsTreesAhead(const std::vector<IPtr<ILangsFile>>& files);

// The text a batch read of FileName, when it read it (or waits until a read under way ends) and
// the file was not written since; null otherwise.
std::shared_ptr<const std::string> JsTreeTextReadAhead(const std::string& fileName);

// The tree read ahead for FileName, when one was started and its text is Text (waits for it).
bool TakeJsTreeParsedAhead(const std::string& fileName, const std::string& text, IPtr<IJsonObject>& root);

}  // namespace orvik

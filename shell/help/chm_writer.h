// A small writer of compiled help files: every entry stored uncompressed (content section 0) in
// one directory chunk, with ASCII entry names, which chmlib reads. The program's own help is
// packed with it at build time, and tests make their fixtures with it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvik {

// Entries: (path inside the file, starting with "/", bytes). False with Error when the file cannot
// be written or a name is not printable ASCII.
bool WriteChmFile(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>& entries,
                  std::string& error);
// Every file below Folder as an entry named "/" + its relative path.
bool WriteChmFromFolder(const std::string& fileName, const std::string& folder, std::string& error);

}  // namespace orvik

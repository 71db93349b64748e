// The parsed-file cache follows the project's life.
#include "codemodel/cache/parsed_file_cache.h"

#include "codemodel/files/parsed_file.h"

namespace orvik {

bool TLangsFilesList::IsExcludedFile(const std::string&, uint8_t) { return false; }
void TLangsFilesList::PreloadNext() {}
void TLangsFilesList::ReleaseNext() {}
void TLangsFilesList::OnProjectScanStep(void*, bool&, int&) {}
void TLangsFilesList::OnProjectFilesChanged(void*, bool&, int&) {}
void TLangsFilesList::OnProjectClosing(void*, bool&, int&) {}
void TLangsFilesList::OnProjectOpening(void*, bool&, int&) {}
void TLangsFilesList::OnProjectOpened(void*, bool&, int&) {}
void TLangsFilesList::ReleaseClosedProjects(void*, bool&, int&) {}
std::vector<TPreloadEntry> TLangsFilesList::GetPreloadQueue() { return {}; }
std::vector<TClosedProjectEntry> TLangsFilesList::GetClosedProjects() { return {}; }
std::vector<std::string> TLangsFilesList::GetExcludedFolders() { return {}; }
void TLangsFilesList::RegisterEventHandlers() {}
void TLangsFilesList::UnregisterEventHandlers() {}

}  // namespace orvik

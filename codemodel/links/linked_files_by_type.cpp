// Files linked into every model of a file type and host kind.
#include "codemodel/links/linked_files_by_type.h"

#include "codemodel/files/parsed_file.h"

namespace orvik {

TLinkedFilesByFileTypeList::TLinkedFilesByFileTypeList() = default;
TLinkedFilesByFileTypeList::~TLinkedFilesByFileTypeList() = default;
int TLinkedFilesByFileTypeList::AddLinkedFile(const IPtr<ILangsFile>&, uint8_t, uint8_t) { return -1; }
int TLinkedFilesByFileTypeList::AddLinkedFileByName(const std::string&, uint8_t, uint8_t) { return -1; }
void TLinkedFilesByFileTypeList::RemoveLinkedFile(const IPtr<ILangsFile>&, bool) {}
void TLinkedFilesByFileTypeList::RemoveLinkedFileByName(const std::string&, bool) {}
bool TLinkedFilesByFileTypeList::ApplyLinkedFiles(const IPtr<ILangsFileItems>&) { return false; }
std::vector<TLinkedFilesByFileTypeData> TLinkedFilesByFileTypeList::GetEntries() { return {}; }
int TLinkedFilesByFileTypeList::Count() { return 0; }
void TLinkedFilesByFileTypeList::Clear() {}
TLinkedFilesByFileTypeList* GetLinkedFilesByFileTypeList() { return nullptr; }
void FreeLinkedFilesByFileTypeList() {}

}  // namespace orvik

// Loading the object database into definition files, help for its items, type-library binding.
#include "codemodel/objectdb/object_database.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/settings/app_folders.h"
#include "platform/dbf/dbf_table.h"

namespace orvik {

std::string ObjectTableFileName(const std::string& prefix) { return GetDataFolder() + prefix + "Obj.dbf"; }
std::string MemberTableFileName(const std::string& prefix) { return GetDataFolder() + prefix + "ObjPM.dbf"; }
std::string HelpTableFileName(const std::string& prefix, const std::string& helpName) {
    return GetDataFolder() + prefix + ".h.dbf";
}

std::unique_ptr<TDbfTable> OpenDbfTable(const std::string& fileName) {
    auto table = std::make_unique<TDbfTable>();
    if (!table->Open(fileName)) return nullptr;
    return table;
}

bool OpenObjectTables(const std::string& prefix, std::unique_ptr<TDbfTable>& objTable,
                      std::unique_ptr<TDbfTable>& memberTable) {
    objTable.reset();
    memberTable.reset();
    return false;
}

bool LoadObjectDatabase(const IPtr<ILangsFileItems>& items, const std::string& prefix, uint8_t langKind, bool append,
                        uint32_t flags) {
    return false;
}

bool LoadObjectTables(const IPtr<ILangsFileItems>& items, TDbfTable& objTable, TDbfTable& memberTable, bool append,
                      uint8_t langKind) {
    return false;
}

void GetObjectItemHelp(const IPtr<ILangsFile>& file, const std::string& objectName, const std::string& memberName,
                       std::string& text) {
    text.clear();
}

bool GetFileItemHelp(const IPtr<ILangsFile>& file, const std::string& objectName, const std::string& memberName,
                     std::string& text) {
    text.clear();
    return false;
}

void BindTypeLibraryDefinitions(TTypeLibInfo& typeLib, int32_t event) {}

}  // namespace orvik

// The global definition files and the JScript built-in class test.
#include "codemodel/objectdb/global_definitions.h"

#include "codemodel/store/file_items_intf.h"

namespace orvik {

bool IsJsBuiltInClass(const std::string& name, bool notObject) { return false; }
bool FillJScriptGlobal(const IPtr<ILangsFileItems>& items) { return false; }
bool FillVbsGlobal(const IPtr<ILangsFileItems>& items) { return false; }
bool FillWshGlobal(const IPtr<ILangsFileItems>& items) { return false; }
bool FillBatchCommands(const IPtr<ILangsFileItems>& items) { return false; }
bool AddBatchCommandsFromHelp(const IPtr<ILangsFileItems>& items, const std::vector<std::string>& lines) {
    return false;
}

}  // namespace orvik

// Registration of the jQuery and Ext JS models.
#include "libmodels/jslibs/jquery_extjs_startup.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/registries/file_helpers.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/jslibs/extjs_model.h"
#include "libmodels/jslibs/jquery_model.h"
#include "libmodels/jslibs/jquery_plugins.h"

namespace orvik {

// Enters the jQuery and Ext JS models in the shared registries: the four library classes go into
// the library list, and a helper factory is filed for each of two files. The file paths are the
// data folder's text with the file name appended directly, so GetDataFolder must end with a
// separator. Each factory call makes a new helper for the file it is given.
void RegisterJQueryAndExtJsModels() {
    TLangsLibList* libs = GetLangsLibList();
    libs->RegisterLibClass(LibClassOf<TJQueryLib>());
    libs->RegisterLibClass(LibClassOf<TJQueryPluginLib>());
    libs->RegisterLibClass(LibClassOf<TJQueryUIPluginLib>());
    libs->RegisterLibClass(LibClassOf<TExtJsLib>());
    TLangsGlobalProcs* procs = GetLangsGlobalProcs();
    procs->SetFileData(GetDataFolder() + "jQuery.js", [](const IPtr<ILangsFile>& f) -> IPtr<ILangsFileHelper> {
        return IPtr<ILangsFileHelper>(new TjQueryFileHelper(f));
    });
    procs->SetFileData(GetDataFolder() + "Ext.js", [](const IPtr<ILangsFile>& f) -> IPtr<ILangsFileHelper> {
        return IPtr<ILangsFileHelper>(new TExtJsFileHelper(f));
    });
}

}  // namespace orvik

// Registration of the markup models.
#include "libmodels/dom/markup_startup.h"

#include "codemodel/registries/file_helpers.h"
#include "foundation/lists/thread_lists.h"
#include "libmodels/dom/dom_models.h"
#include "libmodels/dom/element_ids.h"
#include "libmodels/markup/markup_libs.h"
#include "libmodels/markup/markup_opts.h"
#include "libmodels/markup/markup_scanners.h"
#include "libmodels/outline/markup_fillers.h"

#include <memory>

namespace orvik {

namespace {
std::unique_ptr<TElementByIdList> GIds;

// The "ASP" global of server pages (host kind 2). Its items come from the object-database model
// "Asp51", of which this program has no data: the global stays empty.
void RegisterAspGlobal() {
    GetLangsGlobalProcs()->SetFileProc(AspGlobalFile, [](const IPtr<ILangsFileItems>&) {});
    auto locked = GetGlobalFilesList()->Locked();
    if (locked->IndexOf(AspGlobalFile) < 0) locked->AddObject(AspGlobalFile, IntToObj(2));
}
}  // namespace

void RegisterMarkupModels() {
    RegisterMarkupLibClasses();
    if (!GIds) {
        GIds = std::make_unique<TElementByIdList>();
        GIds->RegisterEvents();
        SetElementByIdList(GIds.get());
    }
    SharedHtmlScanner();
    SharedCssScanner();
    RegisterMarkupOpts();
    RegisterDomModels();
    RegisterAspGlobal();
    InstallMarkupFillers();
}

void FinalizeMarkupModels() {
    SetMarkupFillerFactory(nullptr);
    ClearXmlFillFileItemsPlugins();
    FreeSharedMarkupScanners();
    SetElementByIdList(nullptr);
    GIds.reset();
}

}  // namespace orvik

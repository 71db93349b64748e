// Registration of the markup models.
#include "libmodels/dom/markup_startup.h"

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
}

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

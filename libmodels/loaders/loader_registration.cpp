// Registration of the module-loader and small library models.
#include "libmodels/loaders/loader_registration.h"

#include "libmodels/jslibs/small_lib_models.h"
#include "libmodels/loaders/requirejs_model.h"
#include "libmodels/loaders/systemjs_model.h"

namespace orvik {

void RegisterModuleLoaderModels() {
    RegisterRequireJsModels();
    RegisterSystemJsModel();
    RegisterSmallLibModels();
}

void FinalizeModuleLoaderModels() { FinalizeRequireJsModels(); }

}  // namespace orvik

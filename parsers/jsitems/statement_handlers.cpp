// The handlers of the statements whose Parts have not landed yet: each does what the reader needs
// of it so far (nothing, or the least that the walk relies on).
#include "codemodel/libraries/lib_data.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

void TAcornFillFileItems::ReadDocComments(TJsonValue*) {}
void TAcornFillFileItems::ReadDirectives() {}
void TAcornFillFileItems::ReadExportSpecifiers(TJsonValue*) {}
void TAcornFillFileItems::HandleModuleStatement(TJsonValue*, int) {}
void TAcornFillFileItems::HandleDefaultExportExpression(TJsonValue*, int) {}

}  // namespace orvik

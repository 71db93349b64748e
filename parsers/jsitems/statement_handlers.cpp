// The handlers of the statements whose Parts have not landed yet: each does what the reader needs
// of it so far (nothing, or the least that the walk relies on).
#include "codemodel/libraries/lib_data.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

void TAcornFillFileItems::DeclareParams(TASTScope&) {}
void TAcornFillFileItems::HandleVarDeclaration(TJsonValue*) {}
void TAcornFillFileItems::HandleFunctionDeclaration(TJsonValue*) {}
void TAcornFillFileItems::HandleFunctionStatement(TJsonValue*) {}
void TAcornFillFileItems::HandleAssignment(TJsonValue*) {}

bool TAcornFillFileItems::CallStatement(TJsonValue* node, int32_t, bool& resolved) {
    resolved = false;
    if (TJsStatementInfo* info = JsStatement()) {
        info->Kind = jnCall;
        info->Node = node;
    }
    TCustomLangLibData* data = Items->GetLibData();
    return data && data->HandleStatement(StatementInfo.get());
}

int TAcornFillFileItems::ReadValue(TJsonValue*, int32_t, int, TJsonValue*, std::string_view) { return 2; }
void TAcornFillFileItems::ApplyScopeCopies(TAcornProc*) {}
void TAcornFillFileItems::ApplyWaitingCopies(int32_t) {}
void TAcornFillFileItems::ReadDocComments(TJsonValue*) {}
void TAcornFillFileItems::ReadDirectives() {}
void TAcornFillFileItems::ReadExportSpecifiers(TJsonValue*) {}
void TAcornFillFileItems::HandleModuleStatement(TJsonValue*, int) {}
void TAcornFillFileItems::HandleDefaultExportExpression(TJsonValue*, int) {}
void TAcornFillFileItems::HandleClass(TJsonValue*, int) {}
void TAcornFillFileItems::HandleNamespace(TJsonValue*) {}
void TAcornFillFileItems::HandleInterface(TJsonValue*) {}
void TAcornFillFileItems::HandleTypeAlias(TJsonValue*) {}
void TAcornFillFileItems::ReadObjectLiteralProperty(TJsonValue*) {}
void TAcornFillFileItems::ReadClassMember(TJsonValue*) {}
void TAcornFillFileItems::ApplyPatternBindings(TASTScope&) {}

}  // namespace orvik

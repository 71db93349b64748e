#include "projects/tools/jshint_runner.h"

#include "codemodel/filetypes/file_types.h"
#include "foundation/files/encodings.h"
#include "projects/tools/js_tools.h"

namespace orvik {

bool RunJsHintOnFile(const std::string& fileName, std::string& report, const std::string& text) {
    report.clear();
    TJsToolRequest request;
    request.Kind = JsToolJsHint;
    request.FileName = fileName;
    request.Text = text.empty() ? LoadTextFile(fileName) : text;
    request.Options = JsHintOptionsFor(GetFileTypeByName(fileName, false));
    return RunJsToolSync(request, report);
}

}  // namespace orvik

#include "projects/tools/jshint_runner.h"

#include "foundation/files/encodings.h"
#include "projects/tools/js_tools.h"

namespace orvik {

bool RunJsHintOnFile(const std::string& fileName, std::string& report, const std::string& text) {
    report.clear();
    TJsToolRequest request;
    request.Kind = JsToolJsHint;
    request.FileName = fileName;
    request.Text = text.empty() ? LoadTextFile(fileName) : text;
    return RunJsToolSync(request, report);
}

}  // namespace orvik

#include "projects/tools/jshint_runner.h"

namespace orvik {

// No JSHint tool yet: there is never a report.
bool RunJsHintOnFile(const std::string&, std::string& report, const std::string&) {
    report.clear();
    return false;
}

}  // namespace orvik

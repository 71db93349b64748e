// The code tools the automatic checks use: the JSHint tool (run in the embedded engine) and the
// external Node linters ("EsLint", "TSLint", "CSSLint", "StyleLint"), which stay off until the
// project model brings their settings and the tool process.
#pragma once

#include <string>

namespace orvik {

class TCodeTool {
public:
    explicit TCodeTool(std::string name, bool enabled) : FName(std::move(name)), FEnabled(enabled) {}
    virtual ~TCodeTool() = default;
    const std::string& Name() const { return FName; }
    // Whether the tool takes the document (its file name and file type).
    virtual bool IsEnabledFor(const std::string& fileName, int fileType) const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }

private:
    std::string FName;
    bool FEnabled;
};

// "JSHint", "EsLint", "TSLint", "CSSLint", "StyleLint"; null for any other name.
TCodeTool* FindCodeTool(const std::string& name);
inline constexpr const char* JsHintToolName = "JSHint";

}  // namespace orvik

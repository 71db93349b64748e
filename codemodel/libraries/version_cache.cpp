// Per-version cache folders of library models (one subfolder per interpreter version, with an
// "exe.txt" naming the interpreter): folders whose interpreter is gone or now reports another
// version are removed.
#include "codemodel/libraries/lang_library.h"

#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"

#include <filesystem>
#include <system_error>

namespace orvik {

namespace {

// The switch as one argument of the comma text that the runner splits.
std::string AsOneArgument(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void TCustomLangLib::PurgeVersionCache(const std::string& cacheDir, const std::string& versionSwitch,
                                       const TVersionTextFilter& filter) {
    if (cacheDir.empty()) return;
    std::vector<std::string> folders;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(cacheDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) folders.push_back(it->path().filename().string());
    }
    std::string base = IncludeTrailingPathDelimiter(cacheDir);
    for (const std::string& name : folders) {
        std::string folder = base + name;
        std::string exe = Trim(LoadTextFile(IncludeTrailingPathDelimiter(folder) + "exe.txt"));
        if (exe == "__node") continue;
        if (exe.empty() || !CheckFileExists(exe)) {
            DeleteDir(folder);
            continue;
        }
        std::string output;
        RunProgramGetOutput(exe, AsOneArgument(versionSwitch), output, 10, std::string(), true);
        output = Trim(output);
        if (filter) filter(output);
        if (!output.empty() && !SameText(output, name)) DeleteDir(folder);
    }
}

}  // namespace orvik

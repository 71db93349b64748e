// The ".editorconfig" properties of a file, asked from the EditorConfig core library and turned
// into the typed values the editor understands; and the list of ".editorconfig" files that can
// apply to a file, for watching them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/synedit/text_lines.h"

namespace orvik {

// Bits of TEditorConfig::Present: which properties the last parse found.
enum : std::uint16_t {
    ecpEndOfLine = 2,
    ecpCharset = 4,
    ecpIndentStyle = 8,
    ecpIndentSize = 16,
    ecpTabWidth = 32,
    ecpTrimTrailingWhitespace = 64,
    ecpInsertFinalNewline = 128,
    ecpMaxLineLength = 256,
};

class TEditorConfig {
public:
    TEditorConfig();
    ~TEditorConfig();
    TEditorConfig(const TEditorConfig&) = delete;
    TEditorConfig& operator=(const TEditorConfig&) = delete;

    std::string Charset;               // the program's encoding name; empty: none given
    std::uint16_t Present = 0;         // ecp* bits of the last parse
    bool UseTabs = false;
    std::int32_t IndentSize = 0;
    bool InsertFinalNewline = true;
    std::int32_t MaxLineLength = 0;    // 0: none
    std::int32_t TabWidth = 0;
    TSynLineBreakStyle LineBreakStyle = TSynLineBreakStyle::LF;
    bool TrimTrailingWhitespace = true;

    // Every value to its default (Present is cleared by each parse).
    void Reset();
    // True when properties were found and applied. With Reset the defaults come first, else the
    // values of an earlier parse stay under the ones found. A relative name is made absolute
    // first. Library errors only give false; ErrorText stays empty.
    bool ParseFile(const std::string& fileName, bool reset, std::string& errorText);
    bool Parse(const std::string& fileName, bool reset);

    // The ".editorconfig" files that can apply to FileName: from its folder upward, up to and
    // including one whose "root" entry is "true", the root folder included. True when any was found.
    static bool FindEditorConfigFiles(const std::string& fileName, std::vector<std::string>& files);

    // Applies one name/value pair the way a parse does (both are lower-cased first). False when the
    // name is not one the editor understands.
    bool ApplyProperty(const std::string& name, const std::string& value);

private:
    void* FHandle = nullptr;  // editorconfig_handle
};

}  // namespace orvik

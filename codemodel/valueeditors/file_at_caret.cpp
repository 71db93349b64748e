// The file named at the caret.
#include "codemodel/valueeditors/file_at_caret.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"

namespace orvik {

namespace {
// Text resolved against Folder: a file URL becomes its local path; other URLs stay as they are.
std::string ResolveAgainst(const std::string& text, const std::string& folder) {
    // Turns the text at the caret into the name of an existing file. The library data of the
    // caret's store is asked first, then that of the located item's store, and last the text is
    // resolved as a path. Each candidate has to exist on disk before it is returned, so a
    // library's wrong guess only leads to the next step.
    if (StartsWithIgnoreCase("file:", text)) return UrlDecode(RemoveUrlScheme(text));
    size_t scheme = text.find("://");
    // At least two characters must stand before "://", so a single letter, as in a drive name,
    // does not count as a scheme.
    if (scheme != std::string::npos && scheme > 1) return text;
    if (IsAbsolutePath(text) || folder.empty()) return text;
    return GetFullPath(folder + text);
}
}  // namespace

bool ResolveFileAtCaret(TLangsItemInfo& itemInfo, std::string& fileName) {
    fileName.clear();
    std::string caretFile;
    if (itemInfo.File) caretFile = itemInfo.File->GetFileName();
    else if (itemInfo.FileItems) caretFile = itemInfo.FileItems->GetFileName();
    std::string folder = caretFile.empty() ? std::string() : GetFilePath(caretFile);
    // A copy is taken because itemInfo is handed to the libraries by non-const pointer, and the
    // same text is needed again afterwards.
    const std::string text = itemInfo.DirectiveText;
    if (Trim(text).empty()) return false;

    TCustomLangLibData* data = itemInfo.FileItems ? itemInfo.FileItems->GetLibData() : nullptr;
    std::string found;
    if (data && data->FindModuleFile(text, folder, &itemInfo, found) && CheckFileExists(found)) {
        fileName = found;
        return true;
    }
    TLangsLocateRec* locate = itemInfo.CurLocate ? itemInfo.CurLocate : &itemInfo.Locate;
    TCustomLangLibData* other = locate->Items ? locate->Items->GetLibData() : nullptr;
    // When both stores share the same library data, it is not asked a second time.
    if (other && other != data && other->FindModuleFile(text, folder, &itemInfo, found) && CheckFileExists(found)) {
        fileName = found;
        return true;
    }
    found = ResolveAgainst(text, folder);
    if (!CheckFileExists(found) && itemInfo.Opts && !itemInfo.Opts->DefaultExt.empty()) {
        // the default extension goes on even after another one ("jquery.min" -> "jquery.min.js")
        std::string ext = itemInfo.Opts->DefaultExt;
        // The setting may be written with or without the dot: "js" and ".js" both add ".js".
        if (ext[0] != '.') ext.insert(ext.begin(), '.');
        found += ext;
    }
    if (!CheckFileExists(found)) return false;
    fileName = found;
    return true;
}

}  // namespace orvik

// Encoding and decoding of references in item texts.
#include "codemodel/items/encoded_texts.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

// Packs references into item texts and unpacks them again. A reference is the marker, a kind byte,
// a length byte and that many bytes of text; a module reference ('m') holds a file id, and a
// separator and the item name may follow. The writer here and ReadRef must agree on this layout. A
// text that already starts with the marker is passed through, so encoding twice does no harm to
// it.
void EncodeItemRef(char kind, const std::string& name, std::string& text) {
    if (!name.empty() && name[0] == RefMarker) {
        text = name;
        return;
    }
    size_t n = name.size();
    // The length is stored in one byte, so MaxRefTextLength must not exceed 255.
    if (n > MaxRefTextLength) {
        n = MaxRefTextLength;
        // Back off to the start of a character: never cut a UTF-8 sequence.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    text.clear();
    text += RefMarker;
    text += kind;
    text += char(static_cast<unsigned char>(n));
    text.append(name, 0, n);
}

// The name comes back unchanged when it is already encoded or when the store has no enabled
// library data or no file.
void EncodeModuleQualifiedName(const std::string& name, ILangsFileItems* items, std::string& text) {
    TCustomLangLibData* data = items ? items->GetLibData() : nullptr;
    IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
    if ((!name.empty() && name[0] == RefMarker) || !data || !data->Enabled || !file) {
        text = name;
        return;
    }
    // For file id "12" and name "foo" the result is marker, 'm', the byte 2, "12", then "_foo".
    EncodeItemRef('m', file->GetId(), text);
    text += '_';
    text += name;
}

namespace {
// Reads the reference at Pos (a #1): kind, reference text, and the position after it.
bool ReadRef(const std::string& text, size_t pos, char& kind, std::string& refText, size_t& after) {
    if (pos >= text.size() || text[pos] != RefMarker || pos + 1 >= text.size()) return false;
    kind = text[pos + 1];
    // A missing length byte counts as 0, and the ends below are clamped, so a cut-off text yields
    // a shorter reference instead of reading past the end.
    size_t n = pos + 2 < text.size() ? static_cast<unsigned char>(text[pos + 2]) : 0;
    size_t start = std::min(pos + 3, text.size());
    size_t end = std::min(start + n, text.size());
    refText = text.substr(start, end - start);
    // The text stops at the first zero byte, but the position after it still counts the full
    // stored length.
    size_t zero = refText.find('\0');
    if (zero != std::string::npos) refText.resize(zero);
    after = end;
    return true;
}
}  // namespace

bool DecodeRef(const std::string& text, char& kind, std::string& rest, std::string& refText, IPtr<ILangsFile>& file) {
    kind = 0;
    rest.clear();
    refText.clear();
    file = nullptr;
    size_t p;
    if (!ReadRef(text, 0, kind, refText, p)) return false;
    while (p < text.size() && (text[p] == '.' || text[p] == '_')) ++p;
    // Only a single leading reference is decoded here; with a second one right behind it the call
    // fails, though kind and refText stay filled.
    if (p < text.size() && text[p] == RefMarker) return false;
    rest = text.substr(p);
    // A module reference succeeds only if its file is found; kind 'F' succeeds with a null file.
    // Other kinds fail with rest already set.
    if (kind == 'm') return FileFromRef(refText, file);
    return kind == 'F';
}

bool DecodeModuleRef(const std::string& text, std::string& name, IPtr<ILangsFile>& file) {
    char kind;
    std::string refText;
    bool ok = DecodeRef(text, kind, name, refText, file) && kind == 'm';
    // DecodeRef may have filled the name before failing, so it is cleared for the caller.
    if (!ok) {
        name.clear();
        file = nullptr;
    }
    return ok;
}

bool IsModuleRef(const std::string& text, IPtr<ILangsFile>& file) {
    std::string name;
    return DecodeModuleRef(text, name, file);
}

bool ModuleRefFileId(const std::string& text, std::string& id) {
    IPtr<ILangsFile> file;
    id.clear();
    if (!IsModuleRef(text, file)) return false;
    id = file->GetId();
    return true;
}

bool FileFromRef(const std::string& refText, IPtr<ILangsFile>& file) {
    file = nullptr;
    // An empty text would pass the digit loop, so it is refused first.
    if (refText.empty()) return false;
    for (char c : refText)
        if (c < '0' || c > '9') return false;
    return FindLiveFileById(refText, file);
}

void ModuleDisplayName(const IPtr<ILangsFile>& file, std::string& text) {
    text = "<" + (file ? ExtractFileNameOnly(file->GetFileName()) : std::string()) + ">";
}

// Works on the text alone, without looking up the file: the encoded "foo" of file "12" gives
// "foo".
void DisplayName(const std::string& text, std::string& name) {
    if (!text.empty() && text[0] == RefMarker) {
        size_t u = text.rfind('_');
        name = Trim(u == std::string::npos ? text : std::string_view(text).substr(u + 1));
    } else {
        name = text;
    }
}

// In a text of exactly three bytes the last one, otherwise the length, is taken as the code.
uint8_t EncodedMarkerCode(const std::string& text) {
    return text.size() == 3 && text[0] == RefMarker ? static_cast<unsigned char>(text[2]) : 0;
}

void DecodeItemText(const std::string& encoded, bool withFile, std::string& text) {
    text.clear();
    if (encoded.empty()) return;
    IPtr<ILangsFile> module;
    // Evaluated anew at each use, because a later module reference replaces the current module.
    auto primaryLib = [&]() -> TCustomLangLib* {
        if (!module) return nullptr;
        IPtr<ILangsFileItems> items;
        module->GetItems(items);
        return items ? items->GetLib() : nullptr;
    };
    size_t p = 0;
    while (p < encoded.size()) {
        size_t next = encoded.find(RefMarker, p);
        if (next == std::string::npos) break;
        text.append(encoded, p, next - p);
        char kind = 0;
        std::string refText;
        size_t after = next;
        if (!ReadRef(encoded, next, kind, refText, after)) {
            // A marker with no kind byte after it is no reference: it stays as text, and the
            // text ends there.
            p = next;
            break;
        }
        p = after;
        // A module reference followed by more text shows nothing itself and only sets the module
        // for what comes next. At the end of the text it shows the file's name in angle brackets,
        // or the bare id if no file is found.
        if (kind == 'm') {
            FileFromRef(refText, module);
            if (p < encoded.size()) {
                while (p < encoded.size() && (encoded[p] == '.' || encoded[p] == '_')) ++p;
            } else if (module) {
                std::string shown;
                ModuleDisplayName(module, shown);
                text += shown;
            } else {
                text += refText;
            }
        } else {
            // Called before the append, while the size of the output is still the position where
            // this reference's text will start.
            if (TCustomLangLib* lib = primaryLib()) lib->MapImageIndex(module, kind, text.size(), refText);
            text += refText;
        }
    }
    if (p < encoded.size()) text.append(encoded, p, std::string::npos);
    if (withFile && module) text += " : " + GetFileName(module->GetFileName());
    // Runs last, so the library gets the finished text, including any file suffix.
    if (TCustomLangLib* lib = primaryLib()) lib->MapImageIndex(module, 'F', 0, text);
}

}  // namespace orvik

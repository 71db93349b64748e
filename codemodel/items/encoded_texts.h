// Encoded references inside item names and texts: #1, a kind letter, a length byte n (at most 250)
// and n bytes of reference text. Kind "m" names a module by the Id of a live file model; kind "F"
// is whole-text formatting by libraries. A module-qualified name is a module reference, "_" and a
// plain name.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <string>

namespace orvik {

class ILangsFile;
class ILangsFileItems;

constexpr char RefMarker = '\x01';
constexpr size_t MaxRefTextLength = 250;

// A Name that starts with #1 comes back as it is; longer names are cut to 250 bytes at a
// character boundary, so the length byte always tells the bytes that follow.
void EncodeItemRef(char kind, const std::string& name, std::string& text);
void EncodeModuleQualifiedName(const std::string& name, ILangsFileItems* items, std::string& text);
bool DecodeRef(const std::string& text, char& kind, std::string& rest, std::string& refText, IPtr<ILangsFile>& file);
bool DecodeModuleRef(const std::string& text, std::string& name, IPtr<ILangsFile>& file);
bool IsModuleRef(const std::string& text, IPtr<ILangsFile>& file);
bool ModuleRefFileId(const std::string& text, std::string& id);
// The live model whose Id is RefText; a model that is gone never answers again.
bool FileFromRef(const std::string& refText, IPtr<ILangsFile>& file);
void ModuleDisplayName(const IPtr<ILangsFile>& file, std::string& text);
void DisplayName(const std::string& text, std::string& name);
uint8_t EncodedMarkerCode(const std::string& text);
void DecodeItemText(const std::string& encoded, bool withFile, std::string& text);

}  // namespace orvik

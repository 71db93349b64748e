// The library models of markup documents: the XML library and the HTML library with their
// per-file data (the HTML data also knows the document's front-matter block).
#pragma once

#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"

#include <cstdint>
#include <string>

namespace orvik {

class TXmlLibData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
    // The value a required attribute gets when inserted; empty for every document here.
    virtual void GetAttributeDefault(int32_t position, const std::string& attributeName, std::string& value) {
        value.clear();
    }
    // The XML outline filler reports every markup token.
    virtual void TokenScanned(uint8_t tokenKind) {}
};

class THtmlLibData : public TXmlLibData {
public:
    using TXmlLibData::TXmlLibData;
    // The front-matter block: the offsets after the opening and after the closing fence; both 0
    // when the document has none.
    int32_t FrontMatterStart = 0;
    int32_t FrontMatterEnd = 0;
    bool HasFrontMatter() const { return FrontMatterEnd > 0; }
    void BeginFill() override;
};

class TXmlLib : public TCustomLangLib {
public:
    TXmlLib();
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class THtmlLib : public TXmlLib {
public:
    THtmlLib() = default;
    // A script item (language 6) of the document is chosen through the JavaScript model.
    bool SelectCompletionEntry(TLangsItemInfo& itemInfo, const TCodeCompletionListData* entry) override;
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

// Registers TXmlLib and THtmlLib with the library registry. Safe to call more than once.
void RegisterMarkupLibClasses();

}  // namespace orvik

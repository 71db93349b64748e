// The XML library model and its per-file data, without completion of their own yet: the base of
// the library models of the program's XML configuration files.
#pragma once

#include <memory>
#include <string>

#include "codemodel/libraries/lang_library.h"

namespace orvik {

class TXmlLibData : public TCustomLangLibData {
public:
    explicit TXmlLibData(ILangsFileItems* items);
    // The fill-start hook.
    void BeginFill() override {}
    // The token hook: a token of the scanned document (its kind and text); nothing in the base.
    virtual void HandleToken(int kind, const std::string& text) {}
    // The text a query about the document answers; empty in the base.
    virtual std::string GetQueryText(const std::string& query) { return std::string(); }
};

class TXmlLib : public TCustomLangLib {
public:
    // The virtual factory of the per-file data.
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    static TCustomLangLib* ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>& file) {
        return TCustomLangLib::ClassGetLibForFile(cls, file);
    }
};

}  // namespace orvik

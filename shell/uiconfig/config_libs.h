// The library models of the user-interface configuration files: "FileTypes.xml" and "ui.xml" are
// opened with an XML model of their own, by which the save handlers also know them.
#pragma once

#include "libmodels/markup/xml_lib.h"

namespace orvik {

class TFileTypesLibData : public TXmlLibData {
public:
    using TXmlLibData::TXmlLibData;
    void BeginFill() override {}
    void HandleToken(int kind, const std::string& text) override {}
    std::string GetQueryText(const std::string& query) override { return std::string(); }
};

class TFileTypesLib : public TXmlLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TMenuCfgLib : public TXmlLib {};

}  // namespace orvik

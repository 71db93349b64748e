// The library models of the user-interface configuration files: "FileTypes.xml" and "ui.xml" are
// opened with an XML model of their own, by which the save handlers also know them.
#pragma once

#include "libmodels/markup/markup_libs.h"

namespace orvik {

class TFileTypesLibData : public TXmlLibData {
public:
    using TXmlLibData::TXmlLibData;
    void BeginFill() override {}
};

class TFileTypesLib : public TXmlLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TMenuCfgLib : public TXmlLib {};

}  // namespace orvik

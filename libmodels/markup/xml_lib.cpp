// The XML library model base.
#include "libmodels/markup/xml_lib.h"

namespace orvik {

TXmlLibData::TXmlLibData(ILangsFileItems* items) : TCustomLangLibData(items) {}

std::unique_ptr<TCustomLangLibData> TXmlLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TXmlLibData>(items);
}

}  // namespace orvik

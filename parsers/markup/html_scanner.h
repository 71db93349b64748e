// The HTML scanner: the XML scanner plus raw SCRIPT and STYLE content, server-side script blocks
// ("<%...%>", "<?...?>", "<?php...?>") and tags without a closing tag.
#pragma once

#include "parsers/markup/xml_scanner.h"

namespace orvik {

class THtmlParser : public TXmlParser {
public:
    using TXmlParser::TXmlParser;
protected:
    int ParseSpecialTag(size_t& p) override;
    bool AfterTagName() override;
    bool IsRawTextTag() override;
};

}  // namespace orvik

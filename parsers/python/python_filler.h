// The Python filler: the token-parser filler with Python's rules: "." joins module paths, methods
// get a "self" receiver, True and False are Boolean, the built-in module's stub is linked, names
// with a leading "_" are private, a Proxy call takes the type of its second argument, and the
// file's top-level names are the module's exports.
#pragma once

#include "parsers/tokenparser/hl_filler.h"

namespace orvik {

class TPythonFillFileItems : public THLFillFileItems {
public:
    explicit TPythonFillFileItems(const TLangsFillFileItemsRec& request);

    bool Fill(TLangsFillFileItemsRec& request) override;
    void FinishFill() override;
    bool HasReceiver(const TLangsVarInfRec* parentItem) override;
    bool ResolveCallType(TLangsVarInfRec& item, TLangsPathInfo& path) override;
    void ItemAdded(TLangsVarInfRec& item) override;
    std::unique_ptr<THLParser> CreateParser() override;
};

}  // namespace orvik

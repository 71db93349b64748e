// The VBScript library model: the plain model of language kind 5 that the VBScript filler binds to
// every VBScript file it fills.
#pragma once

#include "codemodel/libraries/lang_library.h"

namespace orvik {

class TVbsLib : public TCustomLangLib {
public:
    TVbsLib();
};

}  // namespace orvik

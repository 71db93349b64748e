// The Kivy highlighter: Python's, as a class of its own so that Kivy files get their own shared
// instance, language kind and "hl.ini" sections.
#pragma once

#include "editor/highlighters/python_highlighter.h"

namespace orvik {

class TSynKiviSyn : public TSynPythonSyn {
    SYN_DECLARE_CLASS(TSynKiviSyn)
public:
    std::string GetLanguageName() const override { return "Kivy"; }
};

}  // namespace orvik

// Language options for the scanner tests: a JavaScript-like, a VBScript-like and a
// case-insensitive language with a few keywords.
#pragma once

#include "codemodel/languages/lang_options.h"

namespace orvik::test {

class TJsLikeOpts : public TCustomLangOpts {
public:
    TJsLikeOpts() {
        LangKind = 6;
        CaseSensitive = true;
        QuoteChars = "\"''";
        Delimiters = std::string(JsLangDelimiters);
        Keywords = {"new", "return", "var"};
    }
};

class TVbsLikeOpts : public TCustomLangOpts {
public:
    TVbsLikeOpts() {
        LangKind = 5;
        CaseSensitive = false;
        CallsWithoutParentheses = true;
        Keywords = {"dim", "new", "return"};
    }
};

class TNoCaseKeysOpts : public TCustomLangOpts {
public:
    TNoCaseKeysOpts() {
        LangKind = 13;
        CaseSensitive = false;
        Keywords = {"new", "return"};
    }
};

}  // namespace orvik::test

// The multi-language highlighters as the editor uses them: each sets the language kinds of its
// sub-highlighters, and the JSX and TSX ones make the braces of an embedded expression count as
// symbols for bracket matching.
#pragma once

#include "editor/highlighters/multi/html_multi.h"
#include "editor/highlighters/multi/jsx.h"
#include "editor/highlighters/multi/wsf.h"

namespace orvik {

class TqxSynHtmlMultiSyn : public TSynHtmlMultiSyn {
    SYN_DECLARE_CLASS(TqxSynHtmlMultiSyn)
public:
    TqxSynHtmlMultiSyn();
    explicit TqxSynHtmlMultiSyn(bool ownInstances);
};

class TqxSynWsfSyn : public TSynWsfSyn {
    SYN_DECLARE_CLASS(TqxSynWsfSyn)
public:
    TqxSynWsfSyn();
    explicit TqxSynWsfSyn(bool ownInstances);
};

class TqxSynJsxSyn : public TSynJsxSyn {
    SYN_DECLARE_CLASS(TqxSynJsxSyn)
public:
    TqxSynJsxSyn();
    explicit TqxSynJsxSyn(bool ownInstances);
};

class TqxSynTsxSyn : public TSynTsxSyn {
    SYN_DECLARE_CLASS(TqxSynTsxSyn)
public:
    TqxSynTsxSyn();
    explicit TqxSynTsxSyn(bool ownInstances);
};

// Offers the four classes (file types, options) and makes them known by name to the code
// model's section scan. Once, at start-up, on the main thread.
void RegisterConfiguredMultiHighlighters();

}  // namespace orvik

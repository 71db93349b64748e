// The base of the multi-language highlighters: a default highlighter and schemes, each with a
// highlighter of its own.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

class TSynCustomMultiHighlighter : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynCustomMultiHighlighter)
public:
    TSynCustomHighlighter* DefaultHighlighter() const { return FDefaultHighlighter; }
    // Stores the default highlighter when it differs.
    virtual void SetDefaultHighlighter(TSynCustomHighlighter* value);
    virtual int SchemeCount() const = 0;
    // The highlighter of a scheme; null when the scheme has none.
    virtual TSynCustomHighlighter* SchemeHighlighter(int index) const = 0;

protected:
    TSynCustomHighlighter* FDefaultHighlighter = nullptr;
};

}  // namespace orvik

/*
 * Stores the default highlighter as a plain pointer; replacing it does not delete the previous
 * one.
 */
#include "editor/highlighters/multi_highlighter_base.h"

namespace orvik {

SYN_DEFINE_ABSTRACT_CLASS(TSynCustomMultiHighlighter, TSynCommonFoldHighlighter)

void TSynCustomMultiHighlighter::SetDefaultHighlighter(TSynCustomHighlighter* value) {
    if (FDefaultHighlighter != value) FDefaultHighlighter = value;
}

}  // namespace orvik

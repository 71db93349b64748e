// The outline of style sheets: one item per rule (class, id and other selectors) and a link item
// per "@import", for a whole sheet or a STYLE block of a page.
#pragma once

#include <cstdint>

namespace orvik {

class TLangsFillFileItems;
struct TLangsFillFileItemsRec;

// Fills the rule items of Filler's text in [Start, End) (End < 0: to the end of the text). The
// items go under the categories CategoryBase ("Import") to CategoryBase + 3 ("Selectors"); a rule
// item starts at its selector, ends at its "{" and keeps the position of its "}" in Tag.
void CssOutlineFill(TLangsFillFileItems* filler, int32_t start, int32_t end, int32_t categoryBase);
// The fill procedure of style sheets: the whole text with category base 0.
bool CssOutlineFillProc(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler);

}  // namespace orvik

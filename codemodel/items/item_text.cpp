// The shared text field of the item record.
#include "codemodel/items/item_text.h"

#include <ostream>

namespace orvik {

const std::string& TItemText::EmptyText() noexcept {
    static const std::string empty;
    return empty;
}

TItemText& TItemText::Put(std::string&& text) {
    TBlock* block = text.empty() ? nullptr : new TBlock;
    if (block) block->Text = std::move(text);
    Drop();
    F = block;
    return *this;
}

std::ostream& operator<<(std::ostream& out, const TItemText& text) { return out << text.str(); }

}  // namespace orvik

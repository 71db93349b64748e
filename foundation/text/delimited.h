// Reads the parts of a delimited text one at a time, with where each part starts.
#pragma once

#include "foundation/core/base.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

enum : uint8_t {
    dsTrimBlanks = 2,   // trim bytes below 33 from both ends of each part
    dsTrimSpaces = 4,   // trim spaces and tabs from both ends (takes the place of dsTrimBlanks)
    dsTrimChars = 8,    // also trim TrimChars: at the start with the bytes below 33, at the end alone
    dsSkipEmpty = 16,   // skip empty parts
    dsPlain = 32,       // double quotes have no meaning
};

class INextDelimStringGetter : public virtual IInterface {
public:
    // The next part; false once the text is used up. An empty part is a valid result unless
    // dsSkipEmpty is set. A delimiter at the very end of the text gives no empty part after it.
    virtual bool Next(std::string& part) = 0;
    // 0-based byte offset in the text of the first kept byte of the part returned last.
    virtual size_t PartStart() const = 0;
    // 0-based byte offset where the next part begins.
    virtual size_t NextStart() const = 0;
};

// Where the part that starts at From ends: the first Delim at or after From outside double quotes
// counted from From (anywhere when Plain); npos when none. Delim must not be empty.
size_t FindDelimitedPartEnd(std::string_view text, std::string_view delim, size_t from, bool plain);

// Outside double quotes (unless dsPlain) every occurrence of Delim cuts; an empty Delim makes the
// whole text one part; an empty text gives no part.
IPtr<INextDelimStringGetter> NewDelimStringGetter(std::string_view text, std::string_view delim, uint8_t flags = 0,
                                                  std::string_view trimChars = {});

}  // namespace orvik

// CFStringCase.h - Unicode simple case mapping of UTF-16 text (internal).
#pragma once

#include <string>

namespace cf {

// Maps each character to its case-folded form in place (lower(upper(c)), so ς and σ fold alike).
// A character whose mapping would need a different number of code units is left as it is, so indexes
// into the folded text are indexes into the original.
void foldCase(std::u16string& units);
void toLowerCase(std::u16string& units);
void toUpperCase(std::u16string& units);
// First letter of each word upper case, the rest lower case; a word starts after a character that is
// neither a letter, a digit nor an apostrophe.
void capitalize(std::u16string& units);
bool isWhitespace(char32_t codePoint);

} // namespace cf

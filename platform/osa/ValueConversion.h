// ValueConversion.h - a script's result value as an Apple-event descriptor and as display text.
#pragma once

#include <OSA/OSA.h>

#include <string>

struct lua_State;

namespace osa {

// string -> typeUnicodeText; integer -> typeSInt32 (typeSInt64 beyond 32 bits); other numbers ->
// typeIEEE64BitFloat; boolean -> typeBoolean; file reference -> typeAlias; nil -> typeNull; a sequence
// table (keys exactly 1..n) -> typeAEList of its items converted the same way. errOSACantCoerce for
// anything else (functions, other tables, tables nested too deep or containing themselves, a file
// reference whose file is gone, text that is not UTF-8). On failure *result is the null descriptor.
OSAError convertToDescriptor(lua_State* state, int index, AEDesc* result);

// A string as it is; numbers and booleans written out; a file reference as its path; a sequence as
// {item, item} with strings quoted and files as file "path"; nil as "null". errOSACantCoerce for the
// values convertToDescriptor refuses.
OSAError convertToDisplayText(lua_State* state, int index, std::string* text);

} // namespace osa

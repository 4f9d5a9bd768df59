// PropertyListErrors.h - the Cocoa-domain CFError that the property-list calls hand back (internal).
#pragma once

#include <CoreFoundation/CFError.h>

namespace cf {

// Stores a new error with the code and description in *error; does nothing when error is NULL.
void setPropertyListError(CFErrorRef* error, CFIndex code, const char* description);

} // namespace cf

// CMItemData.h - taking one command record of a plug-in's command list apart.
#pragma once

#include <AE/AEDataModel.h>
#include <CoreFoundation/CFString.h>

// Reads the record's 'pnam' (title, a new string the caller releases, or null), 'cmcd', 'cmat' and
// 'cmmd' (4 bytes each, as stored) and 'cmsb' (the submenu list, which the caller disposes of when
// *outHasSubmenu is true). Outputs are reset first: null, 0, false and the null descriptor; a null
// output pointer is skipped. Returns paramErr for a null record, the error of AECountItems, or the
// status of the last item fetch or data copy (an earlier error is forgotten when a later step
// succeeds); whatever could be read is handed back in any case.
OSStatus ExtractCMItemData(const AEDesc* record, CFStringRef* outTitle, UInt32* outCommandID,
                           UInt32* outAttributes, UInt32* outModifiers, Boolean* outHasSubmenu,
                           AEDesc* outSubmenu);

// FinderQueries.h - Finder's selection and insertion location, asked over Apple events, as lists of aliases.
//
// Status and ownership as in MoreAppleEvents.h. Missing arguments give paramErr.
#pragma once

#include "ReplyDeadline.h"

#include <AE/AE.h>
#include <Carbon/Processes.h>

// Finder's own property; its selection is the registry's pSelection.
enum { pInsertionLoc = 'pins' };

// Asks Finder for the object as an alias. paramErr, without asking, when the object is not an object
// specifier. A null reply gives 0 and no alias.
OSErr GetFinderObjectAsAlias(const AEAddressDesc* target, const AEDesc* objectSpecifier, AEDesc* alias,
                             const ReplyDeadline& deadline = ReplyDeadline());

// Finder's insertion location (the folder a new item would go to) as an alias.
OSErr GetFinderInsertionLocationAsAliasDesc(const AEAddressDesc* target, AEDesc* alias,
                                            const ReplyDeadline& deadline = ReplyDeadline());

// The file-and-folder context from the Finder process with this serial number: a list of the aliases
// of the selected items in Finder's order (items Finder cannot give as aliases are left out, so the
// list may be empty), or, when nothing is selected, a list holding the alias of the insertion
// location. *context stays the null descriptor when Finder gives nothing. The status is that of the
// last alias asked for, or of the first failing step.
OSErr CreateFinderContext(const ProcessSerialNumber* finderPSN, AEDesc* context);

// The same query to any process that answers it (a file manager's extension), its replies bounded
// together by the deadline: once it is spent nothing more is sent, and the status is errAETimeout.
OSErr CreateFinderContext(const ProcessSerialNumber* psn, AEDesc* context, const ReplyDeadline& deadline);

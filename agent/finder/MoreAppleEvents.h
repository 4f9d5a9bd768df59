// MoreAppleEvents.h - small reusable Apple-event operations: property specifiers, sending and reading
// replies.
//
// Every operation returns 0 or the status of the Apple Event Manager call that failed. A descriptor
// handed back through an out-argument belongs to the caller (an AEDescOwner's initializeInto() fits);
// the caller sets it to the null descriptor beforehand. Every other descriptor is disposed of here.
#pragma once

#include <AE/AE.h>

// The error a handler reported in the reply: 0 for the null descriptor or a reply without
// keyErrorNumber; else the number stored there as a 16-bit value, or the status of reading it when it
// cannot be read as one.
OSErr MoreAEGetHandlerError(const AppleEvent* reply);

// An object specifier for the property of the container (the null descriptor for the application).
// The container is not disposed of.
OSErr MoreAEOCreatePropertyObject(DescType propertyCode, AEDesc* container, AEDesc* propertyObject);

// Sends the event and waits for the reply (the default time-out unless one is given, in ticks); the
// reply's direct object, coerced to desiredType, goes into *result. A null reply gives 0 and leaves
// *result untouched; a handler error is returned as it is.
OSErr MoreAESendEventReturnAEDesc(const AppleEvent* event, DescType desiredType, AEDesc* result,
                                  SInt32 timeOutInTicks = kAEDefaultTimeout);

// Asks the target for one property of the container (get data, Core suite), as desiredType.
OSErr MoreAETellAppObjectToGetAEDesc(const AEAddressDesc* target, AEDesc* container, DescType propertyCode,
                                     DescType desiredType, AEDesc* result,
                                     SInt32 timeOutInTicks = kAEDefaultTimeout);

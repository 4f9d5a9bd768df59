/* MacTypes.h - the basic scalar types, status codes and four-character codes of the Mac interfaces. */
#ifndef MACPLATFORM_MACTYPES_H
#define MACPLATFORM_MACTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* C++ callers see every declaration between these two macros with C linkage, so the names they
   link against are the plain C names the library exports; in C the macros expand to nothing. */
#define MP_EXTERN_C_BEGIN extern "C" {
#define MP_EXTERN_C_END }
#else
#define MP_EXTERN_C_BEGIN
#define MP_EXTERN_C_END
#endif

/* Default visibility keeps a function exported from the shared library even when the library is
   built with hidden visibility as its default. */
#define MP_EXPORT __attribute__((visibility("default")))

/* Every integer type rests on a fixed-width type from stdint.h, so its size is the same whatever
   the size of int or long. */
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;

/* Boolean is one byte, not C's bool: a nonzero value other than 1 is true in a test but does not
   compare equal to TRUE. */
typedef unsigned char Boolean;
typedef SInt16 OSErr;
/* OSErr is 16 bits and OSStatus 32; every code in the enums below fits in 16 bits, so it can be
   returned as either. */
typedef SInt32 OSStatus;
/* The four-character codes elsewhere are multi-character literals such as 'APPL', which GCC and
   Clang pack with the first character in the highest byte. */
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef UInt16 UniChar;
typedef UInt32 UniCharCount;
/* Each Str type has one byte more than the number in its name, room for the length byte of a
   Pascal string ahead of its characters. */
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef const unsigned char* ConstStr255Param;
typedef unsigned char* StringPtr;
typedef char* Ptr;
typedef Ptr* Handle;
/* Size is long, so it is 64 bits on LP64 systems and 32 bits where long is 32. */
typedef long Size;
typedef UInt32 OptionBits;
typedef SInt16 ScriptCode;
typedef SInt16 LangCode;

#ifndef TRUE
/* TRUE and FALSE are only defined when no other header has already defined them. */
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef true
#endif

enum {
    /* noErr is zero and every failure is negative, so callers test a result against noErr, not for
       a sign. */
    noErr = 0,
    unimpErr = -4,
    ioErr = -36,
    eofErr = -39,
    fnfErr = -43,
    dirNFErr = -120,
    paramErr = -50,
    permErr = -54,
    memFullErr = -108,
    nilHandleErr = -109,
    procNotFound = -600,
    connectionInvalid = -609,
    errFSNoMoreItems = -1417,
    errFSBadItemCount = -1418,
    errFSBadIteratorFlags = -1422,
    errFSNotAFolder = -1407,
    kENOENTErr = -3201,
    eventNotHandledErr = -9874,
    eventParameterNotFoundErr = -9870,
    gestaltUndefSelectorErr = -5551
};

/* Status codes of the Apple Event Manager; here because layers below it (the Carbon calls) report them
 * too. */
enum {
    /* These codes run from -1700 to -1741, with -1722 and -1724 left out; OSA.h reuses -1700 and
       -1702 for errOSACantCoerce and errOSACorruptData. */
    errAECoercionFail = -1700,
    errAEDescNotFound = -1701,
    errAECorruptData = -1702,
    errAEWrongDataType = -1703,
    errAENotAEDesc = -1704,
    errAEBadListItem = -1705,
    errAENewerVersion = -1706,
    errAENotAppleEvent = -1707,
    errAEEventNotHandled = -1708,
    errAEReplyNotValid = -1709,
    errAEUnknownSendMode = -1710,
    errAEWaitCanceled = -1711,
    errAETimeout = -1712,
    errAENoUserInteraction = -1713,
    errAENotASpecialFunction = -1714,
    errAEParamMissed = -1715,
    errAEUnknownAddressType = -1716,
    errAEHandlerNotFound = -1717,
    errAEReplyNotArrived = -1718,
    errAEIllegalIndex = -1719,
    errAEImpossibleRange = -1720,
    errAEWrongNumberArgs = -1721,
    errAEAccessorNotFound = -1723,
    errAENoSuchLogical = -1725,
    errAEBadTestKey = -1726,
    errAENotAnObjSpec = -1727,
    errAENoSuchObject = -1728,
    errAENegativeCount = -1729,
    errAEEmptyListContainer = -1730,
    errAEUnknownObjectType = -1731,
    errAERecordingIsAlreadyOn = -1732,
    errAEReceiveTerminate = -1733,
    errAEReceiveEscapeCurrent = -1734,
    errAEEventFiltered = -1735,
    errAEDuplicateHandler = -1736,
    errAEStreamBadNesting = -1737,
    errAEStreamAlreadyConverted = -1738,
    errAEDescIsNull = -1739,
    errAEBuildSyntaxError = -1740,
    errAEBufferTooSmall = -1741
};

#endif

/* AEDataModel.h - Apple-event descriptors: plain data, lists, records and Apple events, their
 * coercion between types and their flat byte encoding.
 *
 * Ownership: every descriptor that a call fills in (AECreate..., AEDuplicateDesc, AEGet...Desc,
 * AECoerce..., AEUnflattenDesc) belongs to the caller, who disposes of it with AEDisposeDesc. Calls
 * that take a descriptor to put into a list, record or event copy it; the caller keeps its own.
 * A result descriptor is treated as uninitialised on entry: its previous contents are not disposed of,
 * and on failure it is left as the null descriptor (typeNull, no data). */
#ifndef MACPLATFORM_AE_AEDATAMODEL_H
#define MACPLATFORM_AE_AEDATAMODEL_H

#include <MacTypes.h>

MP_EXTERN_C_BEGIN

typedef FourCharCode DescType;
typedef FourCharCode AEKeyword;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;
typedef SInt32 AEReturnID;
typedef SInt32 AETransactionID;
typedef SInt32 AESendMode;
typedef SInt16 AESendPriority;

/* The storage behind a descriptor is private to the Apple Event Manager. */
typedef struct OpaqueAEDataStorageType* AEDataStorage;

typedef struct AEDesc {
    DescType descriptorType;
    AEDataStorage dataHandle; /* NULL when the descriptor holds no data */
} AEDesc;
typedef AEDesc* AEDescPtr;
typedef AEDesc AEDescList;
typedef AEDescList AERecord;
typedef AEDesc AEAddressDesc;
typedef AERecord AppleEvent;
typedef AppleEvent* AppleEventPtr;

typedef struct AEKeyDesc {
    AEKeyword descKey;
    AEDesc descContent;
} AEKeyDesc;

/* Descriptor types. */
enum {
    typeNull = 'null',
    typeWildCard = '****',
    typeAEList = 'list',
    typeAERecord = 'reco',
    typeAppleEvent = 'aevt',
    typeBoolean = 'bool',
    typeTrue = 'true',
    typeFalse = 'fals',
    typeSInt16 = 'shor',
    typeSInt32 = 'long',
    typeSInt64 = 'comp',
    typeUInt16 = 'ushr',
    typeUInt32 = 'magn',
    typeUInt64 = 'ucom',
    typeIEEE32BitFloat = 'sing',
    typeIEEE64BitFloat = 'doub',
    typeShortInteger = typeSInt16,
    typeSMInt = typeSInt16,
    typeInteger = typeSInt32,
    typeLongInteger = typeSInt32,
    typeMagnitude = typeUInt32,
    typeComp = typeSInt64,
    typeShortFloat = typeIEEE32BitFloat,
    typeSMFloat = typeIEEE32BitFloat,
    typeFloat = typeIEEE64BitFloat,
    typeLongFloat = typeIEEE64BitFloat,
    typeChar = 'TEXT',
    typeText = typeChar,
    typeUnicodeText = 'utxt',
    typeUTF8Text = 'utf8',
    typeUTF16ExternalRepresentation = 'ut16',
    typeCFStringRef = 'cfst',
    typeStyledText = 'STXT',
    typeIntlText = 'itxt',
    typeAlias = 'alis',
    typeFSRef = 'fsrf',
    typeFileURL = 'furl',
    typeBookmarkData = 'bmrk',
    typeData = 'tdta',
    typeType = 'type',
    typeEnumerated = 'enum',
    typeKeyword = 'keyw',
    typeProperty = 'prop',
    typeObjectSpecifier = 'obj ',
    typeProcessSerialNumber = 'psn ',
    typeApplSignature = 'sign',
    typeKernelProcessID = 'kpid',
    typeApplicationBundleID = 'bund',
    typeApplicationURL = 'aprl',
    typeSessionID = 'ssid',
    typeTargetID = 'targ'
};

/* Keywords of parameters and attributes. */
enum {
    keyDirectObject = '----',
    keyErrorNumber = 'errn',
    keyErrorString = 'errs',
    keyProcessSerialNumber = 'psn ',
    keyTransactionIDAttr = 'tran',
    keyReturnIDAttr = 'rtid',
    keyEventClassAttr = 'evcl',
    keyEventIDAttr = 'evid',
    keyAddressAttr = 'addr',
    keyOptionalKeywordAttr = 'optk',
    keyTimeoutAttr = 'timo',
    keyInteractLevelAttr = 'inte',
    keyEventSourceAttr = 'esrc',
    keyMissedKeywordAttr = 'miss',
    keyOriginalAddressAttr = 'from',
    keyAcceptTimeoutAttr = 'actm',
    keyReplyRequestedAttr = 'repq',
    keySubjectAttr = 'subj'
};

/* AECreateList's factoring is accepted and ignored. */
enum { kAEDescListFactorNone = 0, kAEDescListFactorType = 4, kAEDescListFactorTypeAndSize = 8 };

enum { kAutoGenerateReturnID = -1, kAnyTransactionID = 0 };

/* The Apple Event Manager's status codes (errAE...) are in MacTypes.h with the others. */

/* ---- Descriptors ---- */

/* Sets the descriptor to typeNull without data. */
MP_EXPORT void AEInitializeDesc(AEDesc* desc);
/* A descriptor holding a copy of dataSize bytes. typeNull always gives a descriptor without data;
 * any other type gets data, possibly empty. typeAEList, typeAERecord and typeAppleEvent expect the
 * bytes that AEGetDescData gives for such a descriptor (errAECorruptData otherwise). */
MP_EXPORT OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
/* Frees the data and leaves the null descriptor. Accepts the null descriptor. */
MP_EXPORT OSErr AEDisposeDesc(AEDesc* theAEDesc);
/* A deep copy. */
MP_EXPORT OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result);
/* The size of the data; for lists, records and events the size of their encoded items. */
MP_EXPORT Size AEGetDescDataSize(const AEDesc* theAEDesc);
/* Copies at most maximumSize bytes of the data. */
MP_EXPORT OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize);
/* Replaces the type and data, as AECreateDesc would make them. */
MP_EXPORT OSErr AEReplaceDescData(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* theAEDesc);

/* ---- Lists and records ----
 * Indexes count from 1. For lists, records and Apple events (whose items are their parameters).
 * A desiredType of typeWildCard fetches an item as it is stored; another type coerces it. */

MP_EXPORT OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord,
                             AEDescList* resultList);
MP_EXPORT OSErr AECountItems(const AEDescList* theAEDescList, long* theCount);
/* Index 0 or count + 1 appends; 1...count replaces (a record item keeps its keyword); anything else
 * is errAEIllegalIndex. Appending by index to a record is errAEWrongDataType (use a keyword). */
MP_EXPORT OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr,
                         Size dataSize);
MP_EXPORT OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc);
/* theAEKeyword receives the item's keyword in a record, typeWildCard in a list. At most maximumSize
 * bytes are copied; *actualSize gets the full size. Every output pointer may be NULL. */
MP_EXPORT OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType,
                            AEKeyword* theAEKeyword, DescType* typeCode, void* dataPtr, Size maximumSize,
                            Size* actualSize);
MP_EXPORT OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType,
                             AEKeyword* theAEKeyword, AEDesc* result);
MP_EXPORT OSErr AESizeOfNthItem(const AEDescList* theAEDescList, long index, DescType* typeCode,
                                Size* dataSize);
MP_EXPORT OSErr AEDeleteItem(AEDescList* theAEDescList, long index);

/* Keyed items of records and Apple events. Putting an existing keyword replaces its item in place.
 * A missing keyword is errAEDescNotFound. */
MP_EXPORT OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode,
                            const void* dataPtr, Size dataSize);
MP_EXPORT OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
MP_EXPORT OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                            DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
MP_EXPORT OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                             AEDesc* result);
MP_EXPORT OSErr AESizeOfKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType* typeCode,
                                Size* dataSize);
MP_EXPORT OSErr AEDeleteKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword);
/* True for records of any descriptor type (an object specifier is one) and for Apple events. */
MP_EXPORT Boolean AECheckIsRecord(const AEDesc* theDesc);

/* ---- Apple events ----
 * Parameters are the keyed items of the event. Attributes are kept apart: the event class and ID
 * (typeType), the target address, the return ID and the transaction ID (typeSInt32) and any other. */

/* A local event; nothing is sent. target may be NULL (no address attribute); it is copied.
 * kAutoGenerateReturnID gives a new return ID, unique in this process. */
MP_EXPORT OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID,
                                   const AEAddressDesc* target, AEReturnID returnID,
                                   AETransactionID transactionID, AppleEvent* result);

MP_EXPORT OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                              const void* dataPtr, Size dataSize);
MP_EXPORT OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
MP_EXPORT OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                              DescType* actualType, void* dataPtr, Size maximumSize, Size* actualSize);
MP_EXPORT OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                               AEDesc* result);
MP_EXPORT OSErr AESizeOfParam(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                              Size* dataSize);
MP_EXPORT OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword theAEKeyword);

/* Attributes exist on Apple events only (errAENotAppleEvent otherwise). */
MP_EXPORT OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                                  const void* dataPtr, Size dataSize);
MP_EXPORT OSErr AEPutAttributeDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                                   const AEDesc* theAEDesc);
MP_EXPORT OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                                  DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
                                  Size* actualSize);
MP_EXPORT OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                                   DescType desiredType, AEDesc* result);
MP_EXPORT OSErr AESizeOfAttribute(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                                  Size* dataSize);

/* ---- Coercion ----
 * The same type or typeWildCard duplicates. Numbers convert among themselves (range-checked) and to
 * text; booleans to typeBoolean and text; the text types into each other and into numbers when the
 * whole text is a number; typeCFStringRef to text; typeType and typeEnumerated to text; typeAlias to
 * typeFileURL and to text (the POSIX path); typeFileURL and typeFSRef to typeAlias; any descriptor to
 * a one-item list; a record of any type to typeAERecord. Anything else is errAECoercionFail. */
MP_EXPORT OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType,
                            AEDesc* result);
MP_EXPORT OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result);

/* ---- Flat byte encoding ----
 * Any descriptor, nested to any depth up to a fixed limit, as one self-contained block of bytes. */

MP_EXPORT Size AESizeOfFlattenedDesc(const AEDesc* theAEDesc);
/* errAEBufferTooSmall when bufferSize is too small; *actualSize then gets the size needed. */
MP_EXPORT OSStatus AEFlattenDesc(const AEDesc* theAEDesc, Ptr buffer, Size bufferSize, Size* actualSize);
/* Reads as many bytes as the block's own header declares: only for trusted bytes. */
MP_EXPORT OSStatus AEUnflattenDesc(const void* buffer, AEDesc* result);
/* Reads exactly bufferSize bytes, for bytes from elsewhere: a truncated, malformed or too deeply nested
 * block, or one followed by more bytes, is errAECorruptData; a NULL buffer or result is paramErr.
 * Both calls refuse (errAECorruptData) a block holding a typeCFStringRef descriptor anywhere: its
 * data is a reference valid only in the process that flattened it. */
MP_EXPORT OSStatus AEUnflattenDescWithLength(const void* buffer, Size bufferSize, AEDesc* result);

MP_EXTERN_C_END

#endif

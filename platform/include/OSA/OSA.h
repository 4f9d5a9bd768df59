/* OSA.h - the scripting component: loading script files, running them and reading their results.
 *
 * Ownership: a component instance from OpenDefaultComponent belongs to the caller, who closes it with
 * CloseComponent. A script or value ID belongs to the instance that made it and is given back with
 * OSADispose (CloseComponent gives back whatever is left). A descriptor filled by OSADisplay,
 * OSACoerceToDesc or OSAScriptError belongs to the caller, who disposes of it with AEDisposeDesc.
 * Create/Copy results belong to the caller; Get results are borrowed.
 *
 * The generic component runs scripts written in Lua 5.4. A script file is compiled once when it is
 * loaded; every OSAExecute runs the compiled script again in a fresh global environment, and its
 * result (the value the script returns) is kept under a new value ID. Scripts see a restricted standard
 * library and the tables the process added (OSALibraries.h). A failure never aborts the caller: it is an
 * error number, and after errOSAScriptError the message is available from OSAScriptError. */
#ifndef MACPLATFORM_OSA_OSA_H
#define MACPLATFORM_OSA_OSA_H

#include <AE/AEDataModel.h>
#include <Carbon/Files.h>
#include <MacTypes.h>
#include <OSA/Components.h>

MP_EXTERN_C_BEGIN

typedef UInt32 OSAID;
typedef ComponentResult OSAError;

enum { kOSANullScript = 0 };

enum {
    kOSAComponentType = 'osa ',
    kOSAGenericScriptingComponentSubtype = 'scpt',
    /* Descriptor type of a stored script; its data is the script's source text in UTF-8. */
    typeOSAGenericStorage = kOSAGenericScriptingComponentSubtype,
    kOSAFileType = 'osas'
};

/* Mode flags. They are accepted everywhere; the ones this component has no use for are ignored. */
enum {
    kOSAModeNull = 0,
    kOSANullMode = 0,
    kOSAModePreventGetSource = 0x00000001,
    kOSAModeCompileIntoContext = 0x00000002,
    kOSAModeAugmentContext = 0x00000004,
    kOSAModeDisplayForHumans = 0x00000008,
    kOSAModeNeverInteract = 0x00000010,
    kOSAModeCanInteract = 0x00000020,
    kOSAModeAlwaysInteract = 0x00000030,
    kOSAModeCantSwitchLayer = 0x00000040,
    kOSAModeDontReconnect = 0x00000080,
    kOSAModeDoRecord = 0x00001000
};

/* Selectors for OSAScriptError. */
enum {
    kOSAErrorNumber = 'errn',       /* typeSInt32 */
    kOSAErrorMessage = 'errs',      /* text: the full message, with the script's name and line */
    kOSAErrorBriefMessage = 'errb', /* text: the message alone */
    kOSAErrorApp = 'erap',
    kOSAErrorPartialResult = 'ptlr',
    kOSAErrorOffendingObject = 'erob',
    kOSAErrorExpectedType = 'errt',
    kOSAErrorRange = 'erng'
};

enum {
    errOSACantCoerce = -1700,     /* the value has no descriptor of the desired type */
    errOSACorruptData = -1702,    /* stored script data that is not a script */
    errOSASystemError = -1750,    /* a failure of the component itself (memory, files) */
    errOSAInvalidID = -1751,      /* no script or value with that ID in this instance */
    errOSABadStorageType = -1752, /* a storage descriptor of a type this component does not read */
    errOSAScriptError = -1753,    /* the script failed to compile or raised an error while running */
    errOSABadSelector = -1754,
    errOSASourceNotAvailable = -1756,
    errOSANoSuchDialect = -1757,
    errOSADataFormatObsolete = -1758,
    errOSADataFormatTooNew = -1759,
    errOSAComponentMismatch = -1761,
    errOSACantOpenComponent = -1762
};

/* Reads and compiles the script file. *storable (may be NULL) is set to true: the script can be stored
 * again. fnfErr when the file does not exist, errOSASystemError when it cannot be read,
 * errOSAScriptError when it does not compile (message from OSAScriptError). */
MP_EXPORT OSAError OSALoadFile(ComponentInstance scriptingComponent, const FSRef* scriptFile,
                               Boolean* storable, SInt32 modeFlags, OSAID* resultingScriptID);

/* Compiles a stored script: typeOSAGenericStorage or any text type holding the source. */
MP_EXPORT OSAError OSALoad(ComponentInstance scriptingComponent, const AEDesc* scriptData, SInt32 modeFlags,
                           OSAID* resultingScriptID);

/* Compiles source text. When *previousAndResultingScriptID is a script ID of this instance, that script
 * is replaced; when it is kOSANullScript a new ID is made. */
MP_EXPORT OSAError OSACompile(ComponentInstance scriptingComponent, const AEDesc* sourceData,
                              SInt32 modeFlags, OSAID* previousAndResultingScriptID);

/* Runs the compiled script. contextID must be kOSANullScript (scripts always get a fresh environment).
 * The value the script returns is kept under a new value ID; a script that returns nothing (or nil)
 * gives kOSANullScript. errOSAScriptError when the script raises an error (message from
 * OSAScriptError). No time limit: the call returns when the script does. */
MP_EXPORT OSAError OSAExecute(ComponentInstance scriptingComponent, OSAID compiledScriptID, OSAID contextID,
                              SInt32 modeFlags, OSAID* resultingScriptValueID);

/* Text describing the value: strings as they are, numbers and booleans written out, a file reference as
 * its path, a list as {item, item}. desiredType is a text type (typeUnicodeText, typeUTF8Text,
 * typeChar) or typeWildCard. */
MP_EXPORT OSAError OSADisplay(ComponentInstance scriptingComponent, OSAID scriptValueID, DescType desiredType,
                              SInt32 modeFlags, AEDesc* resultingText);

/* The value as a descriptor: a string is typeUnicodeText, an integer typeSInt32 (typeSInt64 or
 * typeIEEE64BitFloat when out of range), a number typeIEEE64BitFloat, a boolean typeBoolean, a file
 * reference typeAlias, a sequence table typeAEList of its items, nil typeNull. With a desiredType other
 * than typeWildCard that descriptor is then coerced (errOSACantCoerce when it cannot be). */
MP_EXPORT OSAError OSACoerceToDesc(ComponentInstance scriptingComponent, OSAID scriptValueID,
                                   DescType desiredType, SInt32 modeFlags, AEDesc* result);

/* The last error raised by OSALoadFile, OSALoad, OSACompile or OSAExecute on this instance.
 * Supported selectors: kOSAErrorNumber, kOSAErrorMessage, kOSAErrorBriefMessage; errOSABadSelector for
 * any other. With no error so far the number is 0 and the messages are empty. */
MP_EXPORT OSAError OSAScriptError(ComponentInstance scriptingComponent, OSType selector, DescType desiredType,
                                  AEDesc* resultingErrorDescription);

/* Gives back a script or value ID. errOSAInvalidID for an ID this instance does not hold;
 * kOSANullScript is accepted and does nothing. */
MP_EXPORT OSAError OSADispose(ComponentInstance scriptingComponent, OSAID scriptID);

MP_EXTERN_C_END

#endif

/* CFBundle.h - bundles: folders with an Info.plist, an executable and resources, and loading their code.
 *
 * Ownership: a function whose name contains Create or Copy returns an object that belongs to the
 * caller, who releases it with CFRelease. Get functions return borrowed objects, valid as long as the
 * bundle (the main bundle and its dictionary live for the whole process). */
#ifndef MACPLATFORM_CFBUNDLE_H
#define MACPLATFORM_CFBUNDLE_H

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

MP_EXTERN_C_BEGIN

typedef struct __CFBundle* CFBundleRef;
typedef struct __CFBundle* CFPlugInRef;

/* Standard Info.plist keys. */
MP_EXPORT extern const CFStringRef kCFBundleInfoDictionaryVersionKey;
MP_EXPORT extern const CFStringRef kCFBundleExecutableKey;
MP_EXPORT extern const CFStringRef kCFBundleIdentifierKey;
MP_EXPORT extern const CFStringRef kCFBundleVersionKey;
MP_EXPORT extern const CFStringRef kCFBundleDevelopmentRegionKey;
MP_EXPORT extern const CFStringRef kCFBundleNameKey;
MP_EXPORT extern const CFStringRef kCFBundleLocalizationsKey;

/* Architectures of an executable, equal to the Mach-O cputype values. */
enum {
    kCFBundleExecutableArchitectureI386 = 0x00000007,
    kCFBundleExecutableArchitecturePPC = 0x00000012,
    kCFBundleExecutableArchitectureX86_64 = 0x01000007,
    kCFBundleExecutableArchitecturePPC64 = 0x01000012,
    kCFBundleExecutableArchitectureARM64 = 0x0100000c
};

MP_EXPORT CFTypeID CFBundleGetTypeID(void);

/* The bundle of the running program: the X.app folder when the program lies in X.app/Contents/MacOS,
 * otherwise a bundle for the program's folder (whose resources are the files next to it). */
MP_EXPORT CFBundleRef CFBundleGetMainBundle(void);
/* Among the bundles created so far in this process and the main bundle; NULL when none matches. */
MP_EXPORT CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

/* A bundle for the folder at `bundleURL`; NULL when the folder does not exist. Bundles are unique
 * per folder: creating one twice returns the same object, retained again. */
MP_EXPORT CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);

MP_EXPORT CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
/* The Info.plist contents; an empty dictionary when Info.plist is missing or unreadable. */
MP_EXPORT CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
MP_EXPORT CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
MP_EXPORT CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
/* CFBundlePackageType and CFBundleSignature as four-character codes; '\?\?\?\?' when absent or not
 * four characters. Either output may be NULL. */
MP_EXPORT void CFBundleGetPackageInfo(CFBundleRef bundle, UInt32* packageType, UInt32* packageCreator);

MP_EXPORT CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
/* Contents/MacOS/<CFBundleExecutable>; NULL when the key is absent or no such file exists. */
MP_EXPORT CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
/* Contents/MacOS/<executableName>: a program, or the folder of an application bundle carried inside
 * (a directory URL); NULL when no such item exists. */
MP_EXPORT CFURLRef CFBundleCopyAuxiliaryExecutableURL(CFBundleRef bundle, CFStringRef executableName);

/* Resources/[subDirName/]resourceName[.resourceType]; NULL when no such item exists. A NULL or empty
 * type means the name is complete. */
MP_EXPORT CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                           CFStringRef resourceType, CFStringRef subDirName);
/* Every item of Resources/[subDirName] whose extension is resourceType (every item for a NULL or empty
 * type), in the order the file system lists them; an empty array when the folder does not exist. */
MP_EXPORT CFArrayRef CFBundleCopyResourceURLsOfType(CFBundleRef bundle, CFStringRef resourceType,
                                                    CFStringRef subDirName);
/* The same lookups on a bundle folder, without a bundle object. */
MP_EXPORT CFURLRef CFBundleCopyResourceURLInDirectory(CFURLRef bundleURL, CFStringRef resourceName,
                                                      CFStringRef resourceType, CFStringRef subDirName);

/* CFNumbers of the kCFBundleExecutableArchitecture... values found in the executable's header (ELF,
 * thin or universal Mach-O). NULL when there is no executable or its header is unreadable. */
MP_EXPORT CFArrayRef CFBundleCopyExecutableArchitectures(CFBundleRef bundle);

/* Loads the executable into the process (symbols kept local to it). False when it cannot be loaded;
 * the reason is logged to standard error. */
MP_EXPORT Boolean CFBundleLoadExecutable(CFBundleRef bundle);
MP_EXPORT Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
MP_EXPORT void CFBundleUnloadExecutable(CFBundleRef bundle);
/* Loads the executable if needed; NULL when it cannot be loaded or has no such symbol. */
MP_EXPORT void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
MP_EXPORT void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);

MP_EXTERN_C_END

#endif

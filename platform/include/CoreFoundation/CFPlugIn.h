/* CFPlugIn.h - plug-ins: bundles whose Info.plist names factories that make instances of plug-in types.
 *
 * Ownership: a function whose name contains Create or Copy returns an object that belongs to the
 * caller, who releases it with CFRelease (an instance from CFPlugInInstanceCreate is released through
 * its own interface). Get functions return borrowed objects.
 *
 * A plug-in's Info.plist carries CFPlugInFactories (factory UUID string -> name of an exported
 * function `void* f(CFAllocatorRef, CFUUIDRef typeUUID)`) and CFPlugInTypes (type UUID string ->
 * array of factory UUID strings). */
#ifndef MACPLATFORM_CFPLUGIN_H
#define MACPLATFORM_CFPLUGIN_H

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <CoreFoundation/CFUUID.h>

MP_EXTERN_C_BEGIN

MP_EXPORT extern const CFStringRef kCFPlugInDynamicRegistrationKey;
MP_EXPORT extern const CFStringRef kCFPlugInDynamicRegisterFunctionKey;
MP_EXPORT extern const CFStringRef kCFPlugInUnloadFunctionKey;
MP_EXPORT extern const CFStringRef kCFPlugInFactoriesKey;
MP_EXPORT extern const CFStringRef kCFPlugInTypesKey;

typedef void* (*CFPlugInFactoryFunction)(CFAllocatorRef allocator, CFUUIDRef typeUUID);

MP_EXPORT CFTypeID CFPlugInGetTypeID(void);

/* The plug-in for the bundle folder at plugInURL, with its factories and types registered. One
 * plug-in per folder: a second call returns the same object, retained again. NULL when the folder
 * does not exist. */
MP_EXPORT CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL);
MP_EXPORT CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn);
/* Code is always loaded on demand (when an instance is first created); these exist for callers. */
MP_EXPORT void CFPlugInSetLoadOnDemand(CFPlugInRef plugIn, Boolean flag);
MP_EXPORT Boolean CFPlugInIsLoadOnDemand(CFPlugInRef plugIn);

/* CFUUIDs of the factories registered for the type, in the order of each plug-in's Info.plist;
 * malformed entries are skipped. Never NULL for a valid type UUID (an empty array instead). */
MP_EXPORT CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID);
MP_EXPORT CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn);

/* Loads the factory's plug-in code if needed and calls the factory. NULL, with a line on standard
 * error naming the cause, when the factory is unknown, does not make the type, its code cannot be
 * loaded or its function cannot be found, or the factory itself returns NULL. */
MP_EXPORT void* CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID);

/* Registering factories from code rather than Info.plist. */
MP_EXPORT Boolean CFPlugInRegisterFactoryFunction(CFUUIDRef factoryUUID, CFPlugInFactoryFunction func);
MP_EXPORT Boolean CFPlugInRegisterFactoryFunctionByName(CFUUIDRef factoryUUID, CFPlugInRef plugIn,
                                                        CFStringRef functionName);
MP_EXPORT Boolean CFPlugInUnregisterFactory(CFUUIDRef factoryUUID);
MP_EXPORT Boolean CFPlugInRegisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID);
MP_EXPORT Boolean CFPlugInUnregisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID);

/* Instances call these from their factory and their last Release, so the plug-in knows it is in use. */
MP_EXPORT void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
MP_EXPORT void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);

MP_EXTERN_C_END

#endif

/* CoreFoundation.h - every Core Foundation header of the platform layer in one include. */
#ifndef MACPLATFORM_COREFOUNDATION_H
#define MACPLATFORM_COREFOUNDATION_H

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <CoreFoundation/CFUUID.h>

#if __has_include(<CoreFoundation/CFDate.h>)
#include <CoreFoundation/CFDate.h>
#endif
#if __has_include(<CoreFoundation/CFError.h>)
#include <CoreFoundation/CFError.h>
#endif
#if __has_include(<CoreFoundation/CFPropertyList.h>)
#include <CoreFoundation/CFPropertyList.h>
#endif
#if __has_include(<CoreFoundation/CFPreferences.h>)
#include <CoreFoundation/CFPreferences.h>
#endif
#if __has_include(<CoreFoundation/CFBundle.h>)
#include <CoreFoundation/CFBundle.h>
#endif
#if __has_include(<CoreFoundation/CFPlugIn.h>)
#include <CoreFoundation/CFPlugIn.h>
#endif
#if __has_include(<CoreFoundation/CFPlugInCOM.h>)
#include <CoreFoundation/CFPlugInCOM.h>
#endif
#if __has_include(<CoreFoundation/CFRunLoop.h>)
#include <CoreFoundation/CFRunLoop.h>
#endif
#if __has_include(<CoreFoundation/CFFileDescriptor.h>)
#include <CoreFoundation/CFFileDescriptor.h>
#endif
#if __has_include(<CoreFoundation/CFMessagePort.h>)
#include <CoreFoundation/CFMessagePort.h>
#endif

#if defined(__cplusplus)
#include <CoreFoundation/CFRetainPtr.h>
#endif

#endif

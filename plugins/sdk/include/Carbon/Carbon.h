/* Carbon.h - one include for a contextual-menu plug-in: Core Foundation with plug-ins and COM, the
 * Apple Event Manager, the File, Folder, Alias and Memory Managers and the plug-in interface.
 *
 * Ownership: Create/Copy results belong to the caller (CFRelease, AEDisposeDesc, DisposeHandle);
 * Get results are borrowed. */
#ifndef CONTEXTUAL_MENU_SDK_CARBON_H
#define CONTEXTUAL_MENU_SDK_CARBON_H

#include <AE/AE.h>
#include <Carbon/Aliases.h>
#include <Carbon/Files.h>
#include <Carbon/Folders.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CoreFoundation.h>
#include <MacTypes.h>

/* Parts of the platform that a plug-in may use when this installation has them. */
#if __has_include(<Carbon/Processes.h>)
#include <Carbon/Processes.h>
#endif
#if __has_include(<Carbon/Gestalt.h>)
#include <Carbon/Gestalt.h>
#endif
#if __has_include(<Carbon/CarbonEvents.h>)
#include <Carbon/CarbonEvents.h>
#endif

#include <ContextualMenuPlugins.h>

#endif

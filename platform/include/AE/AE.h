/* AE.h - the Apple Event Manager: descriptors, Apple events, object specifiers and the registry's names.
 *
 * Ownership: every descriptor a call fills in belongs to the caller, who disposes of it with
 * AEDisposeDesc. */
#ifndef MACPLATFORM_AE_AE_H
#define MACPLATFORM_AE_AE_H

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <AE/AEObjects.h>
#include <AE/AERegistry.h>
#include <AE/AppleEvents.h>

#endif

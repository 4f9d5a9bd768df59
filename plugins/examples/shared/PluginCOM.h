/* PluginCOM.h - the reference-counted instance behind a contextual-menu plug-in's function table.
 *
 * Ownership: CMPluginCreateInstance returns an instance with one reference, which the host gives back
 * with Release; QueryInterface adds a reference to what it hands out. */
#ifndef EXAMPLES_PLUGIN_COM_H
#define EXAMPLES_PLUGIN_COM_H

#include <Carbon/Carbon.h>

/* A new instance serving `functions` (which must outlive it), counted against `factoryID`; NULL when
 * memory runs out. */
void* CMPluginCreateInstance(ContextualMenuInterfaceStruct* functions, CFUUIDRef factoryID);

/* The IUnknown entries to put at the head of the function table. */
HRESULT CMPluginQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv);
ULONG CMPluginAddRef(void* thisInstance);
ULONG CMPluginRelease(void* thisInstance);

#endif

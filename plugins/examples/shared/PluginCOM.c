/* PluginCOM.c - reference counting and interface lookup shared by the example plug-ins. */
#include "PluginCOM.h"

#include <stdlib.h>

/* The host calls through the instance pointer as if it pointed at a function-table pointer, so
   `functions` must stay the first field. */
typedef struct CMPluginInstance {
    ContextualMenuInterfaceStruct* functions; /* first: the instance pointer is the interface pointer */
    CFUUIDRef factoryID;
    ULONG refCount;
} CMPluginInstance;

void* CMPluginCreateInstance(ContextualMenuInterfaceStruct* functions, CFUUIDRef factoryID) {
    CMPluginInstance* instance = calloc(1, sizeof(CMPluginInstance));
    if (!instance)
        return NULL;
    instance->functions = functions;
    /* The factory ID is kept until the last Release, which needs it to unregister the instance. */
    instance->factoryID = (CFUUIDRef)CFRetain(factoryID);
    instance->refCount = 1;
    /* The instance counts against the factory until CMPluginRelease removes it, which keeps the
       plug-in from being unloaded while the instance is in use. */
    CFPlugInAddInstanceForFactory(factoryID);
    return instance;
}

HRESULT CMPluginQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    /* A conversion that yields NULL is treated like an unknown interface. */
    CFUUIDRef requested = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    Boolean known =
        requested && (CFEqual(requested, kContextualMenuInterfaceID) || CFEqual(requested, IUnknownUUID));
    if (requested)
        CFRelease(requested);
    if (!known) {
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    /* Each successful query adds one reference, which the caller gives back with Release. */
    CMPluginAddRef(thisInstance);
    *ppv = thisInstance;
    return S_OK;
}

ULONG CMPluginAddRef(void* thisInstance) {
    CMPluginInstance* instance = thisInstance;
    return ++instance->refCount;
}

ULONG CMPluginRelease(void* thisInstance) {
    CMPluginInstance* instance = thisInstance;
    if (--instance->refCount > 0)
        return instance->refCount;
    CFPlugInRemoveInstanceForFactory(instance->factoryID);
    CFRelease(instance->factoryID);
    free(instance);
    return 0;
}

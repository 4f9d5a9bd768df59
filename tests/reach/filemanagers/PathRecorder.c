/* PathRecorder.c - a test plug-in with one command, "Record", that appends the context it runs on to
 * the file named by $KEYVANE_TEST_PLUGIN_LOG: "Record list PATH|PATH|..." for files and folders (each
 * alias as its POSIX path), "Record text TEXT", or "Record none". */
#include <Carbon/Carbon.h>

#include "MenuRecords.h"
#include "PluginCOM.h"

#include <stdio.h>
#include <stdlib.h>

/* Writes a descriptor's contents to the log as UTF-8 by coercing it to typeUTF8Text. A failed
   coercion writes "<?>" instead, and a failed allocation or data read writes nothing. */
static void AppendUTF8(const AEDesc* desc, FILE* log) {
    AEDesc utf8 = {typeNull, NULL};
    if (AECoerceDesc(desc, typeUTF8Text, &utf8) != noErr) {
        fputs("<?>", log);
        return;
    }
    Size length = AEGetDescDataSize(&utf8);
    char* bytes = malloc((size_t)length + 1);
    if (bytes && AEGetDescData(&utf8, bytes, length) == noErr)
        fwrite(bytes, 1, (size_t)length, log);
    free(bytes);
    AEDisposeDesc(&utf8);
}

static OSStatus PathRecorderExamineContext(void* thisInstance, const AEDesc* inContext,
                                           AEDescList* outCommandPairs) {
    (void)thisInstance;
    (void)inContext;
    /* Offers the same single command, ID 1, whatever the context, so the menu always lists
       "Record". */
    return AddMenuCommand(outCommandPairs, "Record", 1, 0, kMenuNoModifiers);
}

static OSStatus PathRecorderHandleSelection(void* thisInstance, AEDesc* inContext, SInt32 inCommandID) {
    (void)thisInstance;
    (void)inCommandID;
    const char* logPath = getenv("KEYVANE_TEST_PLUGIN_LOG");
    /* If the variable is unset or empty, nothing is opened and the selection is still answered
       with noErr. */
    FILE* log = logPath && *logPath ? fopen(logPath, "a") : NULL;
    if (!log)
        return noErr;
    long count = 0;
    /* A missing or null context records "none" and a list records its items. Anything else, or a
       list whose count fails, is coerced whole as text. */
    if (!inContext || inContext->descriptorType == typeNull) {
        fputs("Record none", log);
    } else if (inContext->descriptorType == typeAEList && AECountItems(inContext, &count) == noErr) {
        fputs("Record list ", log);
        /* Apple event lists are 1-based. Three items give "A|B|C": a bar goes before every item
           after the first, even one that fails to fetch. */
        for (long index = 1; index <= count; ++index) {
            AEDesc item = {typeNull, NULL};
            if (index > 1)
                fputc('|', log);
            if (AEGetNthDesc(inContext, index, typeWildCard, NULL, &item) == noErr)
                AppendUTF8(&item, log);
            /* Runs even when the fetch failed, since item starts as a typeNull descriptor. */
            AEDisposeDesc(&item);
        }
    } else {
        fputs("Record text ", log);
        AppendUTF8(inContext, log);
    }
    /* Each selection ends with a newline, so the appended log holds one record per line. */
    fputc('\n', log);
    fclose(log);
    return noErr;
}

static void PathRecorderPostMenuCleanup(void* thisInstance) {
    (void)thisInstance;
}

/* The function table given to each instance. The query and reference-count entries are the shared
   COM helpers, and the first slot is NULL. */
static ContextualMenuInterfaceStruct sPathRecorderFunctions = {
    NULL,
    CMPluginQueryInterface,
    CMPluginAddRef,
    CMPluginRelease,
    PathRecorderExamineContext,
    PathRecorderHandleSelection,
    PathRecorderPostMenuCleanup,
};

void* PathRecorderFactory(CFAllocatorRef allocator, CFUUIDRef typeID);
void* PathRecorderFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
    (void)allocator;
    /* Only a request for the contextual-menu type gets an instance; any other type ID yields NULL. */
    if (!CFEqual(typeID, kContextualMenuTypeID))
        return NULL;
    CFUUIDRef factoryID = CFUUIDGetConstantUUIDWithBytes(NULL, 0x6F, 0x1C, 0x2B, 0x7E, 0x3D, 0x4A, 0x4F, 0x59,
                                                         0x9B, 0x2E, 0x7C, 0x1D, 0x0E, 0x8A, 0x5F, 0x31);
    return CMPluginCreateInstance(&sPathRecorderFunctions, factoryID);
}

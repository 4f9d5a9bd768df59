/* TouchFile.c - the benchmark's plug-in: one command, "Touch", that writes the file named by
 * $KEYVANE_BENCH_TOUCH_FILE, holding the context's text when there is one, "list N" for N files and
 * folders, "-" otherwise, so the comparison sees the same action as a hot-key daemon running `touch FILE`. */
#include <Carbon/Carbon.h>

#include "MenuRecords.h"
#include "PluginCOM.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kTouchCommandID = 1 };

static OSStatus TouchExamineContext(void* thisInstance, const AEDesc* inContext,
                                    AEDescList* outCommandPairs) {
    (void)thisInstance;
    (void)inContext;
    return AddMenuCommand(outCommandPairs, "Touch", kTouchCommandID, 0, kMenuNoModifiers);
}

static OSStatus TouchHandleSelection(void* thisInstance, AEDesc* inContext, SInt32 inCommandID) {
    (void)thisInstance;
    const char* path = getenv("KEYVANE_BENCH_TOUCH_FILE");
    if (inCommandID != kTouchCommandID || !path || !*path)
        return noErr;
    char text[256] = "-";
    Size length = 1;
    AEDesc utf8 = {typeNull, NULL};
    long count = 0;
    if (inContext && inContext->descriptorType == typeAEList && AECountItems(inContext, &count) == noErr) {
        /* Files and folders: their number, so that the benchmark can check what the command got. */
        length = snprintf(text, sizeof text, "list %ld", count);
    } else if (inContext &&
               (inContext->descriptorType == typeUnicodeText || inContext->descriptorType == typeUTF8Text) &&
               AECoerceDesc(inContext, typeUTF8Text, &utf8) == noErr) {
        length = AEGetDescDataSize(&utf8);
        if (length > (Size)sizeof text)
            length = (Size)sizeof text;
        AEGetDescData(&utf8, text, length);
        AEDisposeDesc(&utf8);
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return noErr;
    if (write(fd, text, (size_t)length) < 0) {
        /* Nothing to do: the file's appearance is what the benchmark watches. */
    }
    close(fd);
    return noErr;
}

static void TouchPostMenuCleanup(void* thisInstance) {
    (void)thisInstance;
}

static ContextualMenuInterfaceStruct sTouchFunctions = {
    NULL,
    CMPluginQueryInterface,
    CMPluginAddRef,
    CMPluginRelease,
    TouchExamineContext,
    TouchHandleSelection,
    TouchPostMenuCleanup,
};

void* TouchFileFactory(CFAllocatorRef allocator, CFUUIDRef typeID);
void* TouchFileFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
    (void)allocator;
    if (!CFEqual(typeID, kContextualMenuTypeID))
        return NULL;
    CFUUIDRef factoryID = CFUUIDGetConstantUUIDWithBytes(NULL, 0x6B, 0x1F, 0x3C, 0x52, 0x0E, 0x7A, 0x4D, 0x21,
                                                         0x9C, 0x4B, 0x57, 0x2D, 0x81, 0xA0, 0x3E, 0x19);
    return CMPluginCreateInstance(&sTouchFunctions, factoryID);
}

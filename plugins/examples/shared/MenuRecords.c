/* MenuRecords.c - the records of a command list, built with the Apple Event Manager. */
#include "MenuRecords.h"

#include <stdlib.h>

/* A record holding only the title, as 'utxt'. */
static OSStatus CreateTitledRecord(const char* title, AERecord* record) {
    /* AECreateList with its record flag set gives an empty record; every later failure in this
       function disposes of it, so on error the caller has nothing to release. */
    OSStatus status = AECreateList(NULL, 0, true, record);
    if (status != noErr)
        return status;
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, title, kCFStringEncodingUTF8);
    if (!string) {
        AEDisposeDesc(record);
        return paramErr;
    }
    CFIndex length = CFStringGetLength(string);
    /* An empty title still asks for one byte, because malloc(0) may return NULL and would then
       look like memory running out. */
    UniChar* characters = malloc(length > 0 ? (size_t)length * sizeof(UniChar) : 1);
    if (!characters) {
        CFRelease(string);
        AEDisposeDesc(record);
        return memFullErr;
    }
    CFStringGetCharacters(string, CFRangeMake(0, length), characters);
    /* The size is in bytes of UTF-16: the title "Copy" has 4 units and so takes 8 bytes. */
    status = AEPutKeyPtr(record, keyContextualMenuName, typeUnicodeText, characters,
                         length * (Size)sizeof(UniChar));
    free(characters);
    CFRelease(string);
    if (status != noErr)
        AEDisposeDesc(record);
    return status;
}

/* Index 0 puts the record at the end of the list; the record is disposed of whether or not that
   succeeds, so callers must not dispose of it again. */
static OSStatus AppendRecord(AEDescList* list, AERecord* record) {
    OSStatus status = AEPutDesc(list, 0, record);
    AEDisposeDesc(record);
    return status;
}

OSStatus AddMenuCommand(AEDescList* list, const char* title, SInt32 commandID, MenuItemAttributes attributes,
                        UInt32 modifiers) {
    AERecord record;
    OSStatus status = CreateTitledRecord(title, &record);
    if (status != noErr)
        return status;
    status = AEPutKeyPtr(&record, keyContextualMenuCommandID, typeSInt32, &commandID, sizeof(commandID));
    /* Zero attribute or modifier bits add no key at all, and the record carries only the title and
       command ID. */
    if (status == noErr && attributes)
        status = AEPutKeyPtr(&record, keyContextualMenuAttributes, typeUInt32, &attributes, sizeof(UInt32));
    if (status == noErr && modifiers)
        status = AEPutKeyPtr(&record, keyContextualMenuModifiers, typeUInt32, &modifiers, sizeof(modifiers));
    if (status != noErr) {
        AEDisposeDesc(&record);
        return status;
    }
    return AppendRecord(list, &record);
}

OSStatus AddMenuSeparator(AEDescList* list) {
    /* A separator is an ordinary command record with the title "-", command ID 0 and the separator
       attribute. */
    return AddMenuCommand(list, "-", 0, kMenuItemAttrSeparator, kMenuNoModifiers);
}

OSStatus AddSubmenu(AEDescList* list, const char* title, const AEDescList* submenu) {
    AERecord record;
    OSStatus status = CreateTitledRecord(title, &record);
    if (status != noErr)
        return status;
    /* Only the record is disposed of on failure; `submenu` stays with the caller in every case. */
    status = AEPutKeyDesc(&record, keyContextualMenuSubmenu, submenu);
    if (status != noErr) {
        AEDisposeDesc(&record);
        return status;
    }
    return AppendRecord(list, &record);
}

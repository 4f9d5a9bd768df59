/* ContextualMenuPlugins.h - the contextual-menu plug-in interface: type and interface IDs, the
 * function table an instance hands out, the keys of a command record and the menu bits they carry.
 *
 * Ownership: ExamineContext fills a list that belongs to its caller; the context passed to
 * ExamineContext and HandleSelection belongs to the caller and must not be disposed of by the plug-in.
 * Create/Copy results of the platform calls belong to the caller; Get results are borrowed. */
#ifndef CONTEXTUAL_MENU_PLUGINS_H
#define CONTEXTUAL_MENU_PLUGINS_H

#include <AE/AEDataModel.h>
#include <Carbon/MenuItemBits.h> /* MenuItemAttributes, kMenuItemAttr..., kMenu...Modifier */
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFUUID.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

/* The plug-in type a contextual-menu plug-in's factory is registered for:
 * 2F6522E9-3E66-11D5-80A7-003065B300BC. */
#define kContextualMenuTypeID                                                                                \
    (CFUUIDGetConstantUUIDWithBytes(NULL, 0x2F, 0x65, 0x22, 0xE9, 0x3E, 0x66, 0x11, 0xD5, 0x80, 0xA7, 0x00,  \
                                    0x30, 0x65, 0xB3, 0x00, 0xBC))

/* The interface an instance answers QueryInterface for:
 * 32997B62-3E66-11D5-BEAB-003065B300BC. */
#define kContextualMenuInterfaceID                                                                           \
    (CFUUIDGetConstantUUIDWithBytes(NULL, 0x32, 0x99, 0x7B, 0x62, 0x3E, 0x66, 0x11, 0xD5, 0xBE, 0xAB, 0x00,  \
                                    0x30, 0x65, 0xB3, 0x00, 0xBC))

/* The function table of an instance. Every call receives the interface pointer first.
 * ExamineContext appends one record per command to outCommandPairs (an Apple-event list) and returns
 * noErr when the list is to be used. HandleSelection runs the command whose 'cmcd' value is
 * inCommandID on the context last examined. PostMenuCleanup follows a menu's use. */
typedef struct ContextualMenuInterfaceStruct {
    IUNKNOWN_C_GUTS;
    OSStatus (*ExamineContext)(void* thisInstance, const AEDesc* inContext, AEDescList* outCommandPairs);
    OSStatus (*HandleSelection)(void* thisInstance, AEDesc* inContext, SInt32 inCommandID);
    void (*PostMenuCleanup)(void* thisInstance);
} ContextualMenuInterfaceStruct;

/* Keys of one command record in the list ExamineContext fills. */
enum {
    keyContextualMenuName = 'pnam',       /* the title, any text type */
    keyContextualMenuCommandID = 'cmcd',  /* SInt32 handed back to HandleSelection */
    keyContextualMenuAttributes = 'cmat', /* MenuItemAttributes */
    keyContextualMenuModifiers = 'cmmd',  /* modifier bits of an alternate item */
    keyContextualMenuSubmenu = 'cmsb'     /* a nested list of the same form */
};

MP_EXTERN_C_END

#endif

/* TextActions.c - a contextual-menu plug-in for selected text: change its case onto the clipboard,
 * count its words, look it up in a dictionary or search the web for it. */
#define _GNU_SOURCE
#include <Carbon/Carbon.h>

#include "ExternalPrograms.h"
#include "MenuRecords.h"
#include "PluginCOM.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Command IDs; the case commands are the four values that ChangeCase handles. */
enum {
    kUppercaseCommand = 10,
    kLowercaseCommand = 11,
    kTitleCaseCommand = 12,
    kSentenceCaseCommand = 13,
    kCountWordsCommand = 20,
    kLookUpCommand = 30,
    kSearchWebCommand = 31
};

/* A search query longer than this is cut; browsers and servers refuse very long URLs. */
enum { kMaximumQueryBytes = 1024 };

/* The context's text, or NULL when it holds none (files, or the null descriptor). */
static CFStringRef CreateContextText(const AEDesc* context) {
    /* An AE list means files were selected, and a descriptor without data means there is no
       selection; both give NULL. */
    if (!context || !context->dataHandle || context->descriptorType == typeAEList)
        return NULL;
    AEDesc unicode = {typeNull, NULL};
    if (AECoerceDesc(context, typeUnicodeText, &unicode) != noErr)
        return NULL;
    CFStringRef text = NULL;
    Size size = AEGetDescDataSize(&unicode);
    /* At least one byte is allocated so malloc is never asked for zero. */
    UniChar* characters = malloc(size > 0 ? (size_t)size : 1);
    if (characters && AEGetDescData(&unicode, characters, size) == noErr) {
        /* Any odd trailing byte is dropped by the integer division. */
        CFIndex count = size / (Size)sizeof(UniChar);
        const UniChar* start = characters;
        /* A leading byte-order mark is not part of the text and is skipped. */
        if (count > 0 && start[0] == 0xFEFF) {
            ++start;
            --count;
        }
        text = CFStringCreateWithCharacters(kCFAllocatorDefault, start, count);
    }
    free(characters);
    AEDisposeDesc(&unicode);
    return text;
}

/* The string as NUL-terminated UTF-8, which the caller frees. */
static char* CopyUTF8(CFStringRef string) {
    /* Sized for the worst-case UTF-8 length plus the NUL; NULL means allocation or conversion
       failed. */
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    char* buffer = malloc((size_t)size);
    if (buffer && !CFStringGetCString(string, buffer, size, kCFStringEncodingUTF8)) {
        free(buffer);
        return NULL;
    }
    return buffer;
}

/* A fixed list of code points, tested directly without building a CF string. */
static bool IsWhitespace(UniChar c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

/* A character counts as a letter when upper- or lower-casing changes it: 'a' and 'A' do, while
   '3', '.' and characters without case do not. */
static bool IsLetter(UniChar c) {
    /* Letters are what case mapping changes; good enough to find where a sentence starts. */
    CFMutableStringRef probe = CFStringCreateMutable(kCFAllocatorDefault, 0);
    if (!probe)
        return false;
    CFStringAppendCharacters(probe, &c, 1);
    CFStringUppercase(probe, NULL);
    bool changedUp = CFStringGetCharacterAtIndex(probe, 0) != c;
    CFStringLowercase(probe, NULL);
    bool changedDown = CFStringGetCharacterAtIndex(probe, 0) != c;
    CFRelease(probe);
    return changedUp || changedDown;
}

/* Lower case, with the first letter of the text and of each sentence in upper case. */
static void MakeSentenceCase(CFMutableStringRef text) {
    /* Lowercases everything first; then a letter is capitalized at the start of the text, after a
       newline, or after whitespace that follows '.', '!' or '?'. */
    CFStringLowercase(text, NULL);
    bool capitalizeNext = true;
    bool afterTerminator = false;
    for (CFIndex i = 0; i < CFStringGetLength(text); ++i) {
        UniChar c = CFStringGetCharacterAtIndex(text, i);
        if (c == '.' || c == '!' || c == '?') {
            afterTerminator = true;
            continue;
        }
        if (IsWhitespace(c)) {
            /* For "hi. there" the space after '.' sets capitalizeNext, giving "Hi. There"; a space
               with no terminator before it changes nothing. */
            if (afterTerminator || c == '\n')
                capitalizeNext = true;
            continue;
        }
        /* Any non-space character ends a terminator run, so in "e.g." the 'g' clears it and only
           whitespace after the last '.' counts. */
        afterTerminator = false;
        if (capitalizeNext && IsLetter(c)) {
            CFStringRef letter = CFStringCreateWithSubstring(kCFAllocatorDefault, text, CFRangeMake(i, 1));
            CFMutableStringRef upper =
                letter ? CFStringCreateMutableCopy(kCFAllocatorDefault, 0, letter) : NULL;
            if (upper) {
                CFStringUppercase(upper, NULL);
                CFStringReplace(text, CFRangeMake(i, 1), upper);
                /* Uppercasing can produce more than one character, as with "ß" becoming "SS", so
                   the index skips past all of them. */
                i += CFStringGetLength(upper) - 1;
                CFRelease(upper);
            }
            if (letter)
                CFRelease(letter);
        }
        /* A non-letter such as a digit also uses up the capitalization, so "3 apples" stays lower
           case. */
        capitalizeNext = false;
    }
}

static void ChangeCase(CFStringRef text, SInt32 command) {
    CFMutableStringRef changed = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, text);
    if (!changed)
        return;
    /* Any command other than the first three is treated as sentence case. */
    if (command == kUppercaseCommand)
        CFStringUppercase(changed, NULL);
    else if (command == kLowercaseCommand)
        CFStringLowercase(changed, NULL);
    else if (command == kTitleCaseCommand)
        CFStringCapitalize(changed, NULL);
    else
        MakeSentenceCase(changed);
    char* utf8 = CopyUTF8(changed);
    CFRelease(changed);
    if (!utf8)
        return;
    if (!CopyTextToClipboard(utf8, strlen(utf8)))
        ShowMessage("Change Case", "No clipboard tool was found. Install xclip, xsel or wl-clipboard.");
    free(utf8);
}

/* Counts UTF-16 units, except low surrogates, as characters; a word starts at each non-space that
   follows a space or the start. "one two\n" gives 2 words, 8 characters and 1 line. */
static void CountWords(CFStringRef text) {
    unsigned long words = 0, characters = 0, lines = 0;
    bool inWord = false;
    CFIndex length = CFStringGetLength(text);
    for (CFIndex i = 0; i < length; ++i) {
        UniChar c = CFStringGetCharacterAtIndex(text, i);
        if (c < 0xDC00 || c > 0xDFFF) /* a low surrogate completes a character already counted */
            characters += 1;
        if (c == '\n')
            lines += 1;
        bool space = IsWhitespace(c);
        if (!space && !inWord)
            words += 1;
        inWord = !space;
    }
    /* A last line without a trailing newline still counts, so "a b" has 1 line; empty text has 0. */
    if (length > 0 && CFStringGetCharacterAtIndex(text, length - 1) != '\n')
        lines += 1;
    char body[160];
    snprintf(body, sizeof body, "%lu word%s\n%lu character%s\n%lu line%s", words, words == 1 ? "" : "s",
             characters, characters == 1 ? "" : "s", lines, lines == 1 ? "" : "s");
    ShowMessage("Count Words", body);
}

/* `prefix` followed by the trimmed text, percent-encoded as a query value. */
static char* CreateQueryURL(const char* prefix, CFStringRef text) {
    CFMutableStringRef trimmed = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, text);
    if (!trimmed)
        return NULL;
    CFStringTrimWhitespace(trimmed);
    char* utf8 = CopyUTF8(trimmed);
    CFRelease(trimmed);
    /* Text that is empty after trimming yields NULL and nothing is opened. */
    if (!utf8 || !*utf8) {
        free(utf8);
        return NULL;
    }
    size_t length = strlen(utf8);
    if (length > kMaximumQueryBytes) {
        length = kMaximumQueryBytes;
        /* utf8[length] is the first byte cut off; while it is a continuation byte, the cut is
           moved back so the character it belongs to is dropped whole. */
        while (length > 0 && ((unsigned char)utf8[length] & 0xC0) == 0x80) /* not inside a character */
            --length;
    }
    size_t prefixLength = strlen(prefix);
    /* Three bytes per input byte covers the worst case where each is encoded as %XX, plus one for
       the NUL. */
    char* url = malloc(prefixLength + 3 * length + 1);
    if (url) {
        static const char hex[] = "0123456789ABCDEF";
        memcpy(url, prefix, prefixLength);
        char* out = url + prefixLength;
        /* Only unreserved characters pass unchanged, so "hello world" is encoded as
           "hello%20world". */
        for (size_t i = 0; i < length; ++i) {
            unsigned char c = (unsigned char)utf8[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                strchr("-._~", c)) {
                *out++ = (char)c;
            } else {
                *out++ = '%';
                *out++ = hex[c >> 4];
                *out++ = hex[c & 15];
            }
        }
        *out = '\0';
    }
    free(utf8);
    return url;
}

/* what names the target in the failure message; a NULL URL, from empty text or a failed
   allocation, shows nothing. */
static void OpenQuery(const char* prefix, CFStringRef text, const char* what) {
    char* url = CreateQueryURL(prefix, text);
    if (!url)
        return;
    if (!OpenWithDefaultApplication(url)) {
        char body[256];
        snprintf(body, sizeof body, "Cannot open the %s: install xdg-utils.", what);
        ShowMessage("Text Actions", body);
    }
    free(url);
}

/* ---- The interface ---- */

static OSStatus AddChangeCaseSubmenu(AEDescList* menu) {
    AEDescList submenu;
    /* Builds the four case items as a nested list added under "Change Case"; the first failure
       skips the remaining steps, and the list is disposed on every path. */
    OSStatus status = AECreateList(NULL, 0, false, &submenu);
    if (status != noErr)
        return status;
    status = AddMenuCommand(&submenu, "UPPERCASE", kUppercaseCommand, 0, kMenuNoModifiers);
    if (status == noErr)
        status = AddMenuCommand(&submenu, "lowercase", kLowercaseCommand, 0, kMenuNoModifiers);
    if (status == noErr)
        status = AddMenuCommand(&submenu, "Title Case", kTitleCaseCommand, 0, kMenuNoModifiers);
    if (status == noErr)
        status = AddMenuCommand(&submenu, "Sentence case", kSentenceCaseCommand, 0, kMenuNoModifiers);
    if (status == noErr)
        status = AddSubmenu(menu, "Change Case", &submenu);
    AEDisposeDesc(&submenu);
    return status;
}

static OSStatus TextActionsExamineContext(void* thisInstance, const AEDesc* inContext,
                                          AEDescList* outCommandPairs) {
    (void)thisInstance;
    CFStringRef text = CreateContextText(inContext);
    if (!text)
        return noErr; /* nothing to offer for files */
    CFIndex length = CFStringGetLength(text);
    CFRelease(text);
    /* Text with no characters gets no menu items. */
    if (length == 0)
        return noErr;

    OSStatus status = AddChangeCaseSubmenu(outCommandPairs);
    if (status == noErr)
        status = AddMenuSeparator(outCommandPairs);
    if (status == noErr)
        status = AddMenuCommand(outCommandPairs, "Count Words", kCountWordsCommand, 0, kMenuNoModifiers);
    /* Look Up and Search the Web form a dynamic pair differing by the Option modifier, so they
       share one menu slot. */
    if (status == noErr)
        status = AddMenuCommand(outCommandPairs, "Look Up in Dictionary", kLookUpCommand,
                                kMenuItemAttrDynamic, kMenuNoModifiers);
    if (status == noErr)
        status = AddMenuCommand(outCommandPairs, "Search the Web", kSearchWebCommand, kMenuItemAttrDynamic,
                                kMenuOptionModifier);
    return status;
}

static OSStatus TextActionsHandleSelection(void* thisInstance, AEDesc* inContext, SInt32 inCommandID) {
    (void)thisInstance;
    CFStringRef text = CreateContextText(inContext);
    /* Returns paramErr when the context holds no text. */
    if (!text)
        return paramErr;
    switch (inCommandID) {
    case kUppercaseCommand:
    case kLowercaseCommand:
    case kTitleCaseCommand:
    case kSentenceCaseCommand:
        ChangeCase(text, inCommandID);
        break;
    case kCountWordsCommand:
        CountWords(text);
        break;
    case kLookUpCommand:
        /* The prefix ends with the query parameter's "=", so the encoded text is appended
           directly. */
        OpenQuery("https://en.wiktionary.org/wiki/Special:Search?search=", text, "dictionary");
        break;
    case kSearchWebCommand:
        OpenQuery("https://duckduckgo.com/?q=", text, "web search");
        break;
    default:
        break;
    }
    CFRelease(text);
    return noErr;
}

/* Nothing to release: each callback frees its own text before returning. */
static void TextActionsPostMenuCleanup(void* thisInstance) {
    (void)thisInstance;
}

static ContextualMenuInterfaceStruct sTextActionsFunctions = {
    NULL,
    CMPluginQueryInterface,
    CMPluginAddRef,
    CMPluginRelease,
    TextActionsExamineContext,
    TextActionsHandleSelection,
    TextActionsPostMenuCleanup,
};

/* Named in Info.plist under CFPlugInFactories. */
void* TextActionsFactory(CFAllocatorRef allocator, CFUUIDRef typeID);
void* TextActionsFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
    (void)allocator;
    /* Any other type ID gets NULL, so this factory only makes contextual-menu instances. */
    if (!CFEqual(typeID, kContextualMenuTypeID))
        return NULL;
    CFUUIDRef factoryID = CFUUIDGetConstantUUIDWithBytes(NULL, 0x48, 0x03, 0x29, 0x58, 0x44, 0x9C, 0x4F, 0x0E,
                                                         0x86, 0xB0, 0xA4, 0x08, 0x8D, 0x7A, 0xA0, 0xB0);
    return CMPluginCreateInstance(&sTextActionsFunctions, factoryID);
}

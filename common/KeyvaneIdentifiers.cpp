// KeyvaneIdentifiers.cpp - the values of the shared domain identifiers.
#include "KeyvaneIdentifiers.h"

CFStringRef kKeyvaneIdentifier = nullptr;
CFStringRef kKeyvaneOld32Identifier = nullptr;
const SInt32 kKeyvaneVersion = 2;

void SetKeyvaneIdentifiers(void) {
    if (kKeyvaneIdentifier)
        return;
    kKeyvaneIdentifier = CFSTR("org.keyvane.Keyvane");
    kKeyvaneOld32Identifier = CFSTR("org.keyvane.Keyvane32");
}

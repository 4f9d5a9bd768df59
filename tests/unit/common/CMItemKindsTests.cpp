// CMItemKindsTests.cpp - how a command record shows in both applications' menus, and file contexts
// from paths.
#include <AliasDescriptors.h>
#include <CMItemKinds.h>

#include <AE/AE.h>
#include <Carbon/Menus.h>

#include <gtest/gtest.h>

// The attributes are checked first. The separator attribute makes a separator whatever the title.
// Otherwise a title starting with a dash is a separator unless kMenuItemAttrIgnoreMeta is set. A
// null title gives none, but an empty title is still an ordinary item.
TEST(CMItemKinds, SeparatorsItemsAndNothing) {
    struct Case {
        const char* what;
        UInt32 attributes;
        CFStringRef title;
        CMItemKind expected;
    };
    const Case cases[] = {
        {"a plain title", 0, CFSTR("Open"), CMItemKind::ordinary},
        {"an empty title", 0, CFSTR(""), CMItemKind::ordinary},
        {"a leading dash", 0, CFSTR("-Rule"), CMItemKind::separator},
        {"a dash further in", 0, CFSTR("Re-open"), CMItemKind::ordinary},
        {"a dash taken as it stands", kMenuItemAttrIgnoreMeta, CFSTR("-Rule"), CMItemKind::ordinary},
        {"the separator attribute wins over a title", kMenuItemAttrSeparator, CFSTR("Open"),
         CMItemKind::separator},
        {"the separator attribute without a title", kMenuItemAttrSeparator, nullptr, CMItemKind::separator},
        {"no title", 0, nullptr, CMItemKind::none},
        {"no title, even taken as it stands", kMenuItemAttrIgnoreMeta, nullptr, CMItemKind::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMItemKindOf(c.attributes, c.title), c.expected) << c.what;
}

// An item is an alternate only when three things hold: it is dynamic itself, the previous item is
// dynamic (the second argument), and it does not carry kMenuItemAttrNotPreviousAlternate.
TEST(CMItemKinds, AlternatesFollowADynamicItemWithTheirOwnModifiers) {
    EXPECT_TRUE(CMItemIsAlternate(kMenuItemAttrDynamic, true));
    EXPECT_FALSE(CMItemIsAlternate(kMenuItemAttrDynamic, false)) << "nothing dynamic before it";
    EXPECT_FALSE(CMItemIsAlternate(0, true)) << "not dynamic itself";
    EXPECT_FALSE(CMItemIsAlternate(kMenuItemAttrDynamic | kMenuItemAttrNotPreviousAlternate, true));

    // Each Carbon modifier bit maps to the matching NSEvent flag. No modifiers gives an empty
    // mask.
    EXPECT_EQ(CMItemAlternateModifierMask(kMenuNoModifiers), NSEventModifierFlags(0));
    EXPECT_EQ(CMItemAlternateModifierMask(kMenuShiftModifier | kMenuOptionModifier | kMenuControlModifier),
              NSShiftKeyMask | NSAlternateKeyMask | NSControlKeyMask);
    // Whether Command is part of the key equivalent does not change what shows the alternate.
    EXPECT_EQ(CMItemAlternateModifierMask(kMenuNoCommandModifier | kMenuOptionModifier), NSAlternateKeyMask);
}

// FSRefFromPOSIXPath returns false for a missing path, an empty or null string, or a null output
// pointer. The root folder exists, so it yields a ref that CreateAliasDescFromFSRef turns into a
// typeAlias descriptor carrying data.
TEST(AliasDescriptors, PathsThatNameSomethingBecomeAliases) {
    FSRef ref;
    EXPECT_FALSE(FSRefFromPOSIXPath(CFSTR("/nonexistent/alias-descriptors"), &ref));
    EXPECT_FALSE(FSRefFromPOSIXPath(CFSTR(""), &ref));
    EXPECT_FALSE(FSRefFromPOSIXPath(nullptr, &ref));
    EXPECT_FALSE(FSRefFromPOSIXPath(CFSTR("/"), nullptr));
    ASSERT_TRUE(FSRefFromPOSIXPath(CFSTR("/"), &ref));

    AEDescOwner alias;
    ASSERT_EQ(CreateAliasDescFromFSRef(&ref, alias.initializeInto()), noErr);
    EXPECT_EQ(alias.type(), static_cast<DescType>(typeAlias));
    EXPECT_TRUE(alias.hasData());

    AEDescOwner untouched;
    // A null ref returns paramErr and leaves the output empty, so the owner tests false.
    EXPECT_EQ(CreateAliasDescFromFSRef(nullptr, untouched.initializeInto()), paramErr);
    EXPECT_FALSE(untouched);
    EXPECT_EQ(CreateAliasDescFromFSRef(&ref, nullptr), paramErr);
}

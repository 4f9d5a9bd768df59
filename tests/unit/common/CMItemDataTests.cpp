// CMItemDataTests.cpp - taking command records apart: defaults, each key, submenus, bad records; walking a
// level of a command list.
#include "CommonTestSupport.h"

#include <AEText.h>
#include <CMItemData.h>
#include <CMItemWalk.h>
#include <ContextualMenuPlugins.h>

#include <AE/AEDescOwner.h>

#include <gtest/gtest.h>

using namespace commontest;

namespace {

// The non-zero starting values (status 1, numbers and hasSubmenu 99) mean that an expected 0 or
// false proves the call wrote the field rather than left it alone.
struct Extracted {
    OSStatus status = 1;
    CFRetainPtr<CFStringRef> title;
    UInt32 commandID = 99, attributes = 99, modifiers = 99;
    Boolean hasSubmenu = 99;
    AEDescOwner submenu;
};

// extract seeds the title with a constant string and the submenu with a junk type and null handle
// before the call, so a test can see whether ExtractCMItemData overwrote each output. adoptCF then
// takes over the returned title reference; a null title leaves the holder empty.
void extract(const AEDesc* record, Extracted& out) {
    CFStringRef title = CFSTR("stale");
    *out.submenu.get() = {'junk', nullptr};
    out.status = ExtractCMItemData(record, &title, &out.commandID, &out.attributes, &out.modifiers,
                                   &out.hasSubmenu, out.submenu.get());
    out.title = adoptCF(title);
}

// RecordBuilder assembles a record one key at a time. Each setter returns the builder so calls
// chain, and each setter reports failure with EXPECT, so a test keeps going and shows every broken
// step.
struct RecordBuilder {
    AEDescOwner record;
    // Passing true as the third argument makes the list a record, whose items are looked up by
    // keyword rather than by index.
    RecordBuilder() { EXPECT_EQ(AECreateList(nullptr, 0, true, record.initializeInto()), noErr); }
    RecordBuilder& title(const char* text) {
        AEDescOwner desc;
        EXPECT_EQ(CreateUniTextDescFromCFString(cfString(text).get(), desc.initializeInto()), noErr);
        EXPECT_EQ(AEPutKeyDesc(record.get(), keyContextualMenuName, desc.get()), noErr);
        return *this;
    }
    // number stores exactly four bytes as typeUInt32, the width the extractor reads back in
    // EveryKeyIsRead.
    RecordBuilder& number(AEKeyword key, UInt32 value) {
        EXPECT_EQ(AEPutKeyPtr(record.get(), key, typeUInt32, &value, sizeof value), noErr);
        return *this;
    }
    RecordBuilder& submenu(const AEDescList& list) {
        EXPECT_EQ(AEPutKeyDesc(record.get(), keyContextualMenuSubmenu, &list), noErr);
        return *this;
    }
};

// With only a title present, every absent key must come back as zero and hasSubmenu as false. The
// submenu must come back as a null descriptor with no data, replacing the 99s and the 'junk' type
// that extract seeded.
TEST(CMItemDataTest, RecordWithOnlyATitle) {
    RecordBuilder builder;
    builder.title("Copy Path");
    Extracted out;
    extract(builder.record.get(), out);
    EXPECT_EQ(out.status, noErr);
    EXPECT_EQ(utf8(out.title.get()), "Copy Path");
    EXPECT_EQ(out.commandID, 0u);
    EXPECT_EQ(out.attributes, 0u);
    EXPECT_EQ(out.modifiers, 0u);
    EXPECT_FALSE(out.hasSubmenu);
    EXPECT_EQ(out.submenu.type(), DescType(typeNull));
    EXPECT_EQ(out.submenu.get()->dataHandle, nullptr);
}

TEST(CMItemDataTest, EveryKeyIsRead) {
    RecordBuilder builder;
    builder.title("Alt")
        .number(keyContextualMenuCommandID, 0xFFFFFFFE)
        .number(keyContextualMenuAttributes, kMenuItemAttrDynamic | kMenuItemAttrNotPreviousAlternate)
        .number(keyContextualMenuModifiers, kMenuOptionModifier | kMenuShiftModifier)
        .number('othr', 5);
    Extracted out;
    extract(builder.record.get(), out);
    EXPECT_EQ(out.status, noErr);
    EXPECT_EQ(utf8(out.title.get()), "Alt");
    // 0xFFFFFFFE is stored unsigned and reads back as -2 through SInt32, which shows all 32 bits
    // survive. The unknown 'othr' key is skipped without an error.
    EXPECT_EQ(static_cast<SInt32>(out.commandID), -2);
    EXPECT_EQ(out.attributes, UInt32(kMenuItemAttrDynamic | kMenuItemAttrNotPreviousAlternate));
    EXPECT_EQ(out.modifiers, UInt32(kMenuOptionModifier | kMenuShiftModifier));
    EXPECT_FALSE(out.hasSubmenu);
}

// The nested list is built with isRecord false and holds one titled child record. It is put under
// the submenu key, and the extractor must report hasSubmenu and hand back a list of exactly one
// item for out.submenu to own.
TEST(CMItemDataTest, SubmenuIsHandedOverToTheCaller) {
    AEDescOwner inner;
    ASSERT_EQ(AECreateList(nullptr, 0, false, inner.initializeInto()), noErr);
    RecordBuilder child;
    child.title("Inner");
    ASSERT_EQ(AEPutDesc(inner.get(), 0, child.record.get()), noErr);

    RecordBuilder builder;
    builder.title("Outer").submenu(*inner.get());
    Extracted out;
    extract(builder.record.get(), out);
    EXPECT_EQ(out.status, noErr);
    EXPECT_TRUE(out.hasSubmenu);
    EXPECT_EQ(out.submenu.type(), DescType(typeAEList));
    long count = 0;
    ASSERT_EQ(AECountItems(out.submenu.get(), &count), noErr);
    EXPECT_EQ(count, 1);
    // out.submenu is disposed of by its holder: under LeakSanitizer a missing hand-over shows.
}

TEST(CMItemDataTest, TitleOfAnyTextType) {
    struct Case {
        DescType type;
        const char* bytes;
        Size size;
        const char* expected;
    };
    // Sizes exclude any terminator. "system text" is 11 bytes, and the UTF-8 string is 5 bytes for
    // 4 characters because the accented letter takes two bytes. Both must convert to the same text
    // as a CFString.
    const Case cases[] = {
        {typeChar, "system text", 11, "system text"},
        {typeUTF8Text, "caf\xc3\xa9", 5, "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        AEDescOwner record;
        ASSERT_EQ(AECreateList(nullptr, 0, true, record.initializeInto()), noErr);
        ASSERT_EQ(AEPutKeyPtr(record.get(), keyContextualMenuName, c.type, c.bytes, c.size), noErr);
        Extracted out;
        extract(record.get(), out);
        EXPECT_EQ(out.status, noErr);
        EXPECT_EQ(utf8(out.title.get()), c.expected);
    }
}

// The command ID is put in as a single byte under a type the extractor does not know. Only the low
// eight bits are compared, so the check does not depend on what the other three bytes of commandID
// hold afterwards.
TEST(CMItemDataTest, ShortNumberDataAndUntitledRecords) {
    AEDescOwner record;
    ASSERT_EQ(AECreateList(nullptr, 0, true, record.initializeInto()), noErr);
    UInt8 oneByte = 7;
    ASSERT_EQ(AEPutKeyPtr(record.get(), keyContextualMenuCommandID, 'byte', &oneByte, 1), noErr);
    Extracted out;
    extract(record.get(), out);
    EXPECT_EQ(out.title.get(), nullptr) << "no 'pnam': no title";
    EXPECT_EQ(out.commandID & 0xFF, 7u) << "only the bytes present are copied";
}

// A null record gives paramErr, but the outputs that were passed are already reset. Attributes and
// modifiers are passed as null to show that unwanted outputs may be left out.
TEST(CMItemDataTest, BadRecords) {
    Extracted out;
    CFStringRef title = CFSTR("stale");
    UInt32 commandID = 5;
    Boolean hasSubmenu = true;
    AEDesc submenu = {'junk', nullptr};
    EXPECT_EQ(ExtractCMItemData(nullptr, &title, &commandID, nullptr, nullptr, &hasSubmenu, &submenu),
              paramErr);
    EXPECT_EQ(title, nullptr) << "outputs are reset before the argument check";
    EXPECT_EQ(commandID, 0u);
    EXPECT_FALSE(hasSubmenu);
    EXPECT_EQ(submenu.descriptorType, DescType(typeNull));

    // An empty record is not an error: it simply yields no title and zero values.
    AEDescOwner empty;
    ASSERT_EQ(AECreateList(nullptr, 0, true, empty.initializeInto()), noErr);
    extract(empty.get(), out);
    EXPECT_EQ(out.status, noErr) << "a record without items";

    AEDescOwner notAList;
    ASSERT_EQ(AECreateDesc(typeChar, "abc", 3, notAList.initializeInto()), noErr);
    extract(notAList.get(), out);
    EXPECT_NE(out.status, noErr) << "AECountItems' error is returned";
    // The title is still null after the failure because the outputs are reset before the list is
    // counted.
    EXPECT_EQ(out.title.get(), nullptr);
}

} // namespace

// A CMItemWalk covers one level only. The text element in second place is skipped. The untitled
// record still produces an item, with a null title. A submenu is walked with a second CMItemWalk
// over item.submenu. For example, attributes 0x40 print as 64, and Parent, which has only a title
// and a submenu, prints zeros.
TEST(CMItemWalkTest, VisitsTheRecordsInOrderSkippingOtherElements) {
    AEDescOwner inner;
    ASSERT_EQ(AECreateList(nullptr, 0, false, inner.initializeInto()), noErr);
    RecordBuilder child;
    child.title("Child").number(keyContextualMenuCommandID, 3);
    ASSERT_EQ(AEPutDesc(inner.get(), 0, child.record.get()), noErr);

    AEDescOwner list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    RecordBuilder first, parent, untitled;
    first.title("First")
        .number(keyContextualMenuCommandID, 1)
        .number(keyContextualMenuAttributes, 0x40)
        .number(keyContextualMenuModifiers, 0x2);
    parent.title("Parent").submenu(*inner.get());
    untitled.number(keyContextualMenuCommandID, 9);
    AEDescOwner text;
    ASSERT_EQ(AECreateDesc(typeChar, "not a record", 12, text.initializeInto()), noErr);
    // AEPutDesc with index 0 appends, so the list order is first, text, parent, untitled.
    for (const AEDesc* element : {first.record.get(), text.get(), parent.record.get(), untitled.record.get()})
        ASSERT_EQ(AEPutDesc(list.get(), 0, element), noErr);

    CMItemWalk walk(list.get());
    EXPECT_EQ(walk.countStatus(), noErr);
    std::vector<std::string> seen;
    while (walk.next()) {
        ASSERT_EQ(walk.stepStatus(), noErr);
        const CMItem& item = walk.item();
        std::string line = (item.title ? utf8(item.title) : "<untitled>") + " " +
                           std::to_string(item.commandID) + " " + std::to_string(item.attributes) + " " +
                           std::to_string(item.modifiers);
        if (item.submenu) {
            CMItemWalk below(item.submenu);
            while (below.next())
                line += " [" + utf8(below.item().title) + " " + std::to_string(below.item().commandID) + "]";
        }
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"First 1 64 2", "Parent 0 0 0 [Child 3]", "<untitled> 9 0 0"}));
    EXPECT_FALSE(walk.next()) << "stays at the end";
}

// When counting fails, countStatus keeps the error and next() returns false from the start. A null
// list behaves the same way.
TEST(CMItemWalkTest, AListThatCannotBeCountedHasNoElements) {
    AEDescOwner notAList;
    ASSERT_EQ(AECreateDesc(typeChar, "abc", 3, notAList.initializeInto()), noErr);
    CMItemWalk walk(notAList.get());
    EXPECT_NE(walk.countStatus(), noErr);
    EXPECT_FALSE(walk.next());
    CMItemWalk nothing(nullptr);
    EXPECT_NE(nothing.countStatus(), noErr);
    EXPECT_FALSE(nothing.next());
}

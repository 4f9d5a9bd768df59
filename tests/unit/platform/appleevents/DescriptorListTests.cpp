// DescriptorListTests.cpp - single descriptors, lists and records: items by index and keyword, nesting,
// errors.
#include "DescTestSupport.h"

#include <AE/AEDescOwner.h>

#include <gtest/gtest.h>

using namespace aetest;

namespace {

// The ASSERT_EQ sits in a void helper, so a failure returns from this helper only and the calling
// test goes on running.
void putLong(AEDescList* list, long index, SInt32 value) {
    ASSERT_EQ(AEPutPtr(list, index, typeSInt32, &value, sizeof value), noErr);
}

// Requests typeSInt32 with no keyword, type or actual-size outputs; if the call fails, the failure
// is recorded and 0 is returned.
SInt32 nthLong(const AEDescList* list, long index) {
    SInt32 value = 0;
    EXPECT_EQ(AEGetNthPtr(list, index, typeSInt32, nullptr, nullptr, &value, sizeof value, nullptr), noErr);
    return value;
}

// A typeNull descriptor made from no bytes has no data handle, but typeUnicodeText with zero bytes
// still has one, of size zero; a null pointer with a nonzero length is paramErr and leaves the
// holder empty.
TEST(AEDescriptor, NullTypeHasNoDataOtherTypesDoEvenWhenEmpty) {
    AEDescOwner null, empty, text;
    ASSERT_EQ(AECreateDesc(typeNull, nullptr, 0, null.initializeInto()), noErr);
    EXPECT_FALSE(null.hasData());
    ASSERT_EQ(AECreateDesc(typeUnicodeText, nullptr, 0, empty.initializeInto()), noErr);
    EXPECT_TRUE(empty.hasData());
    EXPECT_EQ(AEGetDescDataSize(empty.get()), 0);
    ASSERT_EQ(AECreateDesc(typeChar, "abc", 3, text.initializeInto()), noErr);
    EXPECT_EQ(textOf(text.get()), "abc");
    AEDescOwner bad;
    EXPECT_EQ(AECreateDesc(typeChar, nullptr, 3, bad.initializeInto()), paramErr);
    EXPECT_FALSE(bad.hasData());
}

// The copy is taken while the list holds only 7, so appending 8 to the original must not reach the
// copy; AEReplaceDescData then swaps both the type and the bytes of the copy.
TEST(AEDescriptor, DuplicateIsDeepAndReplaceChangesTypeAndData) {
    AEDescOwner list, copy;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    putLong(list.get(), 0, 7);
    ASSERT_EQ(AEDuplicateDesc(list.get(), copy.initializeInto()), noErr);
    putLong(list.get(), 1, 8);
    EXPECT_EQ(nthLong(copy.get(), 1), 7);

    ASSERT_EQ(AEReplaceDescData(typeChar, "xy", 2, copy.get()), noErr);
    EXPECT_EQ(copy.type(), typeChar);
    EXPECT_EQ(textOf(copy.get()), "xy");
}

// Disposing resets the descriptor to typeNull with no handle, and disposing that null descriptor
// again still returns noErr.
TEST(AEDescriptor, DisposeLeavesTheNullDescriptor) {
    AEDesc desc;
    ASSERT_EQ(AECreateDesc(typeChar, "a", 1, &desc), noErr);
    EXPECT_EQ(AEDisposeDesc(&desc), noErr);
    EXPECT_EQ(desc.descriptorType, typeNull);
    EXPECT_EQ(desc.dataHandle, nullptr);
    EXPECT_EQ(AEDisposeDesc(&desc), noErr);
}

// Traced on an empty list: put at 0 appends (count 1), put at 2 equals count + 1 and appends
// (count 2), put at 1 replaces the first item, so the items are 10 and 2.
TEST(AEList, PutAppendsReplacesAndRejectsBadIndexes) {
    AEDescOwner list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    EXPECT_EQ(list.type(), typeAEList);
    putLong(list.get(), 0, 1);  // 0 appends
    putLong(list.get(), 2, 2);  // count + 1 appends
    putLong(list.get(), 1, 10); // replaces
    long count = -1;
    ASSERT_EQ(AECountItems(list.get(), &count), noErr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(nthLong(list.get(), 1), 10);
    EXPECT_EQ(nthLong(list.get(), 2), 2);

    SInt32 v = 3;
    // With two items, 4 is count + 2 and is refused, as is any negative index.
    EXPECT_EQ(AEPutPtr(list.get(), 4, typeSInt32, &v, sizeof v), errAEIllegalIndex);
    EXPECT_EQ(AEPutPtr(list.get(), -1, typeSInt32, &v, sizeof v), errAEIllegalIndex);
    // 0 and count + 1 are valid for putting, because they append, but every read, size and delete
    // call refuses them; a failed fetch leaves the item holder empty.
    for (long bad : {0L, 3L, -1L}) {
        AEDescOwner item;
        EXPECT_EQ(AEGetNthDesc(list.get(), bad, typeWildCard, nullptr, item.initializeInto()),
                  errAEIllegalIndex)
            << bad;
        EXPECT_FALSE(item.hasData());
        EXPECT_EQ(AEGetNthPtr(list.get(), bad, typeWildCard, nullptr, nullptr, &v, sizeof v, nullptr),
                  errAEIllegalIndex);
        EXPECT_EQ(AESizeOfNthItem(list.get(), bad, nullptr, nullptr), errAEIllegalIndex);
        EXPECT_EQ(AEDeleteItem(list.get(), bad), errAEIllegalIndex);
    }
}

// Deleting item 2 from 1, 2, 3 moves 3 down to index 2 and leaves two items.
TEST(AEList, DeleteShiftsTheFollowingItems) {
    AEDescOwner list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    for (SInt32 i = 1; i <= 3; ++i)
        putLong(list.get(), 0, i);
    ASSERT_EQ(AEDeleteItem(list.get(), 2), noErr);
    long count = 0;
    AECountItems(list.get(), &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(nthLong(list.get(), 2), 3);
}

// List items have no keyword, so the keyword output for a list item is typeWildCard; for a record
// it is the item's own keyword, here 'pnam'.
TEST(AEList, WildcardFetchGivesTheStoredTypeAndKeyword) {
    AEDescOwner list, record;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, true, record.initializeInto()), noErr);
    EXPECT_EQ(record.type(), typeAERecord);
    ASSERT_EQ(AEPutPtr(list.get(), 0, typeChar, "hi", 2), noErr);
    ASSERT_EQ(AEPutKeyPtr(record.get(), 'pnam', typeChar, "name", 4), noErr);

    AEKeyword key = 0;
    AEDescOwner fromList, fromRecord;
    ASSERT_EQ(AEGetNthDesc(list.get(), 1, typeWildCard, &key, fromList.initializeInto()), noErr);
    EXPECT_EQ(key, static_cast<AEKeyword>(typeWildCard));
    EXPECT_EQ(fromList.type(), typeChar);
    EXPECT_EQ(textOf(fromList.get()), "hi");

    ASSERT_EQ(AEGetNthDesc(record.get(), 1, typeWildCard, &key, fromRecord.initializeInto()), noErr);
    EXPECT_EQ(key, static_cast<AEKeyword>('pnam'));
    EXPECT_EQ(textOf(fromRecord.get()), "name");
}

// 123456 coerced to typeChar is the six bytes "123456": actual reports 6, but only 3 are copied,
// and the zeroed buffer ends the string after "123".
TEST(AEList, NthPtrCoercesAndCopiesAtMostMaximumSize) {
    AEDescOwner list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    putLong(list.get(), 0, 123456);
    char buffer[8] = {};
    DescType type = 0;
    Size actual = 0;
    ASSERT_EQ(AEGetNthPtr(list.get(), 1, typeChar, nullptr, &type, buffer, 3, &actual), noErr);
    EXPECT_EQ(type, static_cast<DescType>(typeChar));
    EXPECT_EQ(actual, 6);
    EXPECT_EQ(std::string(buffer), "123");
    EXPECT_EQ(AEGetNthPtr(list.get(), 1, typeAlias, nullptr, &type, buffer, sizeof buffer, &actual),
              errAECoercionFail);

    // The size query reports the stored type and its 4 bytes, not the coerced text.
    Size size = 0;
    ASSERT_EQ(AESizeOfNthItem(list.get(), 1, &type, &size), noErr);
    EXPECT_EQ(type, static_cast<DescType>(typeSInt32));
    EXPECT_EQ(size, 4);
}

// Items are copied when they are put, so adding 6 to inner after it went into the record leaves
// the nested copy holding only 5.
TEST(AEList, NestedListsAndRecordsAreCopiedInAndOut) {
    AEDescOwner inner, record, outer;
    ASSERT_EQ(AECreateList(nullptr, 0, false, inner.initializeInto()), noErr);
    putLong(inner.get(), 0, 5);
    ASSERT_EQ(AECreateList(nullptr, 0, true, record.initializeInto()), noErr);
    ASSERT_EQ(AEPutKeyDesc(record.get(), 'cmsb', inner.get()), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, false, outer.initializeInto()), noErr);
    ASSERT_EQ(AEPutDesc(outer.get(), 0, record.get()), noErr);
    putLong(inner.get(), 0, 6); // the copies in the record and the outer list keep one item

    AEDescOwner gotRecord, gotInner;
    ASSERT_EQ(AEGetNthDesc(outer.get(), 1, typeWildCard, nullptr, gotRecord.initializeInto()), noErr);
    EXPECT_TRUE(AECheckIsRecord(gotRecord.get()));
    ASSERT_EQ(AEGetKeyDesc(gotRecord.get(), 'cmsb', typeAEList, gotInner.initializeInto()), noErr);
    long count = 0;
    ASSERT_EQ(AECountItems(gotInner.get(), &count), noErr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(nthLong(gotInner.get(), 1), 5);

    // Structured data read with AEGetDescData makes the same descriptor again.
    Bytes encoded = dataOf(outer.get());
    // Building a typeAEList from those bytes gives the same bytes back, while bytes that are not
    // that encoding, such as "junk", give errAECorruptData.
    AEDescOwner again;
    ASSERT_EQ(
        AECreateDesc(typeAEList, encoded.data(), static_cast<Size>(encoded.size()), again.initializeInto()),
        noErr);
    EXPECT_EQ(dataOf(again.get()), encoded);
    AEDescOwner junk;
    EXPECT_EQ(AECreateDesc(typeAEList, "junk", 4, junk.initializeInto()), errAECorruptData);
}

// Putting 'aaaa' a second time replaces the item in place: the count stays 2, 'aaaa' is still item
// 1, and its value becomes 2.
TEST(AERecord, KeyedItemsReplaceInPlaceAndReportMissingKeys) {
    AEDescOwner record;
    ASSERT_EQ(AECreateList(nullptr, 0, true, record.initializeInto()), noErr);
    SInt32 one = 1, two = 2;
    ASSERT_EQ(AEPutKeyPtr(record.get(), 'aaaa', typeSInt32, &one, 4), noErr);
    ASSERT_EQ(AEPutKeyPtr(record.get(), 'bbbb', typeChar, "b", 1), noErr);
    ASSERT_EQ(AEPutKeyPtr(record.get(), 'aaaa', typeSInt32, &two, 4), noErr);
    long count = 0;
    AECountItems(record.get(), &count);
    EXPECT_EQ(count, 2);
    AEKeyword key = 0;
    AEDescOwner first;
    ASSERT_EQ(AEGetNthDesc(record.get(), 1, typeWildCard, &key, first.initializeInto()), noErr);
    EXPECT_EQ(key, static_cast<AEKeyword>('aaaa'));
    EXPECT_EQ(valueOf<SInt32>(first.get()), 2);

    DescType type = 0;
    Size size = 0;
    ASSERT_EQ(AESizeOfKeyDesc(record.get(), 'bbbb', &type, &size), noErr);
    EXPECT_EQ(type, static_cast<DescType>(typeChar));
    EXPECT_EQ(size, 1);

    // The stored SInt32 is coerced to typeSInt16 on the way out.
    SInt16 asShort = 0;
    ASSERT_EQ(AEGetKeyPtr(record.get(), 'aaaa', typeSInt16, &type, &asShort, sizeof asShort, &size), noErr);
    EXPECT_EQ(asShort, 2);

    // A keyword that is not present gives errAEDescNotFound from get, get-pointer and delete
    // alike.
    AEDescOwner missing;
    EXPECT_EQ(AEGetKeyDesc(record.get(), 'zzzz', typeWildCard, missing.initializeInto()), errAEDescNotFound);
    EXPECT_EQ(AEGetKeyPtr(record.get(), 'zzzz', typeWildCard, &type, nullptr, 0, &size), errAEDescNotFound);
    EXPECT_EQ(AEDeleteKeyDesc(record.get(), 'zzzz'), errAEDescNotFound);
    ASSERT_EQ(AEDeleteKeyDesc(record.get(), 'aaaa'), noErr);
    AECountItems(record.get(), &count);
    EXPECT_EQ(count, 1);

    // A record is changed by keyword; appending by index has no keyword to give.
    EXPECT_EQ(AEPutPtr(record.get(), 0, typeSInt32, &one, 4), errAEWrongDataType);
}

// List calls on plain data or on an empty holder's typeNull descriptor, and keyed calls on a plain
// list, give errAEWrongDataType; a null descriptor pointer gives paramErr instead.
TEST(AERecord, ListCallsOnPlainDataAndKeyedCallsOnListsAreWrongType) {
    AEDescOwner text, list;
    ASSERT_EQ(AECreateDesc(typeChar, "x", 1, text.initializeInto()), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    long count = 0;
    EXPECT_EQ(AECountItems(text.get(), &count), errAEWrongDataType);
    EXPECT_EQ(AEPutPtr(text.get(), 0, typeChar, "y", 1), errAEWrongDataType);
    EXPECT_EQ(AEPutKeyPtr(list.get(), 'aaaa', typeChar, "y", 1), errAEWrongDataType);
    AEDescOwner null;
    EXPECT_EQ(AECountItems(null.get(), &count), errAEWrongDataType);
    EXPECT_EQ(AECountItems(nullptr, &count), paramErr);
}

// An object specifier counts as a record; a plain list, plain text, typeNull and a null pointer do
// not. The specifier's container is an empty holder.
TEST(AERecord, CheckIsRecord) {
    AEDescOwner record, list, text, null, specifier, container, keyData;
    AECreateList(nullptr, 0, true, record.initializeInto());
    AECreateList(nullptr, 0, false, list.initializeInto());
    AECreateDesc(typeChar, "x", 1, text.initializeInto());
    SInt32 index = 1;
    AECreateDesc(typeSInt32, &index, 4, keyData.initializeInto());
    ASSERT_EQ(CreateObjSpecifier(cFile, container.get(), formAbsolutePosition, keyData.get(), false,
                                 specifier.initializeInto()),
              noErr);
    EXPECT_TRUE(AECheckIsRecord(record.get()));
    EXPECT_TRUE(AECheckIsRecord(specifier.get()));
    EXPECT_FALSE(AECheckIsRecord(list.get()));
    EXPECT_FALSE(AECheckIsRecord(text.get()));
    EXPECT_FALSE(AECheckIsRecord(null.get()));
    EXPECT_FALSE(AECheckIsRecord(nullptr));
}

// Each round wraps the current list in a new outer list until AEPutDesc refuses. The cap of 1000
// ends the loop, and fails the test, if no limit is ever reached.
TEST(AEList, NestingBeyondTheLimitIsRefused) {
    AEDescOwner current;
    ASSERT_EQ(AECreateList(nullptr, 0, false, current.initializeInto()), noErr);
    OSErr status = noErr;
    int levels = 1;
    while (status == noErr && levels < 1000) {
        AEDescOwner outer;
        AECreateList(nullptr, 0, false, outer.initializeInto());
        status = AEPutDesc(outer.get(), 0, current.get());
        if (status == noErr) {
            // The outer list holds its own copy, so the old level is disposed of; the raw
            // descriptor then moves into current, and outer is nulled so that its holder does not
            // dispose of it a second time.
            AEDisposeDesc(current.get());
            *current.get() = *outer.get();
            *outer.get() = AEDesc{typeNull, nullptr};
            ++levels;
        }
    }
    // Refusal must come as paramErr, somewhere between 64 and 999 levels.
    EXPECT_EQ(status, paramErr);
    EXPECT_GE(levels, 64);
    EXPECT_LT(levels, 1000);
}

} // namespace

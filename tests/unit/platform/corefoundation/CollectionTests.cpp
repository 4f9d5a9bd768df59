// CollectionTests.cpp - arrays and dictionaries: callbacks, ownership, order, bounds and lookups.
#include "corefoundation/CFInternal.h"

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shadows bundletest::text in this file. It wraps the new string in an owning pointer, so a
// temporary from it is released at the end of the full expression.
CFRetainPtr<CFStringRef> text(const std::string& value) {
    return adoptCF(cf::createString(std::string_view(value)));
}

// Adapts CFStringCompare to a sort comparator. Flags of 0 give a plain, case-sensitive compare,
// and the context argument is ignored.
CFComparisonResult compareStrings(const void* a, const void* b, void*) {
    return CFStringCompare(static_cast<CFStringRef>(a), static_cast<CFStringRef>(b), 0);
}

// The context must point to a std::vector<std::string>. Each visited value is taken to be a
// CFStringRef and is appended as UTF-8.
void collect(const void* value, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(cf::utf8(static_cast<CFStringRef>(value)));
}

} // namespace

TEST(CFArray, TypeCallbacksRetainWhatTheArrayHolds) {
    auto element = text("element");
    auto array = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(array.get(), element.get());
    // Trace of the retain count: 1 held by the test, plus 1 from the array, gives 2. The copy adds
    // its own retain (3), removing the value from the array drops it to 2, and clearing the copy
    // drops it to 1.
    EXPECT_EQ(CFGetRetainCount(element.get()), 2);
    auto copy = adoptCF(CFArrayCreateCopy(nullptr, array.get()));
    EXPECT_EQ(CFGetRetainCount(element.get()), 3);
    CFArrayRemoveValueAtIndex(array.get(), 0);
    EXPECT_EQ(CFGetRetainCount(element.get()), 2);
    copy.clear();
    EXPECT_EQ(CFGetRetainCount(element.get()), 1);
}

// With null callbacks the array neither retains nor compares CF objects. It stores the int
// addresses as given and matches them by identity.
TEST(CFArray, NullCallbacksHoldRawPointers) {
    int values[3] = {1, 2, 3};
    const void* pointers[] = {&values[0], &values[1], &values[2]};
    auto array = adoptCF(CFArrayCreate(nullptr, pointers, 3, nullptr));
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 2), &values[2]);
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(array.get(), CFRangeMake(0, 3), &values[1]), 1);
    EXPECT_TRUE(CFArrayContainsValue(array.get(), CFRangeMake(0, 3), &values[0]));
}

TEST(CFArray, EditingSortingAndEquality) {
    auto array = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    // Each temporary string is released at the end of the statement, so it only survives because
    // the type callbacks retain it.
    for (const char* name : {"pear", "apple", "fig"})
        CFArrayAppendValue(array.get(), text(name).get());
    // Trace: [pear, apple, fig]; after the insert, [kiwi, pear, apple, fig]; after the set, [kiwi,
    // plum, apple, fig]; after the exchange, [fig, plum, apple, kiwi]. The sort then gives apple,
    // fig, kiwi, plum.
    CFArrayInsertValueAtIndex(array.get(), 0, CFSTR("kiwi"));
    CFArraySetValueAtIndex(array.get(), 1, CFSTR("plum"));
    CFArrayExchangeValuesAtIndices(array.get(), 0, 3);
    CFArraySortValues(array.get(), CFRangeMake(0, CFArrayGetCount(array.get())), compareStrings, nullptr);
    std::vector<std::string> seen;
    CFArrayApplyFunction(array.get(), CFRangeMake(0, CFArrayGetCount(array.get())), collect, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"apple", "fig", "kiwi", "plum"}));

    EXPECT_EQ(CFArrayGetFirstIndexOfValue(array.get(), CFRangeMake(0, 4), text("kiwi").get()), 2)
        << "found by CFEqual, not identity";
    auto other = adoptCF(CFArrayCreateMutableCopy(nullptr, 0, array.get()));
    EXPECT_TRUE(CFEqual(array.get(), other.get()));
    // The range (1, 2) appends fig and kiwi, so the copy grows from 4 to 6 and no longer equals
    // the original.
    CFArrayAppendArray(other.get(), array.get(), CFRangeMake(1, 2));
    EXPECT_EQ(CFArrayGetCount(other.get()), 6);
    EXPECT_FALSE(CFEqual(array.get(), other.get()));
    CFArrayRemoveAllValues(other.get());
    EXPECT_EQ(CFArrayGetCount(other.get()), 0);
}

TEST(CFArray, OutOfRangeIndexesAreRefused) {
    auto array = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(array.get(), CFSTR("only"));
    // The array holds one value, so index 1 and index -1 both lie outside it and must give null.
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 1), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), -1), nullptr);
    CFArrayRemoveValueAtIndex(array.get(), 5);
    CFArrayInsertValueAtIndex(array.get(), 3, CFSTR("x"));
    CFArrayExchangeValuesAtIndices(array.get(), 0, 1);
    const void* values[2] = {nullptr, nullptr};
    // The range of two reaches past the end, so the request is refused and values[0] keeps its
    // null.
    CFArrayGetValues(array.get(), CFRangeMake(0, 2), values);
    EXPECT_EQ(values[0], nullptr);
    EXPECT_EQ(CFArrayGetCount(array.get()), 1);
    // The cast only gets past the type system. Appending to an immutable copy must be refused, and
    // the temporary copy is released when the statement ends.
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(adoptCF(CFArrayCreateCopy(nullptr, array.get())).get()),
                       CFSTR("refused: immutable"));
}

TEST(CFDictionary, KeepsInsertionOrderThroughReplaceAndRemove) {
    auto dictionary = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks));
    for (const char* key : {"PLUGIN", "SUBMENU", "NAME", "KEYCHAR"})
        CFDictionarySetValue(dictionary.get(), text(key).get(), CFSTR("value"));
    // Trace from the order PLUGIN, SUBMENU, NAME, KEYCHAR. Setting an existing key keeps its
    // place. Adding an existing key and replacing a missing key both do nothing. PLUGIN is then
    // removed and added again at the end, which gives SUBMENU, NAME, KEYCHAR, PLUGIN.
    CFDictionarySetValue(dictionary.get(), CFSTR("SUBMENU"), CFSTR("/"));    // replaces in place
    CFDictionaryAddValue(dictionary.get(), CFSTR("NAME"), CFSTR("ignored")); // already present
    CFDictionaryReplaceValue(dictionary.get(), CFSTR("ABSENT"), CFSTR("ignored"));
    CFDictionaryRemoveValue(dictionary.get(), CFSTR("PLUGIN"));
    CFDictionaryAddValue(dictionary.get(), CFSTR("PLUGIN"), CFSTR("last"));

    CFIndex count = CFDictionaryGetCount(dictionary.get());
    ASSERT_EQ(count, 4);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary.get(), keys.data(), values.data());
    std::vector<std::string> order;
    for (const void* key : keys)
        order.push_back(cf::utf8(static_cast<CFStringRef>(key)));
    EXPECT_EQ(order, (std::vector<std::string>{"SUBMENU", "NAME", "KEYCHAR", "PLUGIN"}));
    EXPECT_TRUE(CFEqual(values[0], CFSTR("/")));
    EXPECT_TRUE(CFEqual(values[1], CFSTR("value")));
    EXPECT_TRUE(CFDictionaryContainsValue(dictionary.get(), CFSTR("last")));
    EXPECT_FALSE(CFDictionaryContainsKey(dictionary.get(), CFSTR("ABSENT")));
    // A null key must give a null value instead of failing.
    EXPECT_EQ(CFDictionaryGetValue(dictionary.get(), nullptr), nullptr);
}

TEST(CFDictionary, LooksUpByValueEqualityAndOwnsWhatItHolds) {
    auto key = text("KEYCODE");
    int code = 12;
    auto value = adoptCF(CFNumberCreate(nullptr, kCFNumberIntType, &code));
    auto dictionary = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(dictionary.get(), key.get(), value.get());
    // Each count of 2 is the test's own reference plus the one retain taken by the dictionary's
    // key or value callbacks.
    EXPECT_EQ(CFGetRetainCount(key.get()), 2);
    EXPECT_EQ(CFGetRetainCount(value.get()), 2);
    const void* found = nullptr;
    // The lookup uses a different string object with equal text, so keys are matched by CFEqual.
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(dictionary.get(), CFSTR("KEYCODE"), &found));
    EXPECT_EQ(found, value.get());
    double codeAsDouble = 12.0;
    auto sameValue = adoptCF(CFNumberCreate(nullptr, kCFNumberDoubleType, &codeAsDouble));
    // A double 12.0 must count as equal to the stored int 12, so value matching compares numbers
    // by value, not by their stored type.
    EXPECT_EQ(CFDictionaryGetCountOfValue(dictionary.get(), sameValue.get()), 1);
    dictionary.clear();
    EXPECT_EQ(CFGetRetainCount(key.get()), 1);
    EXPECT_EQ(CFGetRetainCount(value.get()), 1);
}

TEST(CFDictionary, CopyStringKeyCallbacksFreezeMutableKeys) {
    auto key = adoptCF(cf::createMutableString("name"));
    auto dictionary = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks));
    // The copy-string key callbacks store a copy of the mutable key. Changing the original
    // afterwards leaves the stored key as "name", so "name-changed" is not found.
    CFDictionarySetValue(dictionary.get(), key.get(), kCFBooleanTrue);
    CFStringAppend(key.get(), CFSTR("-changed"));
    EXPECT_TRUE(CFDictionaryContainsKey(dictionary.get(), CFSTR("name")));
    EXPECT_FALSE(CFDictionaryContainsKey(dictionary.get(), key.get()));
}

TEST(CFDictionary, CreateCopiesAndEquality) {
    const void* keys[] = {CFSTR("a"), CFSTR("b"), CFSTR("a")};
    const void* values[] = {CFSTR("1"), CFSTR("2"), CFSTR("3")};
    auto dictionary = adoptCF(CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                                 &kCFTypeDictionaryValueCallBacks));
    // Key "a" appears twice; the later value "3" replaces "1", so three pairs give two entries.
    EXPECT_EQ(CFDictionaryGetCount(dictionary.get()), 2);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(dictionary.get(), CFSTR("a")), CFSTR("3")));

    const void* reversedKeys[] = {CFSTR("b"), CFSTR("a")};
    const void* reversedValues[] = {CFSTR("2"), CFSTR("3")};
    auto reversed =
        adoptCF(CFDictionaryCreate(nullptr, reversedKeys, reversedValues, 2, &kCFTypeDictionaryKeyCallBacks,
                                   &kCFTypeDictionaryValueCallBacks));
    // The reversed dictionary holds the same pairs in a different order, and the two must still
    // compare equal.
    EXPECT_TRUE(CFEqual(dictionary.get(), reversed.get())) << "order does not matter for equality";
    auto mutableCopy = adoptCF(CFDictionaryCreateMutableCopy(nullptr, 0, dictionary.get()));
    CFDictionaryRemoveAllValues(mutableCopy.get());
    EXPECT_EQ(CFDictionaryGetCount(mutableCopy.get()), 0);
    EXPECT_EQ(CFDictionaryGetCount(dictionary.get()), 2);
    // The cast gets past the type system only. Setting a value on an immutable dictionary must be
    // refused, leaving the count at 2.
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(dictionary.get()), CFSTR("c"), CFSTR("refused"));
    EXPECT_EQ(CFDictionaryGetCount(dictionary.get()), 2);
}

TEST(CFDictionary, ManyKeysStayFindable) {
    auto dictionary = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks));
    // Two thousand keys make the table grow many times. Removing every even key then leaves gaps,
    // and each of the 1000 odd keys must still be found with its value.
    for (int i = 0; i < 2000; ++i)
        CFDictionarySetValue(dictionary.get(), text("key" + std::to_string(i)).get(),
                             text(std::to_string(i)).get());
    for (int i = 0; i < 2000; i += 2)
        CFDictionaryRemoveValue(dictionary.get(), text("key" + std::to_string(i)).get());
    EXPECT_EQ(CFDictionaryGetCount(dictionary.get()), 1000);
    for (int i = 1; i < 2000; i += 2)
        ASSERT_TRUE(CFEqual(CFDictionaryGetValue(dictionary.get(), text("key" + std::to_string(i)).get()),
                            text(std::to_string(i)).get()));
}

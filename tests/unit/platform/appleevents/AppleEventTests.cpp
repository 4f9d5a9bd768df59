// AppleEventTests.cpp - local Apple events: attributes, parameters, and object specifiers.
#include "DescTestSupport.h"

#include <AE/AEDescOwner.h>

#include <gtest/gtest.h>

using namespace aetest;

namespace {

// Builds a core quit event addressed by the application signature 'KA32'. The target descriptor is
// released when the helper returns, so the event must hold its own copy of the address. The test
// at 139 reads that address back afterwards. ASSERT_EQ in a void helper returns only from the
// helper, not from the calling test. The default return ID asks for a generated one, and a number
// such as 77 is kept as given.
void makeQuitEvent(AppleEvent* event, AEReturnID returnID = kAutoGenerateReturnID) {
    OSType creator = 'KA32';
    AEDescOwner target;
    ASSERT_EQ(AECreateDesc(typeApplSignature, &creator, sizeof creator, target.initializeInto()), noErr);
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, target.get(), returnID,
                                 kAnyTransactionID, event),
              noErr);
}

// Reads one attribute into a T-sized buffer, asking for the given type. It checks the status and
// that the reported type equals the requested one. Because it uses EXPECT, a failure does not stop
// the test: the value-initialized T, which is zero, comes back instead. The reported size is read
// but not checked.
template <typename T> T attribute(const AppleEvent* event, AEKeyword key, DescType type) {
    T value{};
    DescType actual = 0;
    Size size = 0;
    EXPECT_EQ(AEGetAttributePtr(event, key, type, &actual, &value, sizeof value, &size), noErr);
    EXPECT_EQ(actual, type);
    return value;
}

TEST(AppleEvent, CarriesClassIDTargetAndReturnIDAsAttributes) {
    AEDescOwner event, second;
    makeQuitEvent(event.get());
    makeQuitEvent(second.get());
    EXPECT_EQ(event.type(), typeAppleEvent);
    EXPECT_EQ(attribute<OSType>(event.get(), keyEventClassAttr, typeType),
              static_cast<OSType>(kCoreEventClass));
    EXPECT_EQ(attribute<OSType>(event.get(), keyEventIDAttr, typeType),
              static_cast<OSType>(kAEQuitApplication));
    EXPECT_EQ(attribute<AETransactionID>(event.get(), keyTransactionIDAttr, typeSInt32), kAnyTransactionID);

    AEDescOwner address;
    ASSERT_EQ(AEGetAttributeDesc(event.get(), keyAddressAttr, typeWildCard, address.initializeInto()), noErr);
    EXPECT_EQ(address.type(), typeApplSignature);
    EXPECT_EQ(valueOf<OSType>(address.get()), static_cast<OSType>('KA32'));

    AEReturnID first = attribute<AEReturnID>(event.get(), keyReturnIDAttr, typeSInt32);
    AEReturnID next = attribute<AEReturnID>(second.get(), keyReturnIDAttr, typeSInt32);
    EXPECT_NE(first, kAutoGenerateReturnID);
    EXPECT_NE(first, 0);
    EXPECT_NE(first, next);

    AEDescOwner fixed;
    makeQuitEvent(fixed.get(), 77);
    EXPECT_EQ(attribute<AEReturnID>(fixed.get(), keyReturnIDAttr, typeSInt32), 77);
}

// Shows that attributes can be added, as the 600 timeout, and overwritten, as the event ID swapped
// for kAEGetData. The class attribute is 4 bytes, the size of one OSType. An absent attribute
// gives errAEDescNotFound.
TEST(AppleEvent, AttributesCanBeAddedReplacedAndAreAbsentFromRecords) {
    AEDescOwner event, record;
    makeQuitEvent(event.get());
    SInt32 timeout = 600;
    ASSERT_EQ(AEPutAttributePtr(event.get(), keyTimeoutAttr, typeSInt32, &timeout, sizeof timeout), noErr);
    EXPECT_EQ(attribute<SInt32>(event.get(), keyTimeoutAttr, typeSInt32), 600);
    OSType getData = kAEGetData;
    ASSERT_EQ(AEPutAttributePtr(event.get(), keyEventIDAttr, typeType, &getData, sizeof getData), noErr);
    EXPECT_EQ(attribute<OSType>(event.get(), keyEventIDAttr, typeType), static_cast<OSType>(kAEGetData));

    DescType type = 0;
    Size size = 0;
    ASSERT_EQ(AESizeOfAttribute(event.get(), keyEventClassAttr, &type, &size), noErr);
    EXPECT_EQ(size, 4);
    AEDescOwner missing;
    EXPECT_EQ(AEGetAttributeDesc(event.get(), keySubjectAttr, typeWildCard, missing.initializeInto()),
              errAEDescNotFound);

    // The true flag makes a plain record, not an Apple event. Both putting and getting an
    // attribute on it must then fail with errAENotAppleEvent rather than errAEDescNotFound.
    AECreateList(nullptr, 0, true, record.initializeInto());
    EXPECT_EQ(AEPutAttributePtr(record.get(), keyTimeoutAttr, typeSInt32, &timeout, 4), errAENotAppleEvent);
    EXPECT_EQ(AEGetAttributeDesc(record.get(), keyEventClassAttr, typeWildCard, missing.initializeInto()),
              errAENotAppleEvent);
}

// A fresh event has zero parameters yet still counts as a record. Adding the direct object and the
// error number makes the count 2.
TEST(AppleEvent, ParametersAreKeyedItemsApartFromAttributes) {
    AEDescOwner event;
    makeQuitEvent(event.get());
    long count = -1;
    ASSERT_EQ(AECountItems(event.get(), &count), noErr);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(AECheckIsRecord(event.get()));

    AEDescOwner files;
    AECreateList(nullptr, 0, false, files.initializeInto());
    AEPutPtr(files.get(), 0, typeUTF8Text, "/tmp/a", 6);
    ASSERT_EQ(AEPutParamDesc(event.get(), keyDirectObject, files.get()), noErr);
    SInt32 number = -1708;
    ASSERT_EQ(AEPutParamPtr(event.get(), keyErrorNumber, typeSInt32, &number, sizeof number), noErr);
    ASSERT_EQ(AECountItems(event.get(), &count), noErr);
    EXPECT_EQ(count, 2);

    char text[16] = {};
    DescType type = 0;
    Size size = 0;
    // The stored SInt32 is coerced to typeChar on the way out, so -1708 comes back as five
    // characters. The text is not null-terminated, so the reported size, not the buffer, sets the
    // string length.
    ASSERT_EQ(AEGetParamPtr(event.get(), keyErrorNumber, typeChar, &type, text, sizeof text, &size), noErr);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(size)), "-1708");

    AEDescOwner direct;
    ASSERT_EQ(AEGetParamDesc(event.get(), keyDirectObject, typeAEList, direct.initializeInto()), noErr);
    AECountItems(direct.get(), &count);
    EXPECT_EQ(count, 1);

    AEKeyword key = 0;
    AEDescOwner nth;
    // Index 2 gives the second parameter put in, keyErrorNumber, so items are numbered in
    // insertion order.
    ASSERT_EQ(AEGetNthDesc(event.get(), 2, typeWildCard, &key, nth.initializeInto()), noErr);
    EXPECT_EQ(key, static_cast<AEKeyword>(keyErrorNumber));

    ASSERT_EQ(AESizeOfParam(event.get(), keyDirectObject, &type, &size), noErr);
    EXPECT_EQ(type, static_cast<DescType>(typeAEList));
    ASSERT_EQ(AEDeleteParam(event.get(), keyDirectObject), noErr);
    // Deleting the same key twice fails the second time instead of quietly succeeding.
    EXPECT_EQ(AEDeleteParam(event.get(), keyDirectObject), errAEDescNotFound);
    AEDescOwner gone;
    EXPECT_EQ(AEGetParamDesc(event.get(), keyDirectObject, typeWildCard, gone.initializeInto()),
              errAEDescNotFound);
    // Attributes are not parameters.
    EXPECT_EQ(AEGetParamDesc(event.get(), keyEventClassAttr, typeWildCard, gone.initializeInto()),
              errAEDescNotFound);
}

// `app` is never filled, so the container stays a null descriptor. With disposeInputs true, the
// key data is consumed by the call.
TEST(ObjectSpecifier, HoldsClassFormDataAndContainer) {
    AEDescOwner app, keyData, specifier;
    SInt32 index = 2;
    ASSERT_EQ(AECreateDesc(typeSInt32, &index, sizeof index, keyData.initializeInto()), noErr);
    ASSERT_EQ(CreateObjSpecifier(cFile, app.get(), formAbsolutePosition, keyData.get(), true,
                                 specifier.initializeInto()),
              noErr);
    EXPECT_FALSE(keyData.hasData()); // disposed of, as asked
    EXPECT_EQ(specifier.type(), typeObjectSpecifier);

    OSType value = 0;
    DescType type = 0;
    Size size = 0;
    // The desired class is stored as typeType, and the key form as typeEnumerated. Both fit the
    // 4-byte buffer.
    ASSERT_EQ(AEGetKeyPtr(specifier.get(), keyAEDesiredClass, typeWildCard, &type, &value, 4, &size), noErr);
    EXPECT_EQ(type, static_cast<DescType>(typeType));
    EXPECT_EQ(value, static_cast<OSType>(cFile));
    ASSERT_EQ(AEGetKeyPtr(specifier.get(), keyAEKeyForm, typeWildCard, &type, &value, 4, &size), noErr);
    EXPECT_EQ(type, static_cast<DescType>(typeEnumerated));
    EXPECT_EQ(value, static_cast<OSType>(formAbsolutePosition));
    SInt32 gotIndex = 0;
    ASSERT_EQ(AEGetKeyPtr(specifier.get(), keyAEKeyData, typeSInt32, &type, &gotIndex, 4, &size), noErr);
    EXPECT_EQ(gotIndex, 2);
    AEDescOwner container;
    ASSERT_EQ(AEGetKeyDesc(specifier.get(), keyAEContainer, typeWildCard, container.initializeInto()), noErr);
    EXPECT_EQ(container.type(), typeNull);
    EXPECT_FALSE(container.hasData());

    // A specifier nests as the container of another, and keeps its own type there.
    AEDescOwner name, outer, inner;
    ASSERT_EQ(AECreateDesc(typeUTF8Text, "x", 1, name.initializeInto()), noErr);
    ASSERT_EQ(
        CreateObjSpecifier(cObject, specifier.get(), formName, name.get(), false, outer.initializeInto()),
        noErr);
    EXPECT_TRUE(specifier.hasData());
    ASSERT_EQ(AEGetKeyDesc(outer.get(), keyAEContainer, typeWildCard, inner.initializeInto()), noErr);
    EXPECT_EQ(inner.type(), typeObjectSpecifier);
    EXPECT_TRUE(AECheckIsRecord(inner.get()));

    AEDescOwner asRecord;
    // An object specifier is a record underneath, so coercing it to typeAERecord only changes its
    // type.
    ASSERT_EQ(AECoerceDesc(inner.get(), typeAERecord, asRecord.initializeInto()), noErr);
    EXPECT_EQ(asRecord.type(), typeAERecord);
    AEDescOwner failed;
    // A null container pointer is rejected with paramErr. This is unlike a null descriptor, which
    // is accepted above.
    EXPECT_EQ(CreateObjSpecifier(cFile, nullptr, formName, name.get(), false, failed.initializeInto()),
              paramErr);
}

} // namespace

// SamplePropertyLists.h - property lists and byte strings shared by the storage tests.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

namespace storagetest {

CFRetainPtr<CFStringRef> string(const char* utf8);
CFRetainPtr<CFNumberRef> number(SInt64 value);
CFRetainPtr<CFNumberRef> real(double value);

// A dictionary holding one value of every property-list type, nested containers included. The date
// has whole seconds, which is all the XML form keeps.
CFRetainPtr<CFDictionaryRef> makeEveryTypeDictionary();

// A binary property list of one dictionary entry whose key is the given encoded object (for example
// {0x10, 0x05}, the integer 5) and whose value is the string "a".
std::vector<UInt8> binaryDictionaryWithKeyObject(const std::vector<UInt8>& keyObject);

CFRetainPtr<CFDataRef> makeData(const std::string& bytes);
CFRetainPtr<CFDataRef> makeData(const std::vector<UInt8>& bytes);
std::string bytesOf(CFDataRef data);

} // namespace storagetest

// PlistNodeConversion.cpp - maps libplist nodes to Core Foundation objects and back.
#include "corefoundation/PlistNodeConversion.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cf::plistnode {
namespace {

// Owns a libplist tree until it is handed over.
struct NodeHolder {
    explicit NodeHolder(plist_t n) : node(n) {}
    ~NodeHolder() {
        if (node)
            plist_free(node);
    }
    NodeHolder(const NodeHolder&) = delete;
    NodeHolder& operator=(const NodeHolder&) = delete;
    plist_t release() { return std::exchange(node, nullptr); }
    plist_t node;
};

// libplist's iterators are plain heap blocks.
struct IteratorHolder {
    ~IteratorHolder() { std::free(iterator); }
    void* iterator = nullptr;
};

// libplist 2.2 keeps dates as 32-bit seconds around 2001 (about 1933 to 2069). Its lowest second
// doubles as its overflow value, so it is left out on both paths: what is read can be written back.
// A time in the second before 2001 comes back from the library without its sign (-0.5 as 0.5), so
// it is refused too rather than written as another time.
bool isRepresentableDate(double time) {
    return time >= std::numeric_limits<int32_t>::min() + 1.0 &&
           time < std::numeric_limits<int32_t>::max() - 1.0 && !(time > -1.0 && time < 0.0);
}

double timeOfDateNode(plist_t node) {
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // The library splits a negative time into a truncated second and a positive fraction, and
    // saturates a time it cannot hold to the lowest second.
    double fraction = std::fabs(static_cast<double>(microseconds)) / 1e6;
    return seconds < 0 ? seconds - fraction : seconds + fraction;
}

// libplist keeps a date as a double but truncates its fraction to whole microseconds when giving it
// back, so most times stored as (seconds, microseconds) would read back a microsecond early, and drift
// by one more on every save. Of the neighbouring microseconds, store the one that reads back nearest
// the time (the very time, for a time that was read).
plist_t createDateNode(double time) {
    double seconds = std::floor(time);
    auto microseconds = static_cast<int32_t>(std::lround((time - seconds) * 1e6));
    plist_t best = nullptr;
    double bestError = 0;
    for (int32_t candidate : {microseconds, microseconds + 1, microseconds - 1}) {
        int32_t wholeSeconds = static_cast<int32_t>(seconds);
        if (candidate >= 1000000) {
            wholeSeconds += 1;
            candidate -= 1000000;
        } else if (candidate < 0) {
            wholeSeconds -= 1;
            candidate += 1000000;
        }
        plist_t node = plist_new_date(wholeSeconds, candidate);
        double error = std::fabs(timeOfDateNode(node) - time);
        if (!best || error < bestError) {
            if (best)
                plist_free(best);
            best = node;
            bestError = error;
        } else {
            plist_free(node);
        }
        if (bestError == 0)
            break;
    }
    return best;
}

CFTypeRef createStringFromUTF8(const char* bytes, size_t length, CFOptionFlags mutability) {
    // A NUL could not be written back through libplist's C strings.
    if (length > static_cast<size_t>(std::numeric_limits<CFIndex>::max()) || std::memchr(bytes, 0, length))
        return nullptr;
    auto text = adoptCF(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes),
                                                static_cast<CFIndex>(length), kCFStringEncodingUTF8, false));
    if (!text || mutability != kCFPropertyListMutableContainersAndLeaves)
        return text.leakRef();
    return CFStringCreateMutableCopy(nullptr, 0, text.get());
}

CFTypeRef createFromNode(plist_t node, CFOptionFlags mutability, int depth);

CFTypeRef createArray(plist_t node, CFOptionFlags mutability, int depth) {
    std::vector<CFRetainPtr<CFTypeRef>> items;
    IteratorHolder iteration;
    plist_array_new_iter(node, reinterpret_cast<plist_array_iter*>(&iteration.iterator));
    if (!iteration.iterator)
        return nullptr;
    for (;;) {
        plist_t child = nullptr;
        plist_array_next_item(node, iteration.iterator, &child);
        if (!child)
            break;
        auto item = adoptCF(createFromNode(child, mutability, depth + 1));
        if (!item)
            return nullptr;
        items.push_back(std::move(item));
    }
    if (mutability == kCFPropertyListImmutable) {
        std::vector<const void*> values;
        values.reserve(items.size());
        for (auto& item : items)
            values.push_back(item.get());
        return CFArrayCreate(nullptr, values.data(), static_cast<CFIndex>(values.size()),
                             &kCFTypeArrayCallBacks);
    }
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (auto& item : items)
        CFArrayAppendValue(array, item.get());
    return array;
}

// A keyed archiver's object reference, as XML spells it. libplist 2.2 leaves it a dictionary.
bool isArchiverUID(plist_t node) {
    plist_t value = plist_dict_get_size(node) == 1 ? plist_dict_get_item(node, "CF$UID") : nullptr;
    return value && plist_get_node_type(value) == PLIST_UINT;
}

CFTypeRef createDictionary(plist_t node, CFOptionFlags mutability, int depth) {
    if (isArchiverUID(node))
        return nullptr;
    auto dictionary = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks));
    IteratorHolder iteration;
    plist_dict_new_iter(node, reinterpret_cast<plist_dict_iter*>(&iteration.iterator));
    if (!dictionary || !iteration.iterator)
        return nullptr;
    for (;;) {
        char* rawKey = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, iteration.iterator, &rawKey, &child);
        std::unique_ptr<char, decltype(&std::free)> keyText(rawKey, &std::free);
        if (!child)
            break;
        plist_t keyNode = plist_dict_item_get_key(child);
        if (!keyText || !keyNode || plist_get_node_type(keyNode) != PLIST_KEY)
            return nullptr;
        auto key = adoptCF(
            createStringFromUTF8(keyText.get(), std::strlen(keyText.get()), kCFPropertyListImmutable));
        auto value = adoptCF(createFromNode(child, mutability, depth + 1));
        if (!key || !value)
            return nullptr;
        CFDictionarySetValue(dictionary.get(), key.get(), value.get());
    }
    if (mutability != kCFPropertyListImmutable)
        return dictionary.leakRef();
    return CFDictionaryCreateCopy(nullptr, dictionary.get());
}

CFTypeRef createFromNode(plist_t node, CFOptionFlags mutability, int depth) {
    if (!node || depth > kMaxNestingDepth)
        return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return CFRetain(value ? kCFBooleanTrue : kCFBooleanFalse);
    }
    case PLIST_UINT: {
        // libplist keeps every integer in 64 unsigned bits; negative values are stored two's complement.
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        SInt64 value = static_cast<SInt64>(bits);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return CFNumberCreate(nullptr, kCFNumberDoubleType, &value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* bytes = plist_get_string_ptr(node, &length);
        return bytes ? createStringFromUTF8(bytes, length, mutability) : nullptr;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (length > static_cast<uint64_t>(std::numeric_limits<CFIndex>::max()) || (!bytes && length))
            return nullptr;
        auto data = reinterpret_cast<const UInt8*>(bytes);
        if (mutability == kCFPropertyListMutableContainersAndLeaves) {
            CFMutableDataRef copy = CFDataCreateMutable(nullptr, 0);
            CFDataAppendBytes(copy, data, static_cast<CFIndex>(length));
            return copy;
        }
        return CFDataCreate(nullptr, data, static_cast<CFIndex>(length));
    }
    case PLIST_DATE: {
        double time = timeOfDateNode(node);
        return isRepresentableDate(time) ? CFDateCreate(nullptr, time) : nullptr;
    }
    case PLIST_ARRAY:
        return createArray(node, mutability, depth);
    case PLIST_DICT:
        return createDictionary(node, mutability, depth);
    case PLIST_KEY:
    case PLIST_UID:
    case PLIST_NONE:
        break;
    }
    return nullptr;
}

// UTF-8 text of a string without NUL characters, which libplist's C strings cannot carry.
bool utf8Text(CFStringRef string, std::string& text) {
    CFIndex length = CFStringGetLength(string);
    CFIndex byteCount = 0;
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &byteCount);
    text.assign(static_cast<size_t>(byteCount), '\0');
    CFIndex converted = CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                                         reinterpret_cast<UInt8*>(text.data()), byteCount, &byteCount);
    if (converted != length)
        return false;
    text.resize(static_cast<size_t>(byteCount));
    return text.find('\0') == std::string::npos;
}

plist_t createNode(CFTypeRef object, int depth);

plist_t createArrayNode(CFArrayRef array, int depth) {
    NodeHolder node(plist_new_array());
    CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i) {
        plist_t child = createNode(CFArrayGetValueAtIndex(array, i), depth + 1);
        if (!child)
            return nullptr;
        plist_array_append_item(node.node, child);
    }
    return node.release();
}

plist_t createDictionaryNode(CFDictionaryRef dictionary, int depth) {
    CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    // Keys in byte order, so that the same dictionary always gives the same file.
    std::vector<std::pair<std::string, const void*>> entries;
    entries.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string key;
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID() || !utf8Text(static_cast<CFStringRef>(keys[i]), key))
            return nullptr;
        entries.emplace_back(std::move(key), values[i]);
    }
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
    NodeHolder node(plist_new_dict());
    for (auto& [key, value] : entries) {
        plist_t child = createNode(value, depth + 1);
        if (!child)
            return nullptr;
        plist_dict_set_item(node.node, key.c_str(), child);
    }
    return node.release();
}

plist_t createNode(CFTypeRef object, int depth) {
    if (!object || depth > kMaxNestingDepth)
        return nullptr;
    CFTypeID type = CFGetTypeID(object);
    if (type == CFStringGetTypeID()) {
        std::string text;
        return utf8Text(static_cast<CFStringRef>(object), text) ? plist_new_string(text.c_str()) : nullptr;
    }
    if (type == CFNumberGetTypeID()) {
        auto number = static_cast<CFNumberRef>(object);
        if (CFNumberIsFloatType(number)) {
            double value = 0;
            CFNumberGetValue(number, kCFNumberDoubleType, &value);
            return plist_new_real(value);
        }
        SInt64 value = 0;
        CFNumberGetValue(number, kCFNumberSInt64Type, &value);
        return plist_new_uint(static_cast<uint64_t>(value));
    }
    if (type == CFBooleanGetTypeID())
        return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(object)));
    if (type == CFDataGetTypeID()) {
        auto data = static_cast<CFDataRef>(object);
        return plist_new_data(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                              static_cast<uint64_t>(CFDataGetLength(data)));
    }
    if (type == CFDateGetTypeID()) {
        double time = CFDateGetAbsoluteTime(static_cast<CFDateRef>(object));
        return isRepresentableDate(time) ? createDateNode(time) : nullptr;
    }
    if (type == CFArrayGetTypeID())
        return createArrayNode(static_cast<CFArrayRef>(object), depth);
    if (type == CFDictionaryGetTypeID())
        return createDictionaryNode(static_cast<CFDictionaryRef>(object), depth);
    return nullptr;
}

} // namespace

CFPropertyListRef createFromNode(plist_t node, CFOptionFlags mutability) {
    return createFromNode(node, mutability, 0);
}

plist_t createNode(CFPropertyListRef object) {
    return createNode(object, 0);
}

} // namespace cf::plistnode

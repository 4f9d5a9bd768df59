// CFArray.cpp - ordered collections with retain/release/equal callbacks.
#include "corefoundation/CFInternal.h"
#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFArray.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Adapters that give CFRetain and CFRelease the callback signature; the allocator argument is
// ignored.
const void* retainType(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void releaseType(CFAllocatorRef, const void* value) {
    CFRelease(value);
}

} // namespace

// Version 0 callbacks that retain, release, describe and compare the values as CF objects.
extern "C" const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainType, releaseType, CFCopyDescription,
                                                           CFEqual};

struct __CFArray final : cf::Object {
    // A NULL callBacks pointer yields an all-null set, so values are stored raw, compared by
    // pointer and described by address.
    __CFArray(const CFArrayCallBacks* callBacks, bool isMutable)
        : callBacks(callBacks ? *callBacks : CFArrayCallBacks{}), isMutable(isMutable) {}
    // Each value still held gets the release callback once, which balances the retain taken when
    // it was added.
    ~__CFArray() override {
        for (const void* value : values)
            releaseValue(value);
    }

    CFTypeID typeID() const override { return cf::kArrayTypeID; }
    // Lengths must match first; then each pair of values is compared with this array's equal
    // callback.
    bool equals(const cf::Object& other) const override {
        const auto& that = static_cast<const __CFArray&>(other);
        if (values.size() != that.values.size())
            return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (!valuesEqual(values[i], that.values[i]))
                return false;
        return true;
    }
    // The count alone, which is enough to make equal arrays hash equal, since equal arrays always
    // have the same size.
    CFHashCode hash() const override { return values.size(); }
    std::string describe() const override {
        // Values "a" and "b" give four lines: "(", "    a,", "    b" and ")". An empty array gives
        // only "(" and ")".
        std::string text = "(\n";
        for (size_t i = 0; i < values.size(); ++i) {
            text += "    " + describeValue(values[i]);
            text += i + 1 < values.size() ? ",\n" : "\n";
        }
        return text + ")";
    }

    const void* retainValue(const void* value) const {
        return callBacks.retain ? callBacks.retain(kCFAllocatorDefault, value) : value;
    }
    void releaseValue(const void* value) const {
        if (callBacks.release)
            callBacks.release(kCFAllocatorDefault, value);
    }
    bool valuesEqual(const void* a, const void* b) const {
        // Identical pointers are equal even without a callback, and NULL is never passed to the
        // equal callback.
        return a == b || (callBacks.equal && a && b && callBacks.equal(a, b));
    }
    std::string describeValue(const void* value) const {
        // Without a copyDescription callback, or for a NULL value, the pointer is printed with %p
        // instead.
        if (callBacks.copyDescription && value) {
            CFStringRef description = callBacks.copyDescription(value);
            std::string text = cf::utf8(description);
            if (description)
                CFRelease(description);
            return text;
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", value);
        return buffer;
    }

    CFArrayCallBacks callBacks;
    std::vector<const void*> values;
    bool isMutable;
};

namespace {

// Wrong-typed arguments are reported on stderr and become NULL, so each public function falls back
// to a no-op or a neutral result.
const __CFArray* checkedArray(CFArrayRef array, const char* function) {
    if (cf::isType(array, cf::kArrayTypeID))
        return array;
    std::fprintf(stderr, "%s: argument is not an array\n", function);
    return nullptr;
}

// Immutable arrays are refused here, with a message. The const_cast only removes the const that
// checkedArray's return type adds.
__CFArray* checkedMutableArray(CFMutableArrayRef array, const char* function) {
    const __CFArray* checked = checkedArray(array, function);
    if (checked && !checked->isMutable) {
        std::fprintf(stderr, "%s: the array is immutable\n", function);
        return nullptr;
    }
    return const_cast<__CFArray*>(checked);
}

// limit is the count for reads and removals, and the count plus one where an index equal to the
// count is allowed, as for insert and set.
bool checkIndex(const __CFArray* array, CFIndex index, CFIndex limit, const char* function) {
    if (index >= 0 && index < limit)
        return true;
    std::fprintf(stderr, "%s: index %ld outside array of %zu values\n", function, index,
                 array->values.size());
    return false;
}

bool checkRange(const __CFArray* array, CFRange range, const char* function) {
    CFIndex count = CFIndex(array->values.size());
    // The test is written as length <= count - location, so location + length is never computed
    // and cannot overflow. With 5 values, {5, 0} passes and {3, 3} fails.
    if (range.location >= 0 && range.length >= 0 && range.location <= count &&
        range.length <= count - range.location)
        return true;
    std::fprintf(stderr, "%s: range {%ld, %ld} outside array of %ld values\n", function, range.location,
                 range.length, count);
    return false;
}

__CFArray* makeArray(const CFArrayCallBacks* callBacks, const void* const* values, CFIndex count,
                     bool isMutable) {
    auto* array = new __CFArray(callBacks, isMutable);
    array->values.reserve(size_t(count));
    // Each value goes through retainValue, so the new array holds its own references; copies reuse
    // the source's callbacks.
    for (CFIndex i = 0; i < count; ++i)
        array->values.push_back(array->retainValue(values[i]));
    return array;
}

} // namespace

extern "C" {

CFTypeID CFArrayGetTypeID(void) {
    return cf::kArrayTypeID;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
    // A negative count, or a positive count with no values pointer, gives NULL.
    if (numValues < 0 || (numValues > 0 && !values))
        return nullptr;
    return makeArray(callBacks, values, numValues, false);
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef theArray) {
    const __CFArray* source = checkedArray(theArray, "CFArrayCreateCopy");
    if (!source)
        return nullptr;
    return makeArray(&source->callBacks, source->values.data(), CFIndex(source->values.size()), false);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks) {
    // The capacity argument is ignored; the vector grows as needed.
    return new __CFArray(callBacks, true);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef theArray) {
    const __CFArray* source = checkedArray(theArray, "CFArrayCreateMutableCopy");
    if (!source)
        return nullptr;
    return makeArray(&source->callBacks, source->values.data(), CFIndex(source->values.size()), true);
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    const __CFArray* array = checkedArray(theArray, "CFArrayGetCount");
    // A non-array counts as empty.
    return array ? CFIndex(array->values.size()) : 0;
}

CFIndex CFArrayGetCountOfValue(CFArrayRef theArray, CFRange range, const void* value) {
    const __CFArray* array = checkedArray(theArray, "CFArrayGetCountOfValue");
    if (!array || !checkRange(array, range, "CFArrayGetCountOfValue"))
        return 0;
    CFIndex count = 0;
    // Each match adds 1, since the bool converts to 0 or 1.
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        count += array->valuesEqual(array->values[size_t(i)], value);
    return count;
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value) {
    const __CFArray* array = checkedArray(theArray, "CFArrayGetFirstIndexOfValue");
    if (!array || !checkRange(array, range, "CFArrayGetFirstIndexOfValue"))
        return kCFNotFound;
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        if (array->valuesEqual(array->values[size_t(i)], value))
            return i;
    return kCFNotFound;
}

CFIndex CFArrayGetLastIndexOfValue(CFArrayRef theArray, CFRange range, const void* value) {
    const __CFArray* array = checkedArray(theArray, "CFArrayGetLastIndexOfValue");
    if (!array || !checkRange(array, range, "CFArrayGetLastIndexOfValue"))
        return kCFNotFound;
    // Walks back from the last index of the range. An empty range starts below location, so the
    // loop never runs.
    for (CFIndex i = range.location + range.length - 1; i >= range.location; --i)
        if (array->valuesEqual(array->values[size_t(i)], value))
            return i;
    return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value) {
    return CFArrayGetFirstIndexOfValue(theArray, range, value) != kCFNotFound;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    const __CFArray* array = checkedArray(theArray, "CFArrayGetValueAtIndex");
    if (!array || !checkIndex(array, idx, CFIndex(array->values.size()), "CFArrayGetValueAtIndex"))
        return nullptr;
    // Returned without a retain; the value stays valid while the array holds it.
    return array->values[size_t(idx)];
}

void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values) {
    const __CFArray* array = checkedArray(theArray, "CFArrayGetValues");
    if (!array || !values || !checkRange(array, range, "CFArrayGetValues"))
        return;
    // Copies range.length pointers without retaining them.
    std::copy_n(array->values.begin() + range.location, range.length, values);
}

void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier, void* context) {
    const __CFArray* array = checkedArray(theArray, "CFArrayApplyFunction");
    if (!array || !applier || !checkRange(array, range, "CFArrayApplyFunction"))
        return;
    // A copy, so an applier that changes the array cannot invalidate the walk.
    std::vector<const void*> values(array->values.begin() + range.location,
                                    array->values.begin() + range.location + range.length);
    for (const void* value : values)
        applier(value, context);
}

CFIndex CFArrayBSearchValues(CFArrayRef theArray, CFRange range, const void* value,
                             CFComparatorFunction comparator, void* context) {
    const __CFArray* array = checkedArray(theArray, "CFArrayBSearchValues");
    if (!array || !comparator || !checkRange(array, range, "CFArrayBSearchValues"))
        return 0;
    // Returns the first index in the range whose value is not less than value, which is where it
    // would be inserted: for 1, 3, 5 and value 4, low and high narrow to index 2. The range must
    // already be sorted by comparator, and the failure checks return 0.
    CFIndex low = range.location, high = range.location + range.length;
    while (low < high) {
        CFIndex middle = low + (high - low) / 2;
        if (comparator(array->values[size_t(middle)], value, context) == kCFCompareLessThan)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value) {
    if (__CFArray* array = checkedMutableArray(theArray, "CFArrayAppendValue"))
        array->values.push_back(array->retainValue(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    __CFArray* array = checkedMutableArray(theArray, "CFArrayInsertValueAtIndex");
    if (!array || !checkIndex(array, idx, CFIndex(array->values.size()) + 1, "CFArrayInsertValueAtIndex"))
        return;
    // idx may equal the count, which appends.
    array->values.insert(array->values.begin() + idx, array->retainValue(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    __CFArray* array = checkedMutableArray(theArray, "CFArraySetValueAtIndex");
    // Setting at the count appends, as the platform allows.
    if (!array || !checkIndex(array, idx, CFIndex(array->values.size()) + 1, "CFArraySetValueAtIndex"))
        return;
    // The new value is retained before the old one is released, so setting a value over itself
    // never drops its last reference in between.
    const void* retained = array->retainValue(value);
    if (size_t(idx) == array->values.size()) {
        array->values.push_back(retained);
        return;
    }
    const void* old = array->values[size_t(idx)];
    array->values[size_t(idx)] = retained;
    array->releaseValue(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
    __CFArray* array = checkedMutableArray(theArray, "CFArrayRemoveValueAtIndex");
    if (!array || !checkIndex(array, idx, CFIndex(array->values.size()), "CFArrayRemoveValueAtIndex"))
        return;
    const void* old = array->values[size_t(idx)];
    // The slot is erased before the release callback runs, so the array is already in order if
    // that callback reaches back into it.
    array->values.erase(array->values.begin() + idx);
    array->releaseValue(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
    __CFArray* array = checkedMutableArray(theArray, "CFArrayRemoveAllValues");
    if (!array)
        return;
    std::vector<const void*> old;
    // Swapping first leaves the array empty before any release runs.
    old.swap(array->values);
    for (const void* value : old)
        array->releaseValue(value);
}

void CFArrayReplaceValues(CFMutableArrayRef theArray, CFRange range, const void** newValues,
                          CFIndex newCount) {
    __CFArray* array = checkedMutableArray(theArray, "CFArrayReplaceValues");
    if (!array || newCount < 0 || (newCount > 0 && !newValues) ||
        !checkRange(array, range, "CFArrayReplaceValues"))
        return;
    // New values are retained before old ones are released, so replacing values with themselves
    // keeps them alive. For [a, b, c], range {1, 1} and new values [x, y], the result is [a, x, y,
    // c].
    std::vector<const void*> added;
    for (CFIndex i = 0; i < newCount; ++i)
        added.push_back(array->retainValue(newValues[i]));
    std::vector<const void*> old(array->values.begin() + range.location,
                                 array->values.begin() + range.location + range.length);
    array->values.erase(array->values.begin() + range.location,
                        array->values.begin() + range.location + range.length);
    array->values.insert(array->values.begin() + range.location, added.begin(), added.end());
    for (const void* value : old)
        array->releaseValue(value);
}

void CFArrayExchangeValuesAtIndices(CFMutableArrayRef theArray, CFIndex idx1, CFIndex idx2) {
    __CFArray* array = checkedMutableArray(theArray, "CFArrayExchangeValuesAtIndices");
    CFIndex count = array ? CFIndex(array->values.size()) : 0;
    if (!array || !checkIndex(array, idx1, count, "CFArrayExchangeValuesAtIndices") ||
        !checkIndex(array, idx2, count, "CFArrayExchangeValuesAtIndices"))
        return;
    // A plain swap: both values stay in the array, so no retain or release is needed.
    std::swap(array->values[size_t(idx1)], array->values[size_t(idx2)]);
}

void CFArraySortValues(CFMutableArrayRef theArray, CFRange range, CFComparatorFunction comparator,
                       void* context) {
    __CFArray* array = checkedMutableArray(theArray, "CFArraySortValues");
    if (!array || !comparator || !checkRange(array, range, "CFArraySortValues"))
        return;
    // The sort is stable, so values the comparator does not order keep their order; only
    // kCFCompareLessThan counts as less.
    std::stable_sort(
        array->values.begin() + range.location, array->values.begin() + range.location + range.length,
        [&](const void* a, const void* b) { return comparator(a, b, context) == kCFCompareLessThan; });
}

void CFArrayAppendArray(CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange) {
    __CFArray* array = checkedMutableArray(theArray, "CFArrayAppendArray");
    const __CFArray* other = checkedArray(otherArray, "CFArrayAppendArray");
    if (!array || !other || !checkRange(other, otherRange, "CFArrayAppendArray"))
        return;
    // The range is copied first because otherArray may be this very array, and push_back could
    // reallocate the storage being read.
    std::vector<const void*> values(other->values.begin() + otherRange.location,
                                    other->values.begin() + otherRange.location + otherRange.length);
    for (const void* value : values)
        array->values.push_back(array->retainValue(value));
}

} // extern "C"

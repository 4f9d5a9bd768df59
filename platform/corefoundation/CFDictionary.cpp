// CFDictionary.cpp - hashed key-value collections that remember insertion order.
#include "corefoundation/CFInternal.h"
#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>

#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Retain and release adapters with the CFDictionary callback signatures; the allocator argument is
// ignored.
const void* retainType(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void releaseType(CFAllocatorRef, const void* value) {
    CFRelease(value);
}

// Keys of kCFCopyStringDictionaryKeyCallBacks: a string key is stored as an immutable copy.
const void* copyStringKey(CFAllocatorRef, const void* key) {
    // Copying a string key means later edits to a mutable string the caller passed in cannot
    // change the stored key or its hash; any other key is only retained.
    if (CFGetTypeID(key) == CFStringGetTypeID())
        return CFStringCreateCopy(kCFAllocatorDefault, static_cast<CFStringRef>(key));
    return CFRetain(key);
}

} // namespace

extern "C" {
// Fields are version, retain, release, copyDescription, equal and hash; these tables make keys CF
// objects compared with CFEqual and hashed with CFHash.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainType, releaseType, CFCopyDescription, CFEqual, CFHash};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, copyStringKey, releaseType, CFCopyDescription, CFEqual, CFHash};
// Value tables have no hash field, since values are only ever compared, never looked up.
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainType, releaseType,
                                                                    CFCopyDescription, CFEqual};
}

// Pairs live in a vector kept in insertion order, and index maps each key hash to a vector
// position, so lookups are hashed while iteration follows insertion order; removed pairs stay as
// dead holes until squeeze rebuilds both.
struct __CFDictionary final : cf::Object {
    // The hash is cached so remove and squeeze can rebuild index entries without calling the hash
    // callback again; live is false for a hole.
    struct Entry {
        const void* key;
        const void* value;
        CFHashCode hash;
        bool live;
    };

    // A NULL callback table becomes a value-initialized table with no callbacks, so keys and
    // values are stored as raw pointers, compared by identity and hashed by address.
    __CFDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                   const CFDictionaryValueCallBacks* valueCallBacks, bool isMutable)
        : keyCallBacks(keyCallBacks ? *keyCallBacks : CFDictionaryKeyCallBacks{}),
          valueCallBacks(valueCallBacks ? *valueCallBacks : CFDictionaryValueCallBacks{}),
          isMutable(isMutable) {}
    // Destruction releases every live key and value through the callbacks.
    ~__CFDictionary() override { clear(); }

    CFTypeID typeID() const override { return cf::kDictionaryTypeID; }
    // With equal counts and unique keys, finding each live key of this dictionary in the other
    // with an equal value proves both hold the same pairs; lookups use the other dictionary's key
    // callbacks.
    bool equals(const cf::Object& other) const override {
        const auto& that = static_cast<const __CFDictionary&>(other);
        if (count() != that.count())
            return false;
        for (const Entry& entry : entries) {
            if (!entry.live)
                continue;
            const Entry* match = that.find(entry.key);
            if (!match || !valuesEqual(entry.value, match->value))
                return false;
        }
        return true;
    }
    // The count is a weak hash but consistent with equals, since equal dictionaries always have
    // equal counts.
    CFHashCode hash() const override { return count(); }
    std::string describe() const override {
        std::string text = "{\n";
        // Pairs print in insertion order, one per line.
        for (const Entry& entry : liveEntries())
            text += "    " + describe(entry.key, keyCallBacks.copyDescription) + " = " +
                    describe(entry.value, valueCallBacks.copyDescription) + ";\n";
        return text + "}";
    }

    CFHashCode hashKey(const void* key) const {
        // Without a hash callback the key's address is its hash, so a NULL key hashes to 0.
        return keyCallBacks.hash ? keyCallBacks.hash(key) : CFHashCode(key);
    }
    bool keysEqual(const void* a, const void* b) const {
        // Identity is checked first, and the equal callback is never handed a NULL.
        return a == b || (keyCallBacks.equal && a && b && keyCallBacks.equal(a, b));
    }
    bool valuesEqual(const void* a, const void* b) const {
        return a == b || (valueCallBacks.equal && a && b && valueCallBacks.equal(a, b));
    }
    // CF-typed keys cannot be NULL; such a lookup simply finds nothing.
    bool acceptsKey(const void* key) const { return key || !keyCallBacks.hash; }

    // Only entries whose cached hash matches are compared; the returned pointer points into
    // entries and goes stale when entries grows or is squeezed.
    const Entry* find(const void* key) const {
        if (!acceptsKey(key))
            return nullptr;
        auto [first, last] = index.equal_range(hashKey(key));
        for (auto it = first; it != last; ++it)
            if (keysEqual(entries[it->second].key, key))
                return &entries[it->second];
        return nullptr;
    }
    // Reuses the const lookup; the const_cast is sound because this object itself is non-const.
    Entry* find(const void* key) { return const_cast<Entry*>(std::as_const(*this).find(key)); }

    // Appends without looking for an existing key, so every caller checks for one first; the hash
    // is taken from the stored key, which for kCFCopyStringDictionaryKeyCallBacks is the copy.
    void add(const void* key, const void* value) {
        const void* storedKey = keyCallBacks.retain ? keyCallBacks.retain(kCFAllocatorDefault, key) : key;
        const void* storedValue =
            valueCallBacks.retain ? valueCallBacks.retain(kCFAllocatorDefault, value) : value;
        CFHashCode hash = hashKey(storedKey);
        // The current size is the slot the following push_back fills.
        index.emplace(hash, entries.size());
        entries.push_back({storedKey, storedValue, hash, true});
    }
    void replaceValue(Entry& entry, const void* value) {
        const void* old = entry.value;
        // The new value is retained before the old one is released, so setting the value an entry
        // already holds cannot free it in between.
        entry.value = valueCallBacks.retain ? valueCallBacks.retain(kCFAllocatorDefault, value) : value;
        releaseValue(old);
    }
    // Removal leaves a hole in `entries` (keeping the order of the rest); holes are squeezed out once
    // they are the majority, so removing many keys stays linear overall.
    void remove(const Entry* entry) {
        // Recovers the slot from the pointer's offset, the number the index stores.
        size_t position = size_t(entry - entries.data());
        auto [first, last] = index.equal_range(entry->hash);
        // Several keys can share a hash, so the index entry is picked by its position.
        for (auto it = first; it != last; ++it) {
            if (it->second == position) {
                index.erase(it);
                break;
            }
        }
        // A copy is kept because squeeze replaces entries and leaves entry dangling; the key and
        // value are released only after the pair has left both structures.
        Entry removed = *entry;
        entries[position].live = false;
        ++holes;
        // Example: with 20 slots and 10 holes, one more removal gives 11 holes and 22 > 20, so the
        // vector is rebuilt with its 9 live pairs.
        if (holes > 8 && holes * 2 > entries.size())
            squeeze();
        releaseEntry(removed);
    }
    void clear() {
        // Live pairs are set aside and both structures emptied first, so release callbacks run
        // while the dictionary is already empty.
        std::vector<Entry> old = liveEntries();
        entries.clear();
        index.clear();
        holes = 0;
        for (const Entry& entry : old)
            releaseEntry(entry);
    }
    // Holes still occupy entries, so subtracting them leaves the live pairs.
    size_t count() const { return entries.size() - holes; }
    // Copies of the live entries in insertion order; the copies take no extra retains.
    std::vector<Entry> liveEntries() const {
        std::vector<Entry> live;
        live.reserve(count());
        for (const Entry& entry : entries)
            if (entry.live)
                live.push_back(entry);
        return live;
    }

    CFDictionaryKeyCallBacks keyCallBacks;
    CFDictionaryValueCallBacks valueCallBacks;
    std::vector<Entry> entries;                        // insertion order
    std::unordered_multimap<CFHashCode, size_t> index; // hash -> position in entries
    size_t holes = 0;                                  // removed entries still in `entries`
    // Fixed at creation; the public mutating functions refuse a dictionary created immutable.
    bool isMutable;

  private:
    void squeeze() {
        // Every position after a hole shifts down, so the index is rebuilt from scratch to match.
        entries = liveEntries();
        holes = 0;
        index.clear();
        for (size_t i = 0; i < entries.size(); ++i)
            index.emplace(entries[i].hash, i);
    }
    static std::string describe(const void* item, CFDictionaryCopyDescriptionCallBack copyDescription) {
        // A NULL item or a missing description callback prints the pointer value instead.
        if (copyDescription && item) {
            CFStringRef description = copyDescription(item);
            std::string text = cf::utf8(description);
            // The description comes back +1 and is released once converted to UTF-8.
            if (description)
                CFRelease(description);
            return text;
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", item);
        return buffer;
    }
    void releaseValue(const void* value) const {
        if (valueCallBacks.release)
            valueCallBacks.release(kCFAllocatorDefault, value);
    }
    // Keys and values release through their own tables; a table without release leaves the pointer
    // untouched.
    void releaseEntry(const Entry& entry) const {
        if (keyCallBacks.release)
            keyCallBacks.release(kCFAllocatorDefault, entry.key);
        releaseValue(entry.value);
    }
};

namespace {

// NULL or a non-dictionary is reported on stderr under the caller's name and yields NULL, which
// the public functions turn into a no-op or a zero result.
const __CFDictionary* checkedDictionary(CFDictionaryRef dictionary, const char* function) {
    if (cf::isType(dictionary, cf::kDictionaryTypeID))
        return dictionary;
    std::fprintf(stderr, "%s: argument is not a dictionary\n", function);
    return nullptr;
}

__CFDictionary* checkedMutableDictionary(CFMutableDictionaryRef dictionary, const char* function) {
    const __CFDictionary* checked = checkedDictionary(dictionary, function);
    // A dictionary created immutable is refused with a message instead of being changed.
    if (checked && !checked->isMutable) {
        std::fprintf(stderr, "%s: the dictionary is immutable\n", function);
        return nullptr;
    }
    return const_cast<__CFDictionary*>(checked);
}

__CFDictionary* checkedMutableDictionary(CFMutableDictionaryRef dictionary, const void* key,
                                         const char* function) {
    __CFDictionary* checked = checkedMutableDictionary(dictionary, function);
    // A NULL key is refused only when the key callbacks hash, as with CF-typed keys.
    if (checked && !checked->acceptsKey(key)) {
        std::fprintf(stderr, "%s: NULL key\n", function);
        return nullptr;
    }
    return checked;
}

__CFDictionary* copyOf(const __CFDictionary* source, bool isMutable) {
    // The copy shares the source's callback tables and retains or copies every key and value
    // again, so it owns them independently of the source.
    auto* copy = new __CFDictionary(&source->keyCallBacks, &source->valueCallBacks, isMutable);
    // Source keys are already unique, so the copy adds each pair without a duplicate check.
    copy->entries.reserve(source->count());
    for (const auto& entry : source->liveEntries())
        copy->add(entry.key, entry.value);
    return copy;
}

} // namespace

extern "C" {

CFTypeID CFDictionaryGetTypeID(void) {
    return cf::kDictionaryTypeID;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    // A negative count, or a positive count without both arrays, yields NULL.
    if (numValues < 0 || (numValues > 0 && (!keys || !values)))
        return nullptr;
    auto* dictionary = new __CFDictionary(keyCallBacks, valueCallBacks, false);
    for (CFIndex i = 0; i < numValues; ++i) {
        // Unacceptable keys are skipped silently; keys a, b, a with values 1, 2, 3 give a = 3 and
        // b = 2, in that order.
        if (!dictionary->acceptsKey(keys[i]))
            continue;
        if (__CFDictionary::Entry* existing = dictionary->find(keys[i]))
            dictionary->replaceValue(*existing, values[i]); // a repeated key keeps the last value
        else
            dictionary->add(keys[i], values[i]);
    }
    return dictionary;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict) {
    const __CFDictionary* source = checkedDictionary(theDict, "CFDictionaryCreateCopy");
    return source ? copyOf(source, false) : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    // The capacity hint is ignored; storage grows on demand.
    return new __CFDictionary(keyCallBacks, valueCallBacks, true);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef theDict) {
    const __CFDictionary* source = checkedDictionary(theDict, "CFDictionaryCreateMutableCopy");
    return source ? copyOf(source, true) : nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    const __CFDictionary* dictionary = checkedDictionary(theDict, "CFDictionaryGetCount");
    return dictionary ? CFIndex(dictionary->count()) : 0;
}

CFIndex CFDictionaryGetCountOfKey(CFDictionaryRef theDict, const void* key) {
    // Keys are unique, so the count is 0 or 1.
    return CFDictionaryContainsKey(theDict, key) ? 1 : 0;
}

CFIndex CFDictionaryGetCountOfValue(CFDictionaryRef theDict, const void* value) {
    const __CFDictionary* dictionary = checkedDictionary(theDict, "CFDictionaryGetCountOfValue");
    if (!dictionary)
        return 0;
    CFIndex count = 0;
    // Scans every slot, counting live pairs whose value matches by identity or the value equal
    // callback.
    for (const auto& entry : dictionary->entries)
        count += entry.live && dictionary->valuesEqual(entry.value, value);
    return count;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
    const __CFDictionary* dictionary = checkedDictionary(theDict, "CFDictionaryContainsKey");
    return dictionary && dictionary->find(key);
}

Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void* value) {
    return CFDictionaryGetCountOfValue(theDict, value) > 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
    const void* value = nullptr;
    // A missing key and a stored NULL value both give NULL; CFDictionaryGetValueIfPresent tells
    // them apart.
    CFDictionaryGetValueIfPresent(theDict, key, &value);
    return value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value) {
    // Messages carry the name CFDictionaryGetValue because that function also ends up here.
    const __CFDictionary* dictionary = checkedDictionary(theDict, "CFDictionaryGetValue");
    const __CFDictionary::Entry* entry = dictionary ? dictionary->find(key) : nullptr;
    if (!entry)
        return false;
    // value may be NULL when only presence matters.
    if (value)
        *value = entry->value;
    return true;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
    const __CFDictionary* dictionary = checkedDictionary(theDict, "CFDictionaryGetKeysAndValues");
    if (!dictionary)
        return;
    size_t i = 0;
    // Non-NULL keys and values arrays must each hold CFDictionaryGetCount elements; they fill in
    // insertion order with matching indices.
    for (const auto& entry : dictionary->entries) {
        if (!entry.live)
            continue;
        if (keys)
            keys[i] = entry.key;
        if (values)
            values[i] = entry.value;
        ++i;
    }
}

void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier, void* context) {
    const __CFDictionary* dictionary = checkedDictionary(theDict, "CFDictionaryApplyFunction");
    if (!dictionary || !applier)
        return;
    // A copy, so an applier that changes the dictionary cannot invalidate the walk.
    std::vector<__CFDictionary::Entry> entries = dictionary->liveEntries();
    for (const auto& entry : entries)
        applier(entry.key, entry.value, context);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    __CFDictionary* dictionary = checkedMutableDictionary(theDict, key, "CFDictionaryAddValue");
    // An existing key keeps its current value and the new one is ignored.
    if (dictionary && !dictionary->find(key))
        dictionary->add(key, value);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    __CFDictionary* dictionary = checkedMutableDictionary(theDict, key, "CFDictionarySetValue");
    if (!dictionary)
        return;
    // Replacing in place keeps the key at its original position in iteration order.
    if (__CFDictionary::Entry* entry = dictionary->find(key))
        dictionary->replaceValue(*entry, value);
    else
        dictionary->add(key, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    __CFDictionary* dictionary = checkedMutableDictionary(theDict, key, "CFDictionaryReplaceValue");
    if (!dictionary)
        return;
    // Absent keys stay absent.
    if (__CFDictionary::Entry* entry = dictionary->find(key))
        dictionary->replaceValue(*entry, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
    __CFDictionary* dictionary = checkedMutableDictionary(theDict, key, "CFDictionaryRemoveValue");
    if (!dictionary)
        return;
    // Removing a missing key does nothing.
    if (const __CFDictionary::Entry* entry = dictionary->find(key))
        dictionary->remove(entry);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
    __CFDictionary* dictionary = checkedMutableDictionary(theDict, "CFDictionaryRemoveAllValues");
    // Releases run after the dictionary has already been emptied.
    if (dictionary)
        dictionary->clear();
}

} // extern "C"

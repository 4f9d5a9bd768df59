// NSIndexSet.h - a sorted set of row indexes, as a value.
#pragma once

#include <AppKit/NSGeometry.h>

#include <initializer_list>
#include <set>
#include <vector>

// The unsigned maximum shifted right by one is the largest value a signed long holds, so
// NSNotFound also fits an NSInteger.
enum : NSUInteger { NSNotFound = static_cast<NSUInteger>(~0UL >> 1) };

class NSIndexSet {
  public:
    NSIndexSet() = default;
    // Duplicates collapse: {2, 2, 5} holds two indexes.
    NSIndexSet(std::initializer_list<NSUInteger> indexes) : m_indexes(indexes) {}
    static NSIndexSet indexSetWithIndex(NSUInteger index) { return NSIndexSet{index}; }
    // The indexes from location up to, not including, location + length.
    static NSIndexSet indexSetWithIndexesInRange(NSUInteger location, NSUInteger length) {
        // Location 3 and length 2 give {3, 4}; length 0 gives an empty set.
        NSIndexSet set;
        for (NSUInteger index = location; index < location + length; ++index)
            set.m_indexes.insert(index);
        return set;
    }

    NSUInteger count() const { return m_indexes.size(); }
    bool containsIndex(NSUInteger index) const { return m_indexes.count(index) != 0; }
    // NSNotFound when empty.
    NSUInteger firstIndex() const { return m_indexes.empty() ? NSNotFound : *m_indexes.begin(); }
    // The largest index, or NSNotFound when the set is empty.
    NSUInteger lastIndex() const { return m_indexes.empty() ? NSNotFound : *m_indexes.rbegin(); }
    void addIndex(NSUInteger index) { m_indexes.insert(index); }
    void removeIndex(NSUInteger index) { m_indexes.erase(index); }
    void removeAllIndexes() { m_indexes.clear(); }
    // Ascending.
    std::vector<NSUInteger> indexes() const { return {m_indexes.begin(), m_indexes.end()}; }
    // Const iterators over the std::set let a range-for walk the indexes in ascending order
    // without the copy indexes() makes.
    std::set<NSUInteger>::const_iterator begin() const { return m_indexes.begin(); }
    std::set<NSUInteger>::const_iterator end() const { return m_indexes.end(); }

    bool operator==(const NSIndexSet&) const = default;

  private:
    std::set<NSUInteger> m_indexes;
};

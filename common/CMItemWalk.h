// CMItemWalk.h - one level of a plug-in's command list, record by record, taken apart by ExtractCMItemData.
#pragma once

#include "CMItemData.h"

#include <AE/AEDescOwner.h>

// One command record of the list. Borrowed from the walk: valid until it moves on.
struct CMItem {
    CFStringRef title = nullptr; // null when the record has none
    UInt32 commandID = 0;
    UInt32 attributes = 0;
    UInt32 modifiers = 0;
    const AEDescList* submenu = nullptr; // null when the record has no submenu
};

// Walks the elements of one level in order, skipping those that are not records; a caller recurses into
// item().submenu itself. The list is borrowed and must outlive the walk.
//
//     CMItemWalk walk(list);
//     OSStatus status = walk.countStatus();
//     while (walk.next()) {
//         if (walk.stepStatus() != noErr) { status = walk.stepStatus(); continue; }
//         ... walk.item() ...
//     }
class CMItemWalk {
  public:
    explicit CMItemWalk(const AEDescList* list);
    ~CMItemWalk();
    CMItemWalk(const CMItemWalk&) = delete;
    CMItemWalk& operator=(const CMItemWalk&) = delete;

    // noErr, or the error of counting the list; a list that cannot be counted has no elements.
    OSStatus countStatus() const { return m_countStatus; }
    // Moves to the next element that could not be fetched or is a record, releasing the previous one;
    // false past the last.
    bool next();
    // noErr when the current element is a record that was read whole; otherwise the error of fetching
    // the element or of reading the record, and item() is empty.
    OSStatus stepStatus() const { return m_stepStatus; }
    const CMItem& item() const { return m_item; }

  private:
    void release();

    const AEDescList* m_list;
    long m_count = 0;
    long m_index = 0;
    OSStatus m_countStatus = noErr;
    OSStatus m_stepStatus = noErr;
    AEDescOwner m_record;
    AEDescOwner m_submenu;
    CMItem m_item;
};

// CMItemWalk.cpp - fetching, screening and taking apart the records of one level of a command list.
#include "CMItemWalk.h"

CMItemWalk::CMItemWalk(const AEDescList* list) : m_list(list) {
    // When counting fails, m_count is forced to 0, so the first next() returns false at once and
    // the error is only visible through countStatus().
    m_countStatus = AECountItems(list, &m_count);
    if (m_countStatus != noErr)
        m_count = 0;
}

CMItemWalk::~CMItemWalk() {
    release();
}

void CMItemWalk::release() {
    if (m_item.title)
        CFRelease(m_item.title);
    // The item is reset right after its title is released, so a later release(), such as the one
    // in the destructor, does not release the same title twice.
    m_item = CMItem();
    m_submenu.reset();
    m_record.reset();
}

bool CMItemWalk::next() {
    release();
    while (m_index < m_count) {
        // Indices are 1-based for AEGetNthDesc: the index is raised before the fetch, so the first
        // call fetches element 1 and the last fetches element m_count.
        ++m_index;
        AEKeyword keyword = 0;
        OSErr fetched = AEGetNthDesc(m_list, m_index, typeWildCard, &keyword, m_record.initializeInto());
        if (fetched != noErr) {
            m_stepStatus = fetched; // a failed fetch leaves the null descriptor
            return true;
        }
        if (!AECheckIsRecord(m_record.get())) {
            m_record.reset();
            continue;
        }
        Boolean hasSubmenu = false;
        CFStringRef title = nullptr;
        m_stepStatus = ExtractCMItemData(m_record.get(), &title, &m_item.commandID, &m_item.attributes,
                                         &m_item.modifiers, &hasSubmenu, m_submenu.initializeInto());
        m_item.title = title;
        if (m_stepStatus != noErr) {
            release();
            return true;
        }
        // The submenu pointer borrows m_submenu, so it stays valid only until the next call to
        // next() or the destructor releases that descriptor.
        m_item.submenu = hasSubmenu ? m_submenu.get() : nullptr;
        return true;
    }
    return false;
}

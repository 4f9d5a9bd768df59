// AnsweredSelection.cpp - Finder's query sent to the front application, bounded in time.
#include "AnsweredSelection.h"

#include "FinderQueries.h"

#include <AE/AEDescOwner.h>

bool CreateAnsweredSelectionContext(const ProcessSerialNumber* psn, AEDesc* context,
                                    std::chrono::milliseconds firstReply, std::chrono::milliseconds budget) {
    if (!psn || !context)
        return false;
    AEInitializeDesc(context);
    AEDescOwner answer;
    CreateFinderContext(psn, answer.initializeInto(), ReplyDeadline(firstReply, budget));
    long count = 0;
    // Unlike Finder's, an empty answer is no context: the press goes on to the other sources.
    if (answer.type() != typeAEList || AECountItems(answer.get(), &count) != noErr || count <= 0)
        return false;
    *context = answer.release();
    return true;
}

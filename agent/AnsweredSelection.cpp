// AnsweredSelection.cpp - Finder's query sent to the front application, bounded in time.
#include "AnsweredSelection.h"

#include "FinderQueries.h"

bool CreateAnsweredSelectionContext(const ProcessSerialNumber* psn, AEDesc* context,
                                    std::chrono::milliseconds firstReply, std::chrono::milliseconds budget) {
    if (!psn || !context)
        return false;
    AEInitializeDesc(context);
    CreateFinderContext(psn, context, ReplyDeadline(firstReply, budget));
    long count = 0;
    if (context->descriptorType == typeAEList && AECountItems(context, &count) == noErr && count > 0)
        return true;
    // Unlike Finder's, an empty answer is no context: the press goes on to the other sources.
    AEDisposeDesc(context);
    AEInitializeDesc(context);
    return false;
}

// AnsweredSelection.h - the selection of a front application other than Finder that answers Finder's
// selection query (a file manager carrying Keyvane's extension).
#pragma once

#include <AE/AE.h>
#include <Carbon/Processes.h>

#include <chrono>

// How long a press waits at most for a file manager that does not answer, and for all the replies of
// one that does (each item is one exchange; a busy machine slows them down).
inline constexpr std::chrono::milliseconds kAnsweredSelectionFirstReply{50};
inline constexpr std::chrono::milliseconds kAnsweredSelectionBudget{500};

// Asks the process for its selection (or the folder it shows) as Finder is asked, its first reply
// within `firstReply` and all of them within `budget`.
// True, with the list of aliases in *context, when it answered with at least one item; otherwise
// false with *context the null descriptor, and the caller looks for another kind of context. A
// process that serves no Apple-event port is refused at once, before anything is sent.
bool CreateAnsweredSelectionContext(const ProcessSerialNumber* psn, AEDesc* context,
                                    std::chrono::milliseconds firstReply = kAnsweredSelectionFirstReply,
                                    std::chrono::milliseconds budget = kAnsweredSelectionBudget);

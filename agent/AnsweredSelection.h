// AnsweredSelection.h - the selection of a front application other than Finder that answers Finder's
// selection query (a file manager carrying Keyvane's extension).
#pragma once

#include <AE/AE.h>
#include <Carbon/Processes.h>

#include <chrono>

// How long a press waits at most for a file manager's first reply, and for all of its replies (each
// item is one exchange). Only a process that installed the answer handler is asked, so the first bound
// matters only for a file manager that is slow or hung. A live one still loading a view, or on a busy
// machine, answers later than a few tens of milliseconds, and a press that gave up on it would run on
// no files at all: a press is better late than empty, and waits as long as it waits for the front
// application's selected text and for the helper (1 s).
inline constexpr std::chrono::milliseconds kAnsweredSelectionFirstReply{1000};
inline constexpr std::chrono::milliseconds kAnsweredSelectionBudget{1000};

// Asks the process for its selection (or the folder it shows) as Finder is asked, its first reply
// within `firstReply` and all of them within `budget`.
// True, with the list of aliases in *context, when it answered with at least one item; otherwise
// false with *context the null descriptor, and the caller looks for another kind of context. A
// process that serves no Apple-event port is refused at once, before anything is sent.
bool CreateAnsweredSelectionContext(const ProcessSerialNumber* psn, AEDesc* context,
                                    std::chrono::milliseconds firstReply = kAnsweredSelectionFirstReply,
                                    std::chrono::milliseconds budget = kAnsweredSelectionBudget);

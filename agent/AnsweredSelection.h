// AnsweredSelection.h - the selection of a front application other than Finder that answers Finder's
// selection query (a file manager carrying Keyvane's extension).
#pragma once

#include <AE/AE.h>
#include <Carbon/Processes.h>

#include <chrono>

// How long a press waits at most for a file manager that does not answer.
inline constexpr std::chrono::milliseconds kAnsweredSelectionBudget{50};

// Asks the process for its selection (or the folder it shows) as Finder is asked, within the budget.
// True, with the list of aliases in *context, when it answered with at least one item; otherwise
// false with *context the null descriptor, and the caller looks for another kind of context. A
// process that serves no Apple-event port is refused at once, before anything is sent.
bool CreateAnsweredSelectionContext(const ProcessSerialNumber* psn, AEDesc* context,
                                    std::chrono::milliseconds budget = kAnsweredSelectionBudget);

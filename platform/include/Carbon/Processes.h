/* Processes.h - the Process Manager: process serial numbers, the current and front process, names
 * and information of running processes, hiding the current process.
 *
 * Ownership: CopyProcessName returns a string with one reference that belongs to the caller, who
 * gives it back with CFRelease. Buffers passed in (the name of GetProcessInformation, the FSRef) are
 * the caller's.
 *
 * A process serial number of a running process is {highLongOfPSN = kProcessSerialNumberPIDTag,
 * lowLongOfPSN = its process ID}; {0, kNoProcess}, {0, kSystemProcess} and {0, kCurrentProcess} are
 * the special values and never name a process by its ID. Treat the halves as opaque: turn a serial
 * number into a process ID and back with GetProcessPID and GetProcessForPID. A serial number stays the
 * same for the life of its process (and both halves are equal in every process that asks).
 *
 * Processes are listed when they belong to the user running the caller and are not kernel threads or
 * zombies. A process's name follows one rule for everybody: when its executable lies in
 * Name.app/Contents/MacOS/, the application bundle's CFBundleName (or else "Name"); otherwise the
 * executable's file name; the kernel's short command name when the executable cannot be read. */
#ifndef MACPLATFORM_CARBON_PROCESSES_H
#define MACPLATFORM_CARBON_PROCESSES_H

#include <Carbon/Files.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>
#include <MacTypes.h>
#include <sys/types.h>

MP_EXTERN_C_BEGIN

typedef struct ProcessSerialNumber {
    UInt32 highLongOfPSN;
    UInt32 lowLongOfPSN;
} ProcessSerialNumber;
typedef ProcessSerialNumber* ProcessSerialNumberPtr;

enum { kNoProcess = 0, kSystemProcess = 1, kCurrentProcess = 2 };

/* The high half of every serial number that names a running process by its process ID. */
enum { kProcessSerialNumberPIDTag = 1 };

/* Information about a process (GetProcessInformation). Set processInfoLength to
 * sizeof(ProcessInfoRec); fields that do not lie wholly inside the first processInfoLength bytes are
 * left as they are, so a shorter length fills only the leading fields. */
typedef struct ProcessInfoRec {
    UInt32 processInfoLength;
    StringPtr processName; /* NULL, or a Str31 (Pascal string) buffer to fill */
    ProcessSerialNumber processNumber;
    UInt32 processType;      /* the bundle's CFBundlePackageType, else 'APPL' */
    OSType processSignature; /* the bundle's CFBundleSignature, else '????' */
    UInt32 processMode;
    Ptr processLocation;                 /* always NULL */
    UInt32 processSize;                  /* resident memory in bytes (capped) */
    UInt32 processFreeMem;               /* always 0 */
    ProcessSerialNumber processLauncher; /* the parent process, or kNoProcess */
    UInt32 processLaunchDate;            /* start time in ticks (1/60 s) since system start-up */
    UInt32 processActiveTime;            /* always 0 */
    FSRef* processAppRef;                /* NULL, or an FSRef to fill with the executable file */
} ProcessInfoRec;
typedef ProcessInfoRec* ProcessInfoRecPtr;

/* processMode bits. */
enum { modeOnlyBackground = 0x00000400 };

/* paramErr for a NULL out value. */
MP_EXPORT OSErr GetCurrentProcess(ProcessSerialNumber* PSN);
/* The process owning the active window of the desktop (the window manager's _NET_ACTIVE_WINDOW).
 * procNotFound when there is no display, no active window, or its owner cannot be told. */
MP_EXPORT OSErr GetFrontProcess(ProcessSerialNumber* PSN);
/* Makes the given process's most recently used top-level window the active one. procNotFound when
 * the process has no such window, unimpErr when no window manager runs. */
MP_EXPORT OSErr SetFrontProcess(const ProcessSerialNumber* PSN);
/* Walks the listed processes in rising process-ID order: start from {0, kNoProcess}; each call
 * replaces *PSN with the next; procNotFound (and *PSN set to {0, kNoProcess}) after the last.
 * paramErr for NULL or a value that is neither kNoProcess nor a process serial number. */
MP_EXPORT OSErr GetNextProcess(ProcessSerialNumber* PSN);
/* Whether the two name the same process (kCurrentProcess names the caller). paramErr for a NULL
 * argument or a special value other than kCurrentProcess. */
MP_EXPORT OSErr SameProcess(const ProcessSerialNumber* PSN1, const ProcessSerialNumber* PSN2,
                            Boolean* result);

/* procNotFound when no such process runs; paramErr for NULL arguments. */
MP_EXPORT OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid);
MP_EXPORT OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn);

/* The process's name by the rule above. procNotFound when it does not run; paramErr for NULL. */
MP_EXPORT OSStatus CopyProcessName(const ProcessSerialNumber* psn, CFStringRef* name);
/* procNotFound when it does not run; paramErr for NULL or a processInfoLength too short to hold
 * processSignature. */
MP_EXPORT OSErr GetProcessInformation(const ProcessSerialNumber* PSN, ProcessInfoRec* info);

/* Hides (visible false: iconifies, or unmaps without a window manager) or shows again the mapped
 * top-level windows of the current process. unimpErr for any other process; procNotFound when no
 * display can be reached. */
MP_EXPORT OSErr ShowHideProcess(const ProcessSerialNumber* psn, Boolean visible);

MP_EXTERN_C_END

#endif

/* MacMemory.h - relocatable blocks (handles), plain blocks (pointers) and block copies.
 *
 * Ownership: a handle or pointer made by a New... call belongs to the caller, who gives it back with
 * DisposeHandle or DisposePtr. MemError reports the status of the calling thread's last call here. */
#ifndef MACPLATFORM_CARBON_MACMEMORY_H
#define MACPLATFORM_CARBON_MACMEMORY_H

#include <MacTypes.h>

MP_EXTERN_C_BEGIN

enum { memLockedErr = -117, memWZErr = -111 };

/* A handle whose size is `byteCount`; its contents are undefined (NewHandleClear zeroes them).
 * NULL with MemError() == memFullErr when the memory is not there, or a negative size. */
MP_EXPORT Handle NewHandle(Size byteCount);
MP_EXPORT Handle NewHandleClear(Size byteCount);
/* Accepts NULL. */
MP_EXPORT void DisposeHandle(Handle h);
/* 0 for NULL (MemError() == nilHandleErr). */
MP_EXPORT Size GetHandleSize(Handle h);
/* Grows or shrinks the block; new bytes are undefined. A locked handle keeps its address, so growing
 * it beyond what was allocated fails with memFullErr instead of moving it. */
MP_EXPORT void SetHandleSize(Handle h, Size newSize);
MP_EXPORT void HLock(Handle h);
MP_EXPORT void HUnlock(Handle h);
/* A new handle holding a copy of `byteCount` bytes at `srcPtr`, stored into *dstHndl. */
MP_EXPORT OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long byteCount);
/* Replaces *theHndl (a handle) with a new handle holding a copy of it. */
MP_EXPORT OSErr HandToHand(Handle* theHndl);

MP_EXPORT Ptr NewPtr(Size byteCount);
MP_EXPORT Ptr NewPtrClear(Size byteCount);
/* Accepts NULL. */
MP_EXPORT void DisposePtr(Ptr p);
MP_EXPORT Size GetPtrSize(Ptr p);

/* noErr, memFullErr, nilHandleErr, memLockedErr or paramErr for the calling thread's last call. */
MP_EXPORT OSErr MemError(void);

/* Copies bytes; the ranges may overlap. */
MP_EXPORT void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount);
MP_EXPORT void BlockMove(const void* srcPtr, void* destPtr, Size byteCount);

MP_EXTERN_C_END

#endif

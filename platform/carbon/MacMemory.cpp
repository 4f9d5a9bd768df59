// MacMemory.cpp - handles and pointers on the C heap, with the calling thread's last status for MemError.
#include <Carbon/MacMemory.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Every exported function below stores its outcome here before returning. MemError therefore
// reports the status of the calling thread's most recent memory call, and calls on other threads
// never change it.
thread_local OSErr tLastMemError = noErr;

// blockOf and headerOf accept a handle or pointer only when its block carries the matching magic.
// Disposal sets the magic to zero before freeing.
constexpr UInt32 kHandleMagic = 0x48616e64; // "Hand"
constexpr UInt64 kPtrMagic = 0x4d61635074724f6bULL;

// A handle points at `data`, the block's first member, so the block is found from the handle.
struct HandleBlock {
    Ptr data;
    Size size;
    // Bytes really allocated for data, never below 1. After SetHandleSize shrinks a handle, size
    // is smaller than this, so growing back up to capacity needs no realloc.
    Size capacity;
    UInt32 magic;
    // Set by HLock. While it is set, SetHandleSize will not grow past capacity, because realloc
    // could move data and so change what *h yields.
    bool locked;
};

// Sits right before a pointer's bytes so GetPtrSize works; 16 bytes keep the bytes aligned.
struct alignas(16) PtrHeader {
    Size size;
    UInt64 magic;
};

// Returns its argument, so callers can write `return setError(...)`.
OSErr setError(OSErr status) {
    tLastMemError = status;
    return status;
}

HandleBlock* blockOf(Handle h) {
    auto* block = reinterpret_cast<HandleBlock*>(h);
    return block && block->magic == kHandleMagic ? block : nullptr;
}

// A negative count fails with memFullErr. A zero count allocates one byte: NewHandle(0) gives size
// 0 and capacity 1. On any failure both allocations are freed, and free ignores the one that is
// null.
Handle makeHandle(Size byteCount, bool clear) {
    if (byteCount < 0) {
        setError(memFullErr);
        return nullptr;
    }
    auto* block = static_cast<HandleBlock*>(std::malloc(sizeof(HandleBlock)));
    // Zero-sized handles still get a block so that *h is never NULL for a live handle.
    Ptr data = static_cast<Ptr>(clear ? std::calloc(1, byteCount ? byteCount : 1)
                                      : std::malloc(byteCount ? byteCount : 1));
    if (!block || !data) {
        std::free(block);
        std::free(data);
        setError(memFullErr);
        return nullptr;
    }
    *block = HandleBlock{data, byteCount, byteCount ? byteCount : 1, kHandleMagic, false};
    setError(noErr);
    // The handle is the address of the data member, so *h is the data and blockOf casts the handle
    // straight back to its block.
    return &block->data;
}

PtrHeader* headerOf(Ptr p) {
    // The header sits one PtrHeader (16 bytes) before the caller's pointer, where makePtr put it.
    auto* header = reinterpret_cast<PtrHeader*>(p) - 1;
    return header->magic == kPtrMagic ? header : nullptr;
}

Ptr makePtr(Size byteCount, bool clear) {
    if (byteCount < 0) {
        setError(memFullErr);
        return nullptr;
    }
    // The header and the bytes come from one allocation: NewPtr(10) allocates 26 bytes and returns
    // the address 16 bytes in.
    size_t total = sizeof(PtrHeader) + static_cast<size_t>(byteCount);
    void* raw = clear ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        setError(memFullErr);
        return nullptr;
    }
    auto* header = static_cast<PtrHeader*>(raw);
    header->size = byteCount;
    header->magic = kPtrMagic;
    setError(noErr);
    return reinterpret_cast<Ptr>(header + 1);
}

} // namespace

extern "C" {

Handle NewHandle(Size byteCount) {
    return makeHandle(byteCount, false);
}
Handle NewHandleClear(Size byteCount) {
    return makeHandle(byteCount, true);
}

// A null handle gives nilHandleErr and a handle without the magic gives paramErr. DisposePtr, by
// contrast, treats null as success.
void DisposeHandle(Handle h) {
    if (!h) {
        setError(nilHandleErr);
        return;
    }
    HandleBlock* block = blockOf(h);
    if (!block) {
        setError(paramErr);
        return;
    }
    block->magic = 0;
    std::free(block->data);
    std::free(block);
    setError(noErr);
}

Size GetHandleSize(Handle h) {
    HandleBlock* block = blockOf(h);
    if (!block) {
        setError(nilHandleErr);
        return 0;
    }
    setError(noErr);
    return block->size;
}

// Shrinking only lowers size and never returns memory. Growing within capacity needs no realloc,
// and growing past it reallocates exactly newSize. Example: 100 bytes shrunk to 10 and grown to 80
// stay in place; growing to 200 reallocates, which a locked handle refuses.
void SetHandleSize(Handle h, Size newSize) {
    HandleBlock* block = blockOf(h);
    if (!block) {
        setError(nilHandleErr);
        return;
    }
    if (newSize < 0) {
        setError(memFullErr);
        return;
    }
    if (newSize <= block->capacity) {
        block->size = newSize;
        setError(noErr);
        return;
    }
    if (block->locked) {
        setError(memFullErr);
        return;
    }
    Ptr grown = static_cast<Ptr>(std::realloc(block->data, newSize));
    if (!grown) {
        setError(memFullErr);
        return;
    }
    block->data = grown;
    block->size = newSize;
    block->capacity = newSize;
    setError(noErr);
}

void HLock(Handle h) {
    HandleBlock* block = blockOf(h);
    if (!block) {
        setError(nilHandleErr);
        return;
    }
    block->locked = true;
    setError(noErr);
}

void HUnlock(Handle h) {
    HandleBlock* block = blockOf(h);
    if (!block) {
        setError(nilHandleErr);
        return;
    }
    block->locked = false;
    setError(noErr);
}

// A null source is allowed only for zero bytes. makeHandle has already recorded memFullErr, so
// that failure returns without calling setError again. *dstHndl is written only on success.
OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long byteCount) {
    if (!dstHndl || byteCount < 0 || (!srcPtr && byteCount > 0))
        return setError(paramErr);
    Handle h = makeHandle(byteCount, false);
    if (!h)
        return memFullErr;
    if (byteCount > 0)
        std::memcpy(*h, srcPtr, static_cast<size_t>(byteCount));
    *dstHndl = h;
    return setError(noErr);
}

// Copies the handle's bytes into a new handle and stores it in *theHndl, replacing the caller's
// reference. The original handle is not disposed.
OSErr HandToHand(Handle* theHndl) {
    if (!theHndl || !blockOf(*theHndl))
        return setError(nilHandleErr);
    Handle original = *theHndl;
    return PtrToHand(*original, theHndl, blockOf(original)->size);
}

Ptr NewPtr(Size byteCount) {
    return makePtr(byteCount, false);
}
Ptr NewPtrClear(Size byteCount) {
    return makePtr(byteCount, true);
}

// A null pointer counts as success (noErr). A pointer without the header magic gives paramErr and
// is not freed.
void DisposePtr(Ptr p) {
    if (!p) {
        setError(noErr);
        return;
    }
    PtrHeader* header = headerOf(p);
    if (!header) {
        setError(paramErr);
        return;
    }
    header->magic = 0;
    std::free(header);
    setError(noErr);
}

Size GetPtrSize(Ptr p) {
    PtrHeader* header = p ? headerOf(p) : nullptr;
    if (!header) {
        setError(paramErr);
        return 0;
    }
    setError(noErr);
    return header->size;
}

OSErr MemError(void) {
    return tLastMemError;
}

// memmove handles overlapping source and destination. A null pointer or a count of zero or less
// does nothing, and no status is recorded for MemError.
void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount) {
    if (srcPtr && destPtr && byteCount > 0)
        std::memmove(destPtr, srcPtr, static_cast<size_t>(byteCount));
}

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount) {
    BlockMoveData(srcPtr, destPtr, byteCount);
}

} // extern "C"

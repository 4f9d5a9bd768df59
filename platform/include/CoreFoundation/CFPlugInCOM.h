/* CFPlugInCOM.h - the COM-style calling convention of plug-in instances: HRESULT, IUnknown, interface IDs.
 *
 * Ownership: an interface pointer handed out by QueryInterface carries a reference that the caller
 * gives back with Release. */
#ifndef MACPLATFORM_CFPLUGINCOM_H
#define MACPLATFORM_CFPLUGINCOM_H

#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFUUID.h>

MP_EXTERN_C_BEGIN

typedef SInt32 HRESULT;
/* REFIID is the CFUUIDBytes type itself, so QueryInterface receives the interface ID by value
   rather than through a pointer. */
typedef UInt32 ULONG;
typedef void* LPVOID;
typedef CFUUIDBytes REFIID;

/* Only the sign bit decides: S_FALSE (1) counts as success, while E_FAIL (0x80000008) is negative
   as an SInt32 and counts as failure. */
#define SUCCEEDED(Status) ((HRESULT)(Status) >= 0)
#define FAILED(Status) ((HRESULT)(Status) < 0)
#define IS_ERROR(Status) ((unsigned long)(Status) >> 31 == SEVERITY_ERROR)
/* For E_NOINTERFACE (0x80000004): HRESULT_CODE gives 4, HRESULT_FACILITY gives 0, HRESULT_SEVERITY
   gives 1. */
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define HRESULT_SEVERITY(hr) (((hr) >> 31) & 0x1)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
/* MAKE_HRESULT(SEVERITY_ERROR, 0, 4) gives 0x80000000 | 4, which equals E_NOINTERFACE. */
#define MAKE_HRESULT(sev, fac, code)                                                                         \
    ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))

/* S_OK and S_FALSE both pass SUCCEEDED, so a caller that must tell them apart compares with S_OK. */
#define S_OK ((HRESULT)0x00000000L)
#define S_FALSE ((HRESULT)0x00000001L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_NOTIMPL ((HRESULT)0x80000001L)
#define E_OUTOFMEMORY ((HRESULT)0x80000002L)
#define E_INVALIDARG ((HRESULT)0x80000003L)
#define E_NOINTERFACE ((HRESULT)0x80000004L)
#define E_POINTER ((HRESULT)0x80000005L)
#define E_HANDLE ((HRESULT)0x80000006L)
#define E_ABORT ((HRESULT)0x80000007L)
#define E_FAIL ((HRESULT)0x80000008L)
#define E_ACCESSDENIED ((HRESULT)0x80000009L)

#define STDMETHODCALLTYPE

/* The first members of every interface's function table. */
#define IUNKNOWN_C_GUTS                                                                                      \
    void* _reserved;                                                                                         \
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv);                  \
    ULONG(STDMETHODCALLTYPE* AddRef)(void* thisPointer);                                                     \
    ULONG(STDMETHODCALLTYPE* Release)(void* thisPointer)

/* Every interface table starts with IUNKNOWN_C_GUTS, so any interface's table can be read through
   IUnknownVTbl to reach QueryInterface, AddRef and Release. */
typedef struct IUnknownVTbl {
    IUNKNOWN_C_GUTS;
} IUnknownVTbl;

/* 00000000-0000-0000-C000-000000000046 */
#define kIUnknownUUID                                                                                        \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorSystemDefault, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,      \
                                   0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
#define IUnknownUUID kIUnknownUUID

MP_EXTERN_C_END

#endif

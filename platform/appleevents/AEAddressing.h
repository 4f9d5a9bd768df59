// AEAddressing.h - turning an Apple event's target address into the process that receives it (internal).
#pragma once

#include <AE/AEDataModel.h>
#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>

namespace ae::ipc {

struct Receiver {
    bool isSelf = false;                // the sending process: dispatch without the transport
    CFRetainPtr<CFMessagePortRef> port; // otherwise the receiver's Apple-event port
};

// Finds the receiver of the event's keyAddressAttr (see AESend for the address types and results). The
// port is the one kept by keepForNextSend when it is the same receiver's.
OSErr findReceiver(const AppleEvent* event, Receiver& receiver);

// Keeps the receiver's port, and with it its connection, for the next send to the same process; the port
// kept before, if any, is let go. An invalid port, or none, is not kept.
void keepForNextSend(Receiver&& receiver);

} // namespace ae::ipc

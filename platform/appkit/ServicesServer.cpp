// ServicesServer.cpp - serving Services requests on message ports and handing them to the provider.
#include <AppKit/NSLog.h>
#include <AppKit/NSServices.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRunLoop.h>

#include "appkit/ServicesRegistry.h"
#include "appkit/ServicesServer.h"

#include "appkit/ServicesWire.h"
#include "carbon/ServicesRegistryFolder.h"

#include <map>
#include <string>

namespace {

// One entry per served port name. The port and its run-loop source are kept alive here until the
// name is unregistered.
struct ServedPort {
    CFRetainPtr<CFMessagePortRef> port;
    CFRetainPtr<CFRunLoopSourceRef> source;
    NSServicesProvider* provider = nullptr; // null: the shared application's provider of the moment
};

std::map<std::string, ServedPort>& servedPorts() {
    // Allocated once and never freed, so the map is never destroyed at exit.
    static auto* ports = new std::map<std::string, ServedPort>; // lives as long as the process
    return *ports;
}

// A provider registered for this port wins. Otherwise the application's current provider is used,
// so a later change of NSApp's provider applies to ports served at launch.
NSServicesProvider* providerForPort(CFMessagePortRef local) {
    auto found = servedPorts().find(appkit::utf8String(CFMessagePortGetName(local)));
    if (found == servedPorts().end())
        return nullptr;
    if (found->second.provider)
        return found->second.provider;
    return NSApp ? NSApp->servicesProvider() : nullptr;
}

// Runs on the run loop as the port's callout. Returning null sends no reply data, and the
// requester's parseReplyData then fails.
CFDataRef serveRequest(CFMessagePortRef local, SInt32 messageID, CFDataRef data, void*) {
    if (messageID != appkit::kServicesRequestMessage) {
        NSLog(CFSTR("Services: dropped a message with ID %d on port %@"), int(messageID),
              CFMessagePortGetName(local));
        return nullptr;
    }
    appkit::ServicesRequest request;
    std::string problem;
    if (!appkit::parseRequestData(data, request, problem)) {
        NSLog(CFSTR("Services: dropped a malformed request on port %@: %s"), CFMessagePortGetName(local),
              problem.c_str());
        return nullptr;
    }

    NSServicesProvider* provider = providerForPort(local);
    bool performed = false;
    CFStringRef error = nullptr;
    if (!provider) {
        error = CFSTR("the application has no services provider");
        // Retained so that the single adoptCF below releases either this constant or a created
        // string the same way.
        CFRetain(error);
    } else {
        // Nothing thrown may leave the run loop's callout.
        try {
            performed = provider->performServiceMessage(request.message.get(), request.pasteboard.get(),
                                                        request.userData.get(), &error);
        } catch (...) {
            NSLog(CFSTR("Services: the provider of %@ failed with an exception"), request.message.get());
            performed = false;
        }
        // A false result without an error string gets a generic error that names the message.
        if (!performed && !error)
            error = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("the provider has no message \"%@\""),
                                             request.message.get());
    }
    CFRetainPtr<CFStringRef> errorHolder = adoptCF(error);
    // leakRef hands the reference to the message port, which releases the reply once it has been
    // sent.
    return appkit::createReplyData(performed, errorHolder.get()).leakRef();
}

bool servePort(NSServicesProvider* provider, CFStringRef portName) {
    std::string name = appkit::utf8String(portName);
    // Refuses empty names and names this process already serves, so one port name is never created
    // twice here.
    if (name.empty() || servedPorts().count(name))
        return false;
    // The context carries no info and no callbacks. serveRequest finds its provider by the port's
    // name instead.
    CFMessagePortContext context = {0, nullptr, nullptr, nullptr, nullptr};
    CFRetainPtr<CFMessagePortRef> port =
        adoptCF(CFMessagePortCreateLocal(nullptr, portName, serveRequest, &context, nullptr));
    // Null when the local port cannot be created, for example when another process already holds
    // the name.
    if (!port)
        return false;
    CFRetainPtr<CFRunLoopSourceRef> source =
        adoptCF(CFMessagePortCreateRunLoopSource(nullptr, port.get(), 0));
    if (!source) {
        // The unused port is invalidated so its name is not left registered.
        CFMessagePortInvalidate(port.get());
        return false;
    }
    // Default mode only: a request waits while a menu tracks.
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source.get(), kCFRunLoopDefaultMode);
    servedPorts()[name] = ServedPort{std::move(port), std::move(source), provider};
    return true;
}

} // namespace

// A null provider is rejected, so only serveMainBundleServices serves ports that defer to NSApp's
// provider.
bool NSRegisterServicesProvider(NSServicesProvider* provider, CFStringRef portName) {
    return provider && servePort(provider, portName);
}

void NSUnregisterServicesProvider(CFStringRef portName) {
    auto found = servedPorts().find(appkit::utf8String(portName));
    if (found == servedPorts().end())
        return;
    // Invalidates the source and the port before dropping them, after which the name can be served
    // again.
    CFRunLoopSourceInvalidate(found->second.source.get());
    CFMessagePortInvalidate(found->second.port.get());
    servedPorts().erase(found);
}

void NSUpdateDynamicServices(void) {
    if (CFBundleRef bundle = CFBundleGetMainBundle()) {
        // Rewrites this application's registry record; a write failure is only logged.
        if (!appkit::recordBundleServices(bundle))
            NSLog(CFSTR("Services: could not record this application's services in %s"),
                  carbon::servicesRegistryFolder().c_str());
    }
}

namespace appkit {

void serveMainBundleServices() {
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return;
    CFTypeRef services = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("NSServices"));
    if (!services || CFGetTypeID(services) != CFArrayGetTypeID())
        return;
    // The record is written before the ports are served. A requester that reads it early polls for
    // the port in waitForPort.
    NSUpdateDynamicServices();
    auto list = static_cast<CFArrayRef>(services);
    for (CFIndex index = 0; index < CFArrayGetCount(list); ++index) {
        CFTypeRef entry = CFArrayGetValueAtIndex(list, index);
        if (!entry || CFGetTypeID(entry) != CFDictionaryGetTypeID())
            continue;
        CFTypeRef portName = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), CFSTR("NSPortName"));
        if (!portName || CFGetTypeID(portName) != CFStringGetTypeID())
            continue;
        std::string name = utf8String(static_cast<CFStringRef>(portName));
        // Several entries can name the same port, and it is served only once.
        if (servedPorts().count(name))
            continue;
        // A null provider defers each request to NSApp's provider at the time the request arrives.
        if (!servePort(nullptr, static_cast<CFStringRef>(portName)))
            NSLog(CFSTR("Services: could not serve port %@ (another process holds it?)"), portName);
    }
}

} // namespace appkit

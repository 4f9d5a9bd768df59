// GatedSource.cpp - the GLib source that carries one run-loop item and holds it back outside its modes.
#include "runloop/GatedSource.h"

#include "runloop/RunLoopObject.h"

#include <glib.h>

#include <climits>
#include <map>

namespace runloop {
namespace {

struct WatchedFd {
    gpointer tag;
    unsigned short events;
};

struct GatedSource {
    GSource base;
    __CFRunLoop* loop;
    Schedulable* item;
    bool open;           // the item may run in the current mode
    bool firing;         // the item runs now; a loop run inside it must not run it again
    bool fdsSynced;      // the polled descriptors match the item's list
    unsigned generation; // the item's descriptor generation last synced
    std::map<int, WatchedFd>* fds;
};

GatedSource* gated(GSource* source) {
    return reinterpret_cast<GatedSource*>(source);
}

// Polls exactly the item's descriptors while the source is open and none while it is closed:
// a hung-up descriptor would otherwise wake the loop on every pass.
void syncDescriptors(GatedSource* self) {
    GSource* source = &self->base;
    if (!self->open) {
        for (auto& [fd, watched] : *self->fds)
            g_source_remove_unix_fd(source, watched.tag);
        self->fds->clear();
        self->fdsSynced = false;
        return;
    }
    unsigned generation = self->item->descriptorGeneration();
    if (self->fdsSynced && generation == self->generation)
        return;
    std::map<int, unsigned short> wanted;
    for (const PollRequest& request : self->item->descriptors()) {
        if (request.fd >= 0 && request.events)
            wanted[request.fd] |= request.events;
    }
    for (auto it = self->fds->begin(); it != self->fds->end();) {
        auto found = wanted.find(it->first);
        if (found == wanted.end()) {
            g_source_remove_unix_fd(source, it->second.tag);
            it = self->fds->erase(it);
            continue;
        }
        if (found->second != it->second.events) {
            g_source_modify_unix_fd(source, it->second.tag, GIOCondition(found->second));
            it->second.events = found->second;
        }
        ++it;
    }
    for (auto [fd, events] : wanted) {
        if (!self->fds->count(fd))
            (*self->fds)[fd] = {g_source_add_unix_fd(source, fd, GIOCondition(events)), events};
    }
    self->generation = generation;
    self->fdsSynced = true;
}

gint timeoutUntil(gint64 readyTime, gint64 now) {
    gint64 milliseconds = (readyTime - now + 999) / 1000; // round up: never wake before the time
    return milliseconds > INT_MAX ? INT_MAX : gint(milliseconds);
}

gboolean prepare(GSource* source, gint* timeout) {
    GatedSource* self = gated(source);
    *timeout = -1;
    // Inside its own run the item is closed, and its descriptors polled no more, only when a loop
    // is run there; see createGatedSource.
    self->open = !self->firing && self->loop->isActiveNow(self->item);
    syncDescriptors(self);
    if (!self->open)
        return FALSE;
    if (self->item->pending())
        return TRUE;
    gint64 readyTime = self->item->readyTime();
    if (readyTime < 0)
        return FALSE;
    gint64 now = g_source_get_time(source);
    if (readyTime <= now)
        return TRUE;
    *timeout = timeoutUntil(readyTime, now);
    return FALSE;
}

gboolean check(GSource* source) {
    GatedSource* self = gated(source);
    if (!self->open)
        return FALSE;
    if (self->item->pending())
        return TRUE;
    gint64 readyTime = self->item->readyTime();
    if (readyTime >= 0 && readyTime <= g_source_get_time(source))
        return TRUE;
    for (auto& [fd, watched] : *self->fds) {
        if (g_source_query_unix_fd(source, watched.tag))
            return TRUE;
    }
    return FALSE;
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    GatedSource* self = gated(source);
    std::vector<PollResult> ready;
    for (auto& [fd, watched] : *self->fds) {
        if (GIOCondition revents = g_source_query_unix_fd(source, watched.tag))
            ready.push_back({fd, static_cast<unsigned short>(revents)});
    }
    self->firing = true;
    struct Done {
        GatedSource* self;
        ~Done() { self->firing = false; }
    } done{self};
    self->loop->fire(self->item, ready);
    return G_SOURCE_CONTINUE;
}

void finalize(GSource* source) {
    delete gated(source)->fds;
}

GSourceFuncs gatedSourceFuncs = {prepare, check, dispatch, finalize, nullptr, nullptr};

} // namespace

GSource* createGatedSource(__CFRunLoop* loop, Schedulable* item) {
    GSource* source = g_source_new(&gatedSourceFuncs, sizeof(GatedSource));
    GatedSource* self = gated(source);
    self->loop = loop;
    self->item = item;
    self->open = false;
    self->firing = false;
    self->fdsSynced = false;
    self->generation = 0;
    self->fds = new std::map<int, WatchedFd>;
    g_source_set_name(source, "CFRunLoop item");
    // GLib would block the source around each dispatch by taking its descriptors out of the poll set
    // and putting them back, and each of those changes wakes the loop: one more pass of the loop, for
    // nothing, after every descriptor's event. The source keeps its item from running inside its own
    // run itself (prepare), and drops its descriptors only when a loop is really run there.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, loop->context());
    return source;
}

} // namespace runloop

// FolderWatch.cpp - an inotify descriptor on the main GLib context, counting a folder's changes.
#include "runloop/FolderWatch.h"

#include <glib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

namespace runloop {

struct FolderWatchAccess {
    struct Source {
        GSource base;
        FolderWatch* watch;
        gpointer tag;
    };

    static gboolean prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        // Unknown until the poll to come has been looked at.
        reinterpret_cast<Source*>(source)->watch->m_quietAtPoll = false;
        return FALSE;
    }

    static gboolean check(GSource* source) {
        auto* self = reinterpret_cast<Source*>(source);
        if (g_source_query_unix_fd(source, self->tag))
            return TRUE;
        self->watch->m_quietAtPoll = !self->watch->m_ended;
        return FALSE;
    }

    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        auto* self = reinterpret_cast<Source*>(source);
        FolderWatch& watch = *self->watch;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t length = ::read(watch.m_fd.get(), buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // An overflowed queue lost changes: counting one is enough, since any count that
                // moved makes every earlier answer stale.
                ++watch.m_changes;
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                    watch.m_ended = true;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        watch.m_quietAtPoll = !watch.m_ended;
        if (!watch.m_ended)
            return G_SOURCE_CONTINUE;
        // Nothing more will come: the descriptor leaves the poll, and the watch answers "not current"
        // for good.
        self->tag = nullptr;
        return G_SOURCE_REMOVE;
    }

    static FolderWatch* make(const std::string& folder) {
        auto fd = posix::UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd)
            return nullptr;
        constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                   IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (inotify_add_watch(fd.get(), folder.c_str(), kMask) < 0)
            return nullptr;
        static GSourceFuncs funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};
        auto* watch = new FolderWatch;
        GSource* source = g_source_new(&funcs, sizeof(Source));
        auto* self = reinterpret_cast<Source*>(source);
        self->watch = watch;
        self->tag = g_source_add_unix_fd(source, fd.get(), G_IO_IN);
        g_source_set_name(source, "folder watch");
        g_source_set_priority(source, G_PRIORITY_HIGH);
        // Served only from the loop's own passes; no blocking around its dispatch, which would wake
        // the loop once more for nothing.
        g_source_set_can_recurse(source, TRUE);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source); // the context holds it
        watch->m_fd = std::move(fd);
        return watch;
    }
};

FolderWatch* FolderWatch::forFolder(const std::string& folder) {
    if (!g_main_context_is_owner(g_main_context_default()))
        return nullptr;
    // Never destroyed: a watch lives as long as the process (there are one or two folders).
    static auto* watches = new std::map<std::string, FolderWatch*>;
    auto found = watches->find(folder);
    if (found != watches->end())
        return found->second;
    FolderWatch* watch = FolderWatchAccess::make(folder);
    (*watches)[folder] = watch; // a failure is not tried again
    return watch;
}

bool FolderWatch::current() const {
    return !m_ended && m_quietAtPoll && g_main_current_source() &&
           g_main_context_is_owner(g_main_context_default());
}

std::optional<uint64_t> FolderWatch::currentChangesOf(const std::string& folder) {
    FolderWatch* watch = forFolder(folder);
    if (!watch || !watch->current())
        return std::nullopt;
    return watch->changes();
}

} // namespace runloop

// KWinSession.cpp - a private connection to the session bus: kglobalaccel's calls and signals on the main
// loop, and the KWin script's reports taken on GDBus's own thread, so that the front window is known
// whatever the main loop is doing.
#include "carbon/KWinSession.h"

#include "carbon/DesktopKeyBindings.h"
#include "carbon/DisplaySession.h"
#include "carbon/WaylandPrimarySelection.h"

#include <Carbon/Events.h>

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace carbon::kwin {

namespace {

using namespace std::chrono_literals;

constexpr const char* kKGlobalAccel = "org.kde.kglobalaccel";
constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kReportPath = "/org/macplatform/FrontWindow";
constexpr const char* kReportInterface = "org.macplatform.FrontWindow";
// kglobalaccel's flags of setShortcut: mark the action present, and take the keys given rather than
// those saved from an earlier run.
constexpr guint kSetPresent = 2;
constexpr guint kNoAutoloading = 4;
// KWin answers at once unless it is stuck; a stuck compositor must not hang the process for long.
constexpr int kCallTimeoutMs = 2000;
// How long the first report of the script may take after it is started.
constexpr auto kFirstReportTimeout = 2s;

// Qt's modifier bits and key codes (Qt::KeyboardModifier, Qt::Key), which kglobalaccel speaks.
constexpr int kQtShift = 0x02000000, kQtControl = 0x04000000, kQtAlt = 0x08000000, kQtMeta = 0x10000000,
              kQtKeypad = 0x20000000;

// Qt's key code for an xkb keysym. Printable ASCII from 0x20 to 0x7e passes through, with
// lowercase letters raised to uppercase: 'a' (0x61) gives 'A' (0x41), so a shortcut on a and one
// on A are stored alike.
std::optional<int> qtKeyForKeysym(xkb_keysym_t keysym) {
    if (keysym >= 0x20 && keysym <= 0x7e)
        return keysym >= 'a' && keysym <= 'z' ? int(keysym - 'a' + 'A') : int(keysym);
    // The function keys are consecutive keysyms and map to consecutive codes: F3 is F1 + 2, so it
    // gives 0x01000030 + 2 = 0x01000032.
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35)
        return 0x01000030 + int(keysym - XKB_KEY_F1);
    // Keypad digits keep the plain digit's code with the keypad bit added, so KP_5 gives kQtKeypad
    // | '5'.
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9)
        return kQtKeypad | int('0' + keysym - XKB_KEY_KP_0);
    struct Named {
        xkb_keysym_t keysym;
        int qt;
    };
    // The remaining keys are searched linearly. A keysym absent here, including XKB_KEY_NoSymbol
    // from a name xkb does not know, falls through to nothing.
    static const Named named[] = {
        {XKB_KEY_Escape, 0x01000000},
        {XKB_KEY_Tab, 0x01000001},
        {XKB_KEY_BackSpace, 0x01000003},
        {XKB_KEY_Return, 0x01000004},
        {XKB_KEY_KP_Enter, kQtKeypad | 0x01000005},
        {XKB_KEY_Insert, 0x01000006},
        {XKB_KEY_Delete, 0x01000007},
        {XKB_KEY_Pause, 0x01000008},
        {XKB_KEY_Print, 0x01000009},
        {XKB_KEY_Home, 0x01000010},
        {XKB_KEY_End, 0x01000011},
        {XKB_KEY_Left, 0x01000012},
        {XKB_KEY_Up, 0x01000013},
        {XKB_KEY_Right, 0x01000014},
        {XKB_KEY_Down, 0x01000015},
        {XKB_KEY_Prior, 0x01000016},
        {XKB_KEY_Next, 0x01000017},
        {XKB_KEY_Menu, 0x01000055},
        {XKB_KEY_Help, 0x01000058},
        {XKB_KEY_KP_Multiply, kQtKeypad | '*'},
        {XKB_KEY_KP_Add, kQtKeypad | '+'},
        {XKB_KEY_KP_Subtract, kQtKeypad | '-'},
        {XKB_KEY_KP_Decimal, kQtKeypad | '.'},
        {XKB_KEY_KP_Divide, kQtKeypad | '/'},
        {XKB_KEY_KP_Equal, kQtKeypad | '='},
    };
    for (const auto& entry : named)
        if (entry.keysym == keysym)
            return entry.qt;
    return std::nullopt;
}

} // namespace

// The key goes from virtual key code to keysym name, then to keysym, then to Qt's code, and the
// modifier bits are ORed on. Left and right Option, Control and Shift each fold into one Qt bit,
// and Command becomes Meta. If the name for kVK_ANSI_A is "a", then Command+Shift+A gives 0x41 |
// 0x10000000 | 0x02000000 = 0x12000041.
std::optional<int> kglobalaccelKey(uint32_t virtualKeyCode, uint32_t carbonModifiers) {
    auto name = keysymNameForVirtualKeyCode(virtualKeyCode);
    if (!name)
        return std::nullopt;
    auto key = qtKeyForKeysym(xkb_keysym_from_name(name->c_str(), XKB_KEYSYM_NO_FLAGS));
    if (!key)
        return std::nullopt;
    int modifiers = 0;
    if (carbonModifiers & cmdKey)
        modifiers |= kQtMeta;
    if (carbonModifiers & (optionKey | rightOptionKey))
        modifiers |= kQtAlt;
    if (carbonModifiers & (controlKey | rightControlKey))
        modifiers |= kQtControl;
    if (carbonModifiers & (shiftKey | rightShiftKey))
        modifiers |= kQtShift;
    return *key | modifiers;
}

// Picks Plasma 6's names and falls back to Plasma 5's. follow() moves the captionChanged
// connection to each newly active window, so only the active window's retitling reports. A report
// with no window sends pid 0 and "", which focusedPid and focusedTitle turn into nothing. The
// closing follow(active()) sends a report at once, which is what shared() waits for. Because
// busName is this connection's unique name, the reports reach only this connection.
std::string frontWindowScript(const std::string& busName) {
    return "(function () {\n"
           "    var activated = workspace.windowActivated || workspace.clientActivated;\n"
           "    function active() {\n"
           "        return workspace.activeWindow !== undefined ? workspace.activeWindow : "
           "workspace.activeClient;\n"
           "    }\n"
           "    function report(window) {\n"
           "        callDBus(\"" +
           busName + "\", \"" + kReportPath + "\", \"" + kReportInterface +
           "\", \"activated\",\n"
           "                 window ? window.pid : 0, window ? String(window.caption) : \"\");\n"
           "    }\n"
           "    var followed = null;\n"
           "    function retitled() {\n"
           "        if (active() === followed)\n"
           "            report(followed);\n"
           "    }\n"
           "    function follow(window) {\n"
           "        if (followed) {\n"
           "            try { followed.captionChanged.disconnect(retitled); } catch (e) {}\n"
           "        }\n"
           "        followed = window;\n"
           "        if (followed)\n"
           "            followed.captionChanged.connect(retitled);\n"
           "        report(followed);\n"
           "    }\n"
           "    activated.connect(follow);\n"
           "    follow(active());\n"
           "})();\n";
}

// Everything a Session owns. GDBus's worker thread writes known, pid and title under mutex; the
// other members are used from the thread that calls the Session and from the main loop.
struct Session::State {
    // The pid that made the connection. shared() and the exit hook compare it with getpid() to
    // tell a forked child from its parent.
    int owner = getpid();
    GDBusConnection* bus = nullptr; // owned; closed with the state
    std::string uniqueName;
    // Ids of the signal subscription and the message filter, zero while not installed; the
    // destructor removes only those that are set.
    guint subscription = 0;
    guint filter = 0;
    std::string scriptPath;
    std::string scriptName;

    // The script's last report, written on GDBus's thread.
    std::mutex mutex;
    // Notified by takeReports after each report; shared() waits on it for the first one.
    std::condition_variable reported;
    // Stays false until the script's first report. known with pid 0 means KWin reported that no
    // window is active.
    bool known = false;
    int pid = 0;
    std::string title;

    std::function<void(const std::string&, bool)> listener;
    // Presses and releases not yet handed to the listener. If the listener runs a nested main loop
    // and another signal arrives, onShortcut appends it and deliverPending returns at once because
    // delivering is set. The outer loop then delivers it after the listener returns, so order is
    // kept and the listener is never reentered.
    std::deque<std::pair<std::string, bool>> pending;
    bool delivering = false;

    std::unique_ptr<wayland::PrimarySelection> primarySelection;
    // Set at the first primarySelection() call, so a failed open is tried and reported only once.
    bool primarySelectionTried = false;

    // Both callbacks were registered with a pointer to this State, so they are detached before the
    // connection's reference is dropped.
    ~State() {
        if (!bus)
            return;
        if (subscription)
            g_dbus_connection_signal_unsubscribe(bus, subscription);
        if (filter)
            g_dbus_connection_remove_filter(bus, filter);
        g_object_unref(bus);
    }

    // A blocking call of at most kCallTimeoutMs. It returns a reply the caller owns, or nullptr
    // with the reason in *error when error is given. A null replyType accepts any reply.
    // NO_AUTO_START makes a service that is not running fail instead of being started.
    GVariant* call(const char* destination, const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* replyType, std::string* error) {
        g_autoptr(GError) failure = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters,
                                        replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &failure);
        if (!reply && error)
            *error = failure ? failure->message : "no answer";
        return reply;
    }

    // Drains the queue in arrival order. The flag turns a nested call from inside the listener
    // into a no-op, leaving the rest to the outer loop.
    void deliverPending() {
        if (delivering)
            return;
        delivering = true;
        while (!pending.empty()) {
            auto [action, pressed] = std::move(pending.front());
            pending.pop_front();
            if (listener)
                listener(action, pressed);
        }
        delivering = false;
    }
};

namespace {

// Set only by shared() on success. It stays set in a forked child, where owner tells the two
// processes apart.
Session* sShared = nullptr;

// Hot keys a process held when it was killed stay bound in kglobalaccel for the rest of the session,
// and would refuse the same keys to the next process. An action is named "<pid>-<n>": those of
// processes that no longer run are removed. A pid that runs again, whoever runs it, is left alone.
void removeActionsOfEndedProcesses(Session::State& state) {
    // allActionsForComponent takes the component's id as a list of four strings; only the first,
    // the component name, is filled.
    GVariantBuilder id;
    g_variant_builder_init(&id, G_VARIANT_TYPE("as"));
    for (const char* part : {kComponent, "", "", ""})
        g_variant_builder_add(&id, "s", part);
    std::string error;
    g_autoptr(GVariant) actions =
        state.call(kKGlobalAccel, "/kglobalaccel", "org.kde.KGlobalAccel", "allActionsForComponent",
                   g_variant_new("(@as)", g_variant_builder_end(&id)), "(aas)", &error);
    if (!actions)
        return; // no component yet, or an older kglobalaccel: nothing to remove
    g_autoptr(GVariantIter) list = nullptr;
    g_variant_get(actions, "(aas)", &list);
    // Each element is a string list whose first two entries are the component and the action name.
    for (;;) {
        g_autoptr(GVariantIter) action = nullptr;
        if (!g_variant_iter_next(list, "as", &action))
            break;
        const char* component = nullptr;
        const char* name = nullptr;
        if (g_variant_iter_next(action, "&s", &component) && g_variant_iter_next(action, "&s", &name) &&
            g_strcmp0(component, kComponent) == 0) {
            char* end = nullptr;
            // For the name "4312-7", pid is 4312 and end points at '-'. A name not starting with
            // digits gives 0 and is skipped, and so is this process's own pid. kill with signal 0
            // only tests whether the process exists: ESRCH means it does not, while EPERM, from
            // another user's process, counts as running.
            long pid = std::strtol(name, &end, 10);
            if (pid > 0 && end && *end == '-' && pid != getpid() && kill(pid_t(pid), 0) != 0 &&
                errno == ESRCH) {
                g_autoptr(GVariant) removed =
                    state.call(kKGlobalAccel, "/kglobalaccel", "org.kde.KGlobalAccel", "unregister",
                               g_variant_new("(ss)", kComponent, name), "(b)", &error);
                if (removed)
                    std::fprintf(stderr,
                                 "macplatform: removed the hot key %s left in kglobalaccel by a process "
                                 "that has ended\n",
                                 name);
            }
        }
    }
}

// The script's reports, answered on GDBus's thread before anything reaches a main loop.
GDBusMessage* takeReports(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer data) {
    // Runs on GDBus's worker thread for every message. Anything that is not a method call on the
    // report path and interface is passed on by returning it unchanged.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_path(message), kReportPath) != 0 ||
        g_strcmp0(g_dbus_message_get_interface(message), kReportInterface) != 0)
        return message;
    // The State pointer registered with the filter in shared().
    auto* state = static_cast<Session::State*>(data);
    GVariant* body = g_dbus_message_get_body(message);
    g_autoptr(GDBusMessage) reply = nullptr;
    if (g_strcmp0(g_dbus_message_get_member(message), "activated") == 0 && body &&
        g_variant_is_of_type(body, G_VARIANT_TYPE("(is)"))) {
        gint32 pid = 0;
        const char* title = nullptr;
        // With &s the title is only borrowed from body, so it is copied into the std::string
        // before the message is released.
        g_variant_get(body, "(i&s)", &pid, &title);
        {
            std::lock_guard lock(state->mutex);
            state->known = true;
            state->pid = pid;
            state->title = title;
        }
        // Notifying after the lock is released lets the waiter in shared() take it at once.
        state->reported.notify_all();
        reply = g_dbus_message_new_method_reply(message);
    } else {
        // Any other member, or a body that is not (is), gets an InvalidArgs error back instead of
        // a silent drop.
        reply = g_dbus_message_new_method_error(message, "org.freedesktop.DBus.Error.InvalidArgs", "%s",
                                                "expected activated(is)");
    }
    // The reply is sent directly so the script's callDBus is answered. The message is then
    // released and nullptr returned, so no main loop ever sees it.
    g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(message);
    return nullptr;
}

// Runs on the main context, where shared() subscribed it. Other signals of the component interface
// and other components' shortcuts are ignored.
void onShortcut(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                GVariant* parameters, gpointer data) {
    auto* state = static_cast<Session::State*>(data);
    bool pressed = g_strcmp0(signal, "globalShortcutPressed") == 0;
    if (!pressed && g_strcmp0(signal, "globalShortcutReleased") != 0)
        return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)")))
        return;
    const char* component = nullptr;
    const char* action = nullptr;
    gint64 timestamp = 0;
    g_variant_get(parameters, "(&s&sx)", &component, &action, &timestamp);
    if (g_strcmp0(component, kComponent) != 0)
        return;
    state->pending.emplace_back(action, pressed);
    state->deliverPending();
}

// Loads the script under a name of this process's and runs it; false (and why) when KWin refused.
bool startScript(Session::State& state, std::string* why) {
    // For pid 4312 the name is kComponent + "-front-window-4312", written as a .js file in the
    // user's runtime directory.
    const char* runtime = g_get_user_runtime_dir();
    state.scriptName = std::string(kComponent) + "-front-window-" + std::to_string(getpid());
    state.scriptPath = std::string(runtime) + "/" + state.scriptName + ".js";
    std::string text = frontWindowScript(state.uniqueName);
    g_autoptr(GError) error = nullptr;
    if (!g_file_set_contents(state.scriptPath.c_str(), text.c_str(), gssize(text.size()), &error)) {
        *why = std::string("cannot write the script: ") + error->message;
        return false;
    }
    // KWin runs as the session's user, which may not be this process's.
    g_chmod(state.scriptPath.c_str(), 0644);
    // A script of this name left by a process of the same pid that did not exit cleanly.
    g_autoptr(GVariant) unloaded =
        state.call(kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                   g_variant_new("(s)", state.scriptName.c_str()), nullptr, nullptr);
    // loadScript answers the script's number. A negative number means KWin refused the script,
    // even though the call itself succeeded.
    g_autoptr(GVariant) loaded =
        state.call(kKWin, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                   g_variant_new("(ss)", state.scriptPath.c_str(), state.scriptName.c_str()), "(i)", why);
    if (!loaded)
        return false;
    // Stays -1 unless the reply holds a number, so a missing value counts as a refusal.
    gint32 id = -1;
    g_variant_get(loaded, "(i)", &id);
    if (id < 0) {
        *why = "KWin did not load the script";
        return false;
    }
    // Plasma 5 names the script's object by its number alone, Plasma 6 under /Scripting.
    std::string error5, error6;
    // For id 3 the object is tried first at "/3" and then at "/Scripting/Script3". The error text
    // of both attempts is kept for the message.
    std::string path5 = "/" + std::to_string(id), path6 = "/Scripting/Script" + std::to_string(id);
    g_autoptr(GVariant) ran =
        state.call(kKWin, path5.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr, &error5);
    if (!ran)
        ran = state.call(kKWin, path6.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr, &error6);
    if (!ran) {
        *why = "KWin did not run the script: " + error5 + "; " + error6;
        return false;
    }
    return true;
}

// An empty scriptName means no script is loaded, or it was already stopped. The destructor and the
// exit hook can both call this, and the second call does nothing.
void stopScript(Session::State& state) {
    if (state.scriptName.empty())
        return;
    g_autoptr(GVariant) unloaded =
        state.call(kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                   g_variant_new("(s)", state.scriptName.c_str()), nullptr, nullptr);
    // The file was needed only for loadScript, so it is removed once KWin has unloaded the script.
    g_unlink(state.scriptPath.c_str());
    state.scriptName.clear();
}

} // namespace

// The cached session is returned only inside the process that made it.
Session* Session::shared() {
    if (sShared && sShared->m_state->owner == getpid())
        return sShared;
    if (sShared) {
        // A child after fork: GDBus's worker thread, which every connection of the process shares, was not
        // forked, and a connection made here would wait for it forever. The parent's is left alone (closing
        // it would talk to the parent's peer); a child must exec to have hot keys or the front window.
        static pid_t said = 0;
        // The warning is printed once per child pid, however often that child calls.
        if (said != getpid()) {
            said = getpid();
            std::fprintf(stderr, "macplatform: a child forked from a process of a KWin session has no "
                                 "connection of its own to the session bus\n");
        }
        return nullptr;
    }
    // Outside KWin nothing is cached, so each later call checks again.
    if (displaySession() != DisplaySession::kwin)
        return nullptr;
    auto state = std::make_unique<State>();
    std::string why;
    state->bus = openSessionBus(&why);
    // A failure caches nothing, so a later call opens the bus again.
    if (!state->bus) {
        std::fprintf(stderr, "macplatform: the session bus cannot be reached: %s\n", why.c_str());
        return nullptr;
    }
    // Losing the bus then closes only this connection instead of ending the process.
    g_dbus_connection_set_exit_on_close(state->bus, FALSE);
    state->uniqueName = g_dbus_connection_get_unique_name(state->bus);
    // The filter is installed before the script starts, so the script's first report cannot arrive
    // unseen.
    state->filter = g_dbus_connection_add_filter(state->bus, takeReports, state.get(), nullptr);
    // Signals come through the main loop, in the order kglobalaccel sent them.
    g_main_context_push_thread_default(g_main_context_default());
    std::string path = std::string("/component/") + kComponent;
    state->subscription = g_dbus_connection_signal_subscribe(
        state->bus, kKGlobalAccel, "org.kde.kglobalaccel.Component", nullptr, path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onShortcut, state.get(), nullptr);
    g_main_context_pop_thread_default(g_main_context_default());

    // Actions left by ended processes are cleared before this process binds its own keys.
    removeActionsOfEndedProcesses(*state);
    if (!startScript(*state, &why)) {
        std::fprintf(stderr, "macplatform: the front application cannot be followed in KWin: %s\n",
                     why.c_str());
    } else {
        std::unique_lock lock(state->mutex);
        // Waits up to kFirstReportTimeout for the report that follow(active()) sends. A timeout is
        // only logged: the session is still returned, and focusedPid yields nothing until a report
        // comes.
        if (!state->reported.wait_for(lock, kFirstReportTimeout, [&] { return state->known; }))
            std::fprintf(stderr, "macplatform: KWin's script did not report the active window within 2 s\n");
    }
    // The only place a Session is made, since its constructor is private.
    sShared = new Session(std::move(state));
    static pid_t hookedIn = 0;
    // hookedIn makes the exit hook registered once per pid. The hook's owner check keeps a forked
    // child's exit from unloading its parent's script.
    if (hookedIn != getpid()) {
        hookedIn = getpid();
        std::atexit([] {
            if (sShared && sShared->m_state->owner == getpid())
                stopScript(*sShared->m_state);
        });
    }
    return sShared;
}

Session::Session(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Unloads the script first; State's destructor then detaches the callbacks and releases the bus.
Session::~Session() {
    stopScript(*m_state);
}

// Calls doRegister, then setShortcut, each with the id [component, action, component,
// friendlyName]. The id is rebuilt for each call because g_variant_builder_end consumes the
// builder. Zeros in the answer are dropped, so a reply of [0] yields an empty vector.
std::optional<std::vector<int>> Session::bind(const std::string& action, const std::string& friendlyName,
                                              int key, std::string* error) {
    GVariantBuilder id;
    auto actionId = [&] {
        g_variant_builder_init(&id, G_VARIANT_TYPE("as"));
        for (const char* part : {kComponent, action.c_str(), kComponent, friendlyName.c_str()})
            g_variant_builder_add(&id, "s", part);
        return g_variant_builder_end(&id);
    };
    g_autoptr(GVariant) registered =
        m_state->call(kKGlobalAccel, "/kglobalaccel", "org.kde.KGlobalAccel", "doRegister",
                      g_variant_new("(@as)", actionId()), nullptr, error);
    if (!registered)
        return std::nullopt;
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&keys, "i", key);
    g_autoptr(GVariant) assigned = m_state->call(
        kKGlobalAccel, "/kglobalaccel", "org.kde.KGlobalAccel", "setShortcut",
        g_variant_new("(@asaiu)", actionId(), &keys, kSetPresent | kNoAutoloading), "(ai)", error);
    if (!assigned)
        return std::nullopt;
    std::vector<int> result;
    g_autoptr(GVariantIter) iter = nullptr;
    g_variant_get(assigned, "(ai)", &iter);
    gint32 value = 0;
    while (g_variant_iter_next(iter, "i", &value))
        if (value)
            result.push_back(value);
    return result;
}

void Session::unbind(const std::string& action) {
    std::string error;
    g_autoptr(GVariant) removed =
        m_state->call(kKGlobalAccel, "/kglobalaccel", "org.kde.KGlobalAccel", "unregister",
                      g_variant_new("(ss)", kComponent, action.c_str()), "(b)", &error);
    // A failed removal is only logged; the caller gets no result.
    if (!removed)
        std::fprintf(stderr, "UnregisterEventHotKey: kglobalaccel did not answer the removal of %s: %s\n",
                     action.c_str(), error.c_str());
}

// Replaces any earlier listener. It is invoked only from deliverPending, on the main loop.
void Session::setShortcutListener(std::function<void(const std::string&, bool)> listener) {
    m_state->listener = std::move(listener);
}

// Locked because GDBus's thread writes these fields. pid <= 0 covers the 0 that the script sends
// when no window is active.
std::optional<int> Session::focusedPid() {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->known || m_state->pid <= 0)
        return std::nullopt;
    return m_state->pid;
}

std::optional<std::string> Session::focusedTitle() {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->known || m_state->pid <= 0)
        return std::nullopt;
    return m_state->title;
}

// Opened lazily and only once. The callback reads focusedPid through this Session, which owns the
// PrimarySelection and so outlives it. After a failure, every later call returns nullptr without
// trying again.
wayland::PrimarySelection* Session::primarySelection() {
    if (!m_state->primarySelectionTried) {
        m_state->primarySelectionTried = true;
        std::string why;
        m_state->primarySelection = wayland::PrimarySelection::open([this] { return focusedPid(); }, &why);
        if (!m_state->primarySelection)
            std::fprintf(stderr,
                         "macplatform: the selected text of native Wayland windows cannot be read: %s\n",
                         why.c_str());
    }
    return m_state->primarySelection.get();
}

} // namespace carbon::kwin

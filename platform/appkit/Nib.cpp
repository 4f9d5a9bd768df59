// Nib.cpp - NSNib: a GtkBuilder file whose widgets are wrapped in AppKit classes and connected to their
// owners.
#include <AppKit/NSBundle.h>
#include <AppKit/NSNib.h>

#include <CoreFoundation/CFString.h>

#include "appkit/StringConversion.h"
#include "appkit/Toolkit.h"
#include "appkit/ViewPeer.h"
#include "appkit/WindowPeer.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

// What a widget's "name" property says: an AppKit class and a tag.
struct NameHints {
    NSNibClass nibClass = NSNibClass::automatic;
    bool hasTag = false;
    NSInteger tag = 0;
};

// Splits the widget name on whitespace and reads each word: "NSButton tag=7" gives nibClass
// button, hasTag true and tag 7. Unknown words are skipped, and when several class words appear
// the last one wins.
NameHints hintsOf(GtkWidget* widget) {
    NameHints hints;
    const char* name = gtk_widget_get_name(widget);
    if (!name)
        return hints;
    std::istringstream words{std::string(name)};
    std::string word;
    while (words >> word) {
        if (word.rfind("tag=", 0) == 0) {
            char* end = nullptr;
            long tag = std::strtol(word.c_str() + 4, &end, 10);
            // The number must use the whole rest of the word and at least one character, so
            // "tag=-3" is taken but "tag=" and "tag=3a" leave hasTag false.
            if (end && *end == '\0' && end != word.c_str() + 4) {
                hints.hasTag = true;
                hints.tag = tag;
            }
        } else if (word == "NSPopUpButton") {
            hints.nibClass = NSNibClass::popUpButton;
        } else if (word == "NSButton") {
            hints.nibClass = NSNibClass::button;
        } else if (word == "NSTextField") {
            hints.nibClass = NSNibClass::textField;
        } else if (word == "NSTableView") {
            hints.nibClass = NSNibClass::tableView;
        } else if (word == "NSImageView") {
            hints.nibClass = NSNibClass::imageView;
        } else if (word == "NSWindow") {
            hints.nibClass = NSNibClass::window;
        } else if (word == "NSView") {
            hints.nibClass = NSNibClass::view;
        }
    }
    return hints;
}

// The class a widget gets when nobody asks for one; views are wrapped only when asked for.
NSNibClass automaticClassOf(GtkWidget* widget) {
    // Plain containers and other widgets fall to automatic, for which wrap makes nothing, so they
    // get a wrapper only when an outlet or a name hint asks for view.
    if (GTK_IS_WINDOW(widget))
        return NSNibClass::window;
    if (GTK_IS_BUTTON(widget))
        return NSNibClass::button;
    if (GTK_IS_ENTRY(widget) || GTK_IS_LABEL(widget))
        return NSNibClass::textField;
    if (GTK_IS_TREE_VIEW(widget))
        return NSNibClass::tableView;
    if (GTK_IS_IMAGE(widget))
        return NSNibClass::imageView;
    return NSNibClass::automatic;
}

// Whether the widget can be shown by the class; a mismatch (a table outlet on a button, say) falls
// back to the widget's own class, and the outlet then stays empty.
bool fits(GtkWidget* widget, NSNibClass nibClass) {
    // automatic never fits, which makes the caller fall back to automaticClassOf; view fits any
    // widget.
    switch (nibClass) {
    case NSNibClass::window:
        return GTK_IS_WINDOW(widget);
    case NSNibClass::button:
    case NSNibClass::popUpButton:
        return GTK_IS_BUTTON(widget);
    case NSNibClass::textField:
        return GTK_IS_ENTRY(widget) || GTK_IS_LABEL(widget);
    case NSNibClass::tableView:
        // A table may also be a bin, such as a scrolled window, whose direct child is the tree
        // view; wrapOne then claims that child as well, so it is not wrapped a second time.
        return GTK_IS_TREE_VIEW(widget) ||
               (GTK_IS_BIN(widget) && GTK_IS_TREE_VIEW(gtk_bin_get_child(GTK_BIN(widget))));
    case NSNibClass::imageView:
        return GTK_IS_IMAGE(widget);
    case NSNibClass::view:
        return true;
    case NSNibClass::automatic:
        return false;
    }
    return false;
}

// The whole text must be well-formed XML with <interface> at its root: GtkBuilder itself takes a
// truncated or empty file without complaint.
bool isInterfaceDocument(const std::string& definition, std::string& problem) {
    // depth counts open elements, and only the first element opened at depth zero decides
    // rootIsInterface.
    struct State {
        int depth = 0;
        bool rootIsInterface = false;
        bool sawRoot = false;
    } state;
    GMarkupParser parser{};
    parser.start_element = [](GMarkupParseContext*, const gchar* name, const gchar**, const gchar**,
                              gpointer data, GError**) {
        auto* s = static_cast<State*>(data);
        if (s->depth++ == 0 && !s->sawRoot) {
            s->sawRoot = true;
            s->rootIsInterface = g_strcmp0(name, "interface") == 0;
        }
    };
    parser.end_element = [](GMarkupParseContext*, const gchar*, gpointer data, GError**) {
        --static_cast<State*>(data)->depth;
    };
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &state, nullptr);
    GError* error = nullptr;
    // end_parse is what reports a document that stops inside an open element; parse alone accepts
    // such input.
    bool ok = g_markup_parse_context_parse(context, definition.data(), gssize(definition.size()), &error) &&
              g_markup_parse_context_end_parse(context, &error);
    g_markup_parse_context_free(context);
    if (!ok) {
        // The GError message is copied into problem before the error is freed.
        problem = error ? error->message : "unreadable";
        g_clear_error(&error);
        return false;
    }
    if (!state.rootIsInterface) {
        problem = "the root element is not <interface>";
        return false;
    }
    return true;
}

// Owned by its GClosure and deleted by the finalize notifier; ~NSNib sets nib to null before
// invalidating the closure, and marshal then passes a null sender.
struct ActionClosureData {
    NSAction handler;
    NSNib* nib = nullptr;
};

} // namespace

// Marshals any signal to an action: the emitting object's wrapper is the sender.
struct NSNibConnector {
    // GTK passes the emitting instance as the first parameter; its wrapper in the nib becomes the
    // sender, or null if it was not wrapped. A boolean return value, as event signals have, is set
    // to FALSE, so the handler does not mark the signal as handled.
    static void marshal(GClosure* closure, GValue* returnValue, guint count, const GValue* parameters,
                        gpointer, gpointer) {
        auto* data = static_cast<ActionClosureData*>(closure->data);
        GObject* instance = count > 0 && G_VALUE_HOLDS_OBJECT(&parameters[0])
                                ? G_OBJECT(g_value_get_object(&parameters[0]))
                                : nullptr;
        NSObject* sender = data->nib ? data->nib->wrapperOf(instance) : nullptr;
        if (data->handler) {
            // A local copy is called, so the handler being run does not depend on data staying
            // alive during the call.
            NSAction handler = data->handler;
            handler(sender);
        }
        if (returnValue && G_VALUE_HOLDS_BOOLEAN(returnValue))
            g_value_set_boolean(returnValue, FALSE);
    }

    static void finalize(gpointer data, GClosure*) { delete static_cast<ActionClosureData*>(data); }

    // Handed through the user data of gtk_builder_connect_signals_full; it points at locals of
    // instantiateWithOwners and is valid only during that call.
    struct Context {
        NSNib* nib;
        const std::vector<NSNibOwner*>* owners;
    };

    // A name like "doc.save" is first looked up as the action save on owners whose nibIdentifier
    // is doc. If none has it, or the name has no dot or ends with one, the whole name is tried on
    // every owner in order, and the first match wins.
    static const NSAction* findHandler(const std::vector<NSNibOwner*>& owners, const std::string& name) {
        auto dot = name.find('.');
        if (dot != std::string::npos && dot + 1 < name.size()) {
            std::string identifier = name.substr(0, dot);
            std::string action = name.substr(dot + 1);
            for (NSNibOwner* owner : owners) {
                if (owner->nibIdentifier() != identifier)
                    continue;
                auto found = owner->actionHandlers().find(action);
                if (found != owner->actionHandlers().end())
                    return &found->second;
            }
        }
        for (NSNibOwner* owner : owners) {
            auto found = owner->actionHandlers().find(name);
            if (found != owner->actionHandlers().end())
                return &found->second;
        }
        return nullptr;
    }

    // Called once for each signal declared in the file. Controls take clicked, toggled and
    // activate as their action, and tables take row-activated as their double action; any other
    // signal, or an object without a control wrapper, gets a closure that calls the handler
    // through marshal. A handler name that no owner knows is recorded in m_unconnectedActions and
    // reported on stderr.
    static void connect(GtkBuilder*, GObject* object, const gchar* signalName, const gchar* handlerName,
                        GObject*, GConnectFlags flags, gpointer userData) {
        auto* context = static_cast<Context*>(userData);
        NSNib* nib = context->nib;
        std::string name = handlerName ? handlerName : "";
        const NSAction* handler = findHandler(*context->owners, name);
        if (!handler) {
            nib->m_unconnectedActions.push_back(name);
            std::fprintf(stderr, "NSNib: no owner has the action \"%s\" (signal %s)\n", name.c_str(),
                         signalName);
            return;
        }
        NSObject* wrapper = nib->wrapperOf(object);
        std::string signal = signalName ? signalName : "";
        if (auto* control = dynamic_cast<NSControl*>(wrapper)) {
            bool isTable = dynamic_cast<NSTableView*>(control) != nullptr;
            if (isTable && signal == "row-activated") {
                static_cast<NSTableView*>(control)->setDoubleAction(*handler);
                return;
            }
            if (!isTable && (signal == "clicked" || signal == "toggled" || signal == "activate")) {
                control->setAction(*handler);
                return;
            }
        }
        // The closure owns data through its finalize notifier; the extra reference kept in
        // m_closures lets ~NSNib invalidate it while the object still holds it.
        auto* data = new ActionClosureData{*handler, nib};
        GClosure* closure = g_closure_new_simple(sizeof(GClosure), data);
        g_closure_add_finalize_notifier(closure, data, finalize);
        g_closure_set_marshal(closure, marshal);
        g_signal_connect_closure(object, signalName, closure, (flags & G_CONNECT_AFTER) != 0);
        nib->m_closures.push_back(g_closure_ref(closure));
    }
};

// Looks for name with the ui extension in bundle; a null name, a null bundle or a missing resource
// gives null.
NSRef<NSNib> NSNib::createWithNibNamed(CFStringRef name, NSBundle* bundle) {
    if (!name || !bundle)
        return nullptr;
    CFRetainPtr<CFStringRef> path = bundle->pathForResource(name, CFSTR("ui"));
    return path ? createWithContentsOfFile(path.get()) : nullptr;
}

NSRef<NSNib> NSNib::createWithContentsOfFile(CFStringRef path) {
    std::string file = appkit::utf8(path);
    gchar* contents = nullptr;
    gsize length = 0;
    // An empty path or an unreadable file gives null; the text itself is checked only when the nib
    // is instantiated.
    if (file.empty() || !g_file_get_contents(file.c_str(), &contents, &length, nullptr))
        return nullptr;
    std::string definition(contents, length);
    g_free(contents);
    return createWithString(definition);
}

NSRef<NSNib> NSNib::createWithString(const std::string& uiDefinition) {
    return adoptNS(new NSNib(uiDefinition));
}

NSNib::NSNib(std::string uiDefinition) : m_definition(std::move(uiDefinition)) {}

// The closures are detached from this nib and invalidated first, so no signal handler reaches the
// nib while it is torn down.
NSNib::~NSNib() {
    for (void* closure : m_closures) {
        static_cast<ActionClosureData*>(static_cast<GClosure*>(closure)->data)->nib = nullptr;
        g_closure_invalidate(static_cast<GClosure*>(closure));
        g_closure_unref(static_cast<GClosure*>(closure));
    }
    // Controls before windows: destroying a window takes the widgets' innards with it.
    m_wrappers.clear();
    // Non-window wrappers are erased here while windows are skipped; the remaining windows go with
    // the clear that follows, and their references in m_windows last until the clear after that.
    for (auto entry = m_objects.begin(); entry != m_objects.end();) {
        if (dynamic_cast<NSWindow*>(entry->second.get()))
            ++entry;
        else
            entry = m_objects.erase(entry);
    }
    m_objects.clear();
    m_windows.clear();
    // m_builder is set only by a successful instantiate, so a nib that was never instantiated has
    // nothing to release.
    if (m_builder)
        g_object_unref(m_builder);
}

NSObject* NSNib::wrapperOf(void* gobject) const {
    auto found = m_wrappers.find(gobject);
    return found == m_wrappers.end() ? nullptr : found->second;
}

NSObject* NSNib::objectWithIdentifier(const std::string& identifier) const {
    auto found = m_objects.find(identifier);
    return found == m_objects.end() ? nullptr : found->second.get();
}

std::vector<NSWindow*> NSNib::topLevelWindows() const {
    std::vector<NSWindow*> windows;
    for (auto& window : m_windows)
        windows.push_back(window.get());
    return windows;
}

// Returns null for automatic, or when a window is asked for but the widget is not one. For a
// window, the outlet's makeWindow may supply the NSWindow; otherwise a titled, closable one is
// created. Either way it adopts the GTK window and is kept in m_windows for topLevelWindows.
NSRef<NSObject> NSNib::wrap(GtkWidget* widget, NSNibClass nibClass,
                            const std::function<NSRef<NSWindow>()>& makeWindow) {
    switch (nibClass) {
    case NSNibClass::window: {
        if (!GTK_IS_WINDOW(widget))
            return nullptr;
        NSRef<NSWindow> window = makeWindow ? makeWindow() : nullptr;
        if (!window)
            window = NSWindow::create(NSZeroRect, NSTitledWindowMask | NSClosableWindowMask,
                                      NSBackingStoreBuffered, true);
        window->adoptNativeWindow(widget);
        m_windows.push_back(window);
        return NSRef<NSObject>(window);
    }
    case NSNibClass::button:
        return GTK_IS_BUTTON(widget) ? NSRef<NSObject>(adoptNS(new NSButton(widget))) : nullptr;
    case NSNibClass::popUpButton:
        return NSRef<NSObject>(adoptNS(new NSPopUpButton(widget)));
    case NSNibClass::textField:
        return NSRef<NSObject>(adoptNS(new NSTextField(widget)));
    case NSNibClass::tableView:
        return NSRef<NSObject>(adoptNS(new NSTableView(widget)));
    case NSNibClass::imageView:
        return NSRef<NSObject>(adoptNS(new NSImageView(widget)));
    case NSNibClass::view:
        return NSRef<NSObject>(adoptNS(new NSView(widget)));
    case NSNibClass::automatic:
        break;
    }
    return nullptr;
}

// Null owners are dropped, and a nib instantiates only once; a second call, a toolkit that is not
// ready or a bad file returns false without touching the owners. On success, objects are wrapped,
// signals connected and outlets assigned, and only then does each owner get awakeFromNib, in the
// order given.
bool NSNib::instantiateWithOwners(const std::vector<NSNibOwner*>& givenOwners) {
    std::vector<NSNibOwner*> owners;
    for (NSNibOwner* owner : givenOwners) {
        if (owner)
            owners.push_back(owner);
    }
    if (m_instantiated) {
        std::fprintf(stderr, "NSNib: an interface file is instantiated once\n");
        return false;
    }
    if (!appkit::toolkitReady())
        return false;
    std::string problem;
    if (!isInterfaceDocument(m_definition, problem)) {
        std::fprintf(stderr, "NSNib: not a valid interface file: %s\n", problem.c_str());
        return false;
    }
    GtkBuilder* builder = gtk_builder_new();
    GError* error = nullptr;
    if (!gtk_builder_add_from_string(builder, m_definition.c_str(), gssize(m_definition.size()), &error)) {
        std::fprintf(stderr, "NSNib: not a valid interface file: %s\n",
                     error ? error->message : "unknown error");
        g_clear_error(&error);
        // Windows the builder made before the error are ours to destroy.
        GSList* objects = gtk_builder_get_objects(builder);
        for (GSList* entry = objects; entry; entry = entry->next) {
            if (GTK_IS_WINDOW(entry->data))
                gtk_widget_destroy(GTK_WIDGET(entry->data));
        }
        g_slist_free(objects);
        g_object_unref(builder);
        return false;
    }
    // From here on the builder belongs to the nib, which releases it in its destructor.
    m_builder = builder;
    m_instantiated = true;

    // Which class each object is wanted as, from the outlets ("<identifier>.<name>" first).
    struct Request {
        NSNibClass nibClass = NSNibClass::automatic;
        std::function<NSRef<NSWindow>()> makeWindow;
    };
    std::map<std::string, Request> requests;
    // An owner with a nibIdentifier prefers the object named identifier.name when the file has
    // one, so two owners can use the same outlet name; otherwise the bare name is used.
    auto resolve = [&](NSNibOwner* owner, const std::string& name) -> std::string {
        if (!owner->nibIdentifier().empty()) {
            std::string qualified = owner->nibIdentifier() + "." + name;
            if (gtk_builder_get_object(builder, qualified.c_str()))
                return qualified;
        }
        return name;
    };
    for (NSNibOwner* owner : owners) {
        for (const auto& record : owner->outletRecords()) {
            // When several outlets name the same object, the first one that asks for a class and
            // the first one with makeWindow decide, and later ones do not override them.
            Request& request = requests[resolve(owner, record.name)];
            if (request.nibClass == NSNibClass::automatic)
                request.nibClass = record.nibClass;
            if (!request.makeWindow && record.makeWindow)
                request.makeWindow = record.makeWindow;
        }
    }

    // Wrap: windows first (their content becomes a view), then what outlets ask for, then the rest.
    GSList* objects = gtk_builder_get_objects(builder);
    std::vector<GtkWidget*> widgets;
    for (GSList* entry = objects; entry; entry = entry->next) {
        if (GTK_IS_WIDGET(entry->data))
            widgets.push_back(GTK_WIDGET(entry->data));
    }
    g_slist_free(objects);
    std::set<GtkWidget*> claimed;
    // Wraps a widget at most once: a widget already claimed, or one that wrap refuses, is skipped.
    // The tag from the name hint is applied only to controls. The wrapper is stored both by
    // widget, to find senders, and by builder id, to fill outlets.
    auto wrapOne = [&](GtkWidget* widget, NSNibClass nibClass,
                       const std::function<NSRef<NSWindow>()>& makeWindow) {
        if (claimed.count(widget))
            return;
        NSRef<NSObject> wrapper = wrap(widget, nibClass, makeWindow);
        if (!wrapper)
            return;
        claimed.insert(widget);
        if (auto* table = dynamic_cast<NSTableView*>(wrapper.get()); table && GTK_IS_BIN(widget))
            claimed.insert(gtk_bin_get_child(GTK_BIN(widget))); // the tree view inside the scrolled window
        NameHints hints = hintsOf(widget);
        if (hints.hasTag) {
            if (auto* control = dynamic_cast<NSControl*>(wrapper.get()))
                control->setTag(hints.tag);
        }
        const char* id = gtk_buildable_get_name(GTK_BUILDABLE(widget));
        m_wrappers[widget] = wrapper.get();
        m_objects[id ? id : ""] = wrapper;
    };
    // Three passes over the same list set the order: pass 0 wraps windows, pass 1 wraps the
    // non-windows that an outlet or a name hint asks for, and pass 2 wraps the rest. A scrolled
    // window asked for as a table is wrapped in pass 1 and claims its tree view, so pass 2 does
    // not wrap that tree view again.
    for (int pass = 0; pass < 3; ++pass) {
        for (GtkWidget* widget : widgets) {
            const char* id = gtk_buildable_get_name(GTK_BUILDABLE(widget));
            std::string key = id ? id : "";
            auto requested = requests.find(key);
            NameHints hints = hintsOf(widget);
            // An outlet's class beats the name hint. If the widget does not fit the chosen class,
            // its own automatic class is used: a label asked for as NSButton becomes a text field,
            // and the button outlet is later reported as not of its class.
            NSNibClass nibClass =
                requested != requests.end() && requested->second.nibClass != NSNibClass::automatic
                    ? requested->second.nibClass
                    : hints.nibClass;
            if (!fits(widget, nibClass))
                nibClass = automaticClassOf(widget);
            bool isWindow = GTK_IS_WINDOW(widget);
            // asked also counts an outlet that named no class, so such a widget is wrapped in pass
            // 1 with its automatic class.
            bool asked = requested != requests.end() || hints.nibClass != NSNibClass::automatic;
            if ((pass == 0 && isWindow) || (pass == 1 && !isWindow && asked) ||
                (pass == 2 && !isWindow && !asked))
                wrapOne(widget, nibClass,
                        requested != requests.end() ? requested->second.makeWindow : nullptr);
        }
    }

    NSNibConnector::Context context{this, &owners};
    // Signals are connected only after wrapping, so connect and marshal can find each object's
    // wrapper.
    gtk_builder_connect_signals_full(builder, NSNibConnector::connect, &context);

    // Each outlet is given the wrapper stored under its resolved id, or null; a false result from
    // assign is only reported on stderr, and instantiation still succeeds.
    for (NSNibOwner* owner : owners) {
        for (const auto& record : owner->outletRecords()) {
            std::string id = resolve(owner, record.name);
            NSObject* object = objectWithIdentifier(id);
            if (!record.assign(object))
                std::fprintf(stderr, "NSNib: the object \"%s\" is not of the outlet's class\n", id.c_str());
        }
    }
    // Holds a reference to the nib while the owners wake, so an owner that drops its own reference
    // in awakeFromNib does not destroy the nib in the middle of the loop.
    NSRef<NSNib> keep(this);
    for (NSNibOwner* owner : owners)
        owner->awakeFromNib();
    return true;
}

// NSNib.h - interface files (GtkBuilder .ui) loaded from a bundle, their objects connected to controllers'
// outlets and actions.
//
// A controller derives from NSNibOwner and registers, before loading, the members to fill (outlets, by
// the object's id in the file) and the handlers to call (actions, by the handler name of a <signal> in
// the file, "assignShortcut:" say). Loading wraps each widget in the AppKit class its outlet asks for
// (otherwise by its GTK class: GtkWindow/GtkDialog NSWindow, GtkCheckButton/GtkToggleButton/GtkButton
// NSButton, GtkEntry/GtkLabel NSTextField, GtkTreeView NSTableView, GtkImage NSImageView, others NSView;
// fills the outlets, connects the actions and then sends awakeFromNib to every owner.
//
// A widget's "name" property can say more, in words separated by spaces: an AppKit class name
// ("NSPopUpButton": a GtkButton then pops up a menu) and "tag=N", the control's tag (senders are told
// apart by it, as Interface Builder's tags do).
//
// The NSNib keeps every object of the file alive: outlets are borrowed pointers, valid as long as the
// NSNib that filled them is. A <signal> on a control becomes the control's action (a button's
// "clicked", a check box's "toggled", an entry's "activate"); "row-activated" of a tree view becomes
// the table's double action; any other signal calls the handler with the object as sender.
#pragma once

#include <AppKit/NSButton.h>
#include <AppKit/NSImageView.h>
#include <AppKit/NSObject.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSTextField.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

#include <CoreFoundation/CFBase.h>

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

class NSBundle;

// The AppKit class a widget of the file is wrapped in.
enum class NSNibClass { automatic, view, window, button, textField, popUpButton, tableView, imageView };

class NSNibOwner {
  public:
    virtual ~NSNibOwner() = default;
    // Sent once every owner of the load has its outlets and actions connected.
    virtual void awakeFromNib() {}

    // Ids "<identifier>.<outlet>" and handlers "<identifier>.<action>" in the file are tried first for
    // this owner, so that two owners of the same class (one per table, say) reach different objects.
    void setNibIdentifier(std::string identifier) { m_nibIdentifier = std::move(identifier); }
    const std::string& nibIdentifier() const { return m_nibIdentifier; }

    // The member is set to the object with this id (null when the file has none, or when it is not a
    // T). For an NSWindow subclass the factory makes the window (an empty window of the subclass) that
    // then takes over the GtkWindow of the file.
    template <typename T>
    void outlet(const std::string& name, T** member, std::function<NSRef<T>()> factory = {}) {
        static_assert(std::is_base_of_v<NSObject, T>, "an outlet holds an AppKit object");
        OutletRecord record;
        record.name = name;
        record.nibClass = nibClassOf<T>();
        record.assign = [member](NSObject* object) {
            T* typed = dynamic_cast<T*>(object);
            *member = typed;
            return typed != nullptr || object == nullptr;
        };
        if constexpr (std::is_base_of_v<NSWindow, T>) {
            if (factory)
                record.makeWindow = [factory]() -> NSRef<NSWindow> { return factory(); };
        }
        m_outlets.push_back(std::move(record));
    }
    // The handler is called with the sender (the control) each time the action is sent.
    void action(const std::string& name, NSAction handler) { m_actions[name] = std::move(handler); }
    template <typename Owner> void action(const std::string& name, void (Owner::*method)(NSObject*)) {
        Owner* self = static_cast<Owner*>(this);
        m_actions[name] = [self, method](NSObject* sender) { (self->*method)(sender); };
    }

    struct OutletRecord {
        std::string name;
        NSNibClass nibClass = NSNibClass::automatic;
        std::function<bool(NSObject*)> assign;
        std::function<NSRef<NSWindow>()> makeWindow;
    };
    const std::vector<OutletRecord>& outletRecords() const { return m_outlets; }
    const std::map<std::string, NSAction>& actionHandlers() const { return m_actions; }

  private:
    template <typename T> static constexpr NSNibClass nibClassOf() {
        if constexpr (std::is_base_of_v<NSWindow, T>)
            return NSNibClass::window;
        else if constexpr (std::is_base_of_v<NSPopUpButton, T>)
            return NSNibClass::popUpButton;
        else if constexpr (std::is_base_of_v<NSButton, T>)
            return NSNibClass::button;
        else if constexpr (std::is_base_of_v<NSTextField, T>)
            return NSNibClass::textField;
        else if constexpr (std::is_base_of_v<NSTableView, T>)
            return NSNibClass::tableView;
        else if constexpr (std::is_base_of_v<NSImageView, T>)
            return NSNibClass::imageView;
        else if constexpr (std::is_same_v<NSView, T>)
            return NSNibClass::view;
        else
            return NSNibClass::automatic;
    }

    std::string m_nibIdentifier;
    std::vector<OutletRecord> m_outlets;
    std::map<std::string, NSAction> m_actions;
};

class NSNib : public NSObject {
  public:
    // <name>.ui in the bundle's Resources (a localized copy in Resources/English.lproj first); null
    // when there is no such file.
    static NSRef<NSNib> createWithNibNamed(CFStringRef name, NSBundle* bundle);
    // Null when the file cannot be read.
    static NSRef<NSNib> createWithContentsOfFile(CFStringRef path);
    static NSRef<NSNib> createWithString(const std::string& uiDefinition);

    // Builds the objects of the file and connects them to the owners (the first owner that registers
    // an action gets it when the handler name is not qualified). False, with the reason on standard
    // error and nothing connected, when the file is not a valid interface definition or is loaded a
    // second time. Without a display nothing is built (false).
    bool instantiateWithOwners(const std::vector<NSNibOwner*>& owners);
    bool instantiateWithOwner(NSNibOwner* owner) { return instantiateWithOwners({owner}); }

    // The wrapped object with this id, null when none. Borrowed, as long as the NSNib lives.
    NSObject* objectWithIdentifier(const std::string& identifier) const;
    // The windows of the file (its top-level objects that are windows), in the file's order.
    std::vector<NSWindow*> topLevelWindows() const;
    // Actions named in the file that no owner registered (left unconnected), for diagnostics.
    const std::vector<std::string>& unconnectedActions() const { return m_unconnectedActions; }

  private:
    explicit NSNib(std::string uiDefinition);
    ~NSNib() override;
    NSRef<NSObject> wrap(GtkWidget* widget, NSNibClass nibClass,
                         const std::function<NSRef<NSWindow>()>& makeWindow);
    NSObject* wrapperOf(void* gobject) const;
    friend struct NSNibConnector;

    std::string m_definition;
    void* m_builder = nullptr; // the GtkBuilder
    std::map<std::string, NSRef<NSObject>> m_objects;
    std::map<void*, NSObject*> m_wrappers; // GObject to its wrapper
    std::vector<void*> m_closures;         // the GClosures of actions, invalidated with the NSNib
    std::vector<NSRef<NSWindow>> m_windows;
    std::vector<std::string> m_unconnectedActions;
    bool m_instantiated = false;
};

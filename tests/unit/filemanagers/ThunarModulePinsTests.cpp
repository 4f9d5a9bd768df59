// ThunarModulePinsTests.cpp - the modules behind providers kept loaded: a kept module holds a use of its
// own and is loaded once however often it is used and given up again, each module is kept once, and
// objects of static types are passed over. The modules are type modules that count their loads, used
// as Thunar's factory uses them.
#include "ThunarModulePins.h"

#include <gtest/gtest.h>

#include <string>

using filemanagers::thunar::keepTypePluginsInUse;

namespace {

struct CountingModule {
    GTypeModule parent;
    int loads;
    int unloads;
    GType providerType;
};
struct CountingModuleClass {
    GTypeModuleClass parent;
};

G_DEFINE_TYPE(CountingModule, counting_module, G_TYPE_TYPE_MODULE)

// Registers its provider type on every load, as an extension module does.
gboolean countingModuleLoad(GTypeModule* module) {
    auto* self = reinterpret_cast<CountingModule*>(module);
    ++self->loads;
    static const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   sizeof(GObject),      0,       nullptr, nullptr};
    std::string typeName = std::string(module->name) + "Provider";
    self->providerType =
        g_type_module_register_type(module, G_TYPE_OBJECT, typeName.c_str(), &info, GTypeFlags(0));
    return TRUE;
}

void countingModuleUnload(GTypeModule* module) {
    ++reinterpret_cast<CountingModule*>(module)->unloads;
}

void counting_module_class_init(CountingModuleClass* moduleClass) {
    moduleClass->parent.load = countingModuleLoad;
    moduleClass->parent.unload = countingModuleUnload;
}

void counting_module_init(CountingModule*) {}

// A module with a name of its own; a type module lives as long as the process once it registered a type.
CountingModule* newModule(const char* name) {
    auto* module = static_cast<CountingModule*>(g_object_new(counting_module_get_type(), nullptr));
    g_type_module_set_name(G_TYPE_MODULE(module), name);
    return module;
}

// One provider from the module, made the way Thunar's factory makes it: the module in use while the
// object is made, and given up once it is.
GObject* newProvider(CountingModule* module) {
    EXPECT_TRUE(g_type_module_use(G_TYPE_MODULE(module)));
    GObject* provider = G_OBJECT(g_object_new(module->providerType, nullptr));
    g_type_module_unuse(G_TYPE_MODULE(module));
    return provider;
}

// What the factory does each time it lists providers: uses the module and gives it up again.
void useAndGiveUp(CountingModule* module, int times) {
    for (int i = 0; i < times; ++i) {
        ASSERT_TRUE(g_type_module_use(G_TYPE_MODULE(module)));
        g_type_module_unuse(G_TYPE_MODULE(module));
    }
}

// GLib keeps the class of a module's type, and with it a use of the module, once an object of the type
// was made; Thunar's factory makes no provider of a module until it is asked for that kind of provider,
// and uses the module only while it lists them. The use kept here is the module's own, whatever GLib
// does with classes.
TEST(ThunarModulePins, AKeptModuleHoldsAUseOfItsOwnAndIsNotLoadedAgain) {
    CountingModule* module = newModule("KeptModule");
    GObject* provider = newProvider(module);
    guint classUses = G_TYPE_MODULE(module)->use_count;
    GList* providers = g_list_append(nullptr, provider);
    EXPECT_EQ(keepTypePluginsInUse(providers), 1u);
    g_list_free(providers);
    g_object_unref(provider);

    useAndGiveUp(module, 3);
    EXPECT_EQ(G_TYPE_MODULE(module)->use_count, classUses + 1);
    EXPECT_EQ(module->loads, 1);
    EXPECT_EQ(module->unloads, 0);
}

TEST(ThunarModulePins, EachModuleIsKeptOnceAndObjectsOfStaticTypesArePassedOver) {
    CountingModule* first = newModule("FirstOfTwoModules");
    CountingModule* second = newModule("SecondOfTwoModules");
    GObject* objects[] = {G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)), newProvider(first),
                          newProvider(first), newProvider(second)};
    guint firstUses = G_TYPE_MODULE(first)->use_count;
    guint secondUses = G_TYPE_MODULE(second)->use_count;
    GList* list = nullptr;
    for (GObject* object : objects)
        list = g_list_append(list, object);

    EXPECT_EQ(keepTypePluginsInUse(list), 2u);
    EXPECT_EQ(keepTypePluginsInUse(list), 0u); // listed again, as after a second idle turn
    g_list_free(list);
    for (GObject* object : objects)
        g_object_unref(object);

    EXPECT_EQ(G_TYPE_MODULE(first)->use_count, firstUses + 1);
    EXPECT_EQ(G_TYPE_MODULE(second)->use_count, secondUses + 1);
    useAndGiveUp(first, 2);
    useAndGiveUp(second, 2);
    for (CountingModule* module : {first, second}) {
        EXPECT_EQ(module->loads, 1);
        EXPECT_EQ(module->unloads, 0);
    }
}

} // namespace

// Binding the customer dispatch plug-in: loading its library when a tool set
// (or -all_dispa) asks for the customer rule, making the dispatcher and handing
// it the model, and releasing the library at reset.
#pragma once

#include <cstdint>

#include "shared/tavrin_records.h"

namespace tavrin {

// The customer dispatch plug-in, when a tool set asks for it.
struct PluginBinding {
  void *plugin_library = nullptr;      // handle of the loaded library; null: none
  DispatcherIf *dispatcher = nullptr;  // made by its factory; the library's to destroy
  bool customer_active = false;        // a tool set (or -all_dispa) asks for the customer rule
};

// Sets customer_active from the tool set rows and -all_dispa; when set, loads
// the plug-in library from beside the engine. False (reported, init_error set)
// when the library cannot be loaded.
bool load_plugin_if_needed();

// Makes the dispatcher and hands it the tool set rows, the run data and every
// priority list. False (reported, init_error set, library released) when the
// library has no factory.
bool bind_dispatcher();

// The part of binding after the dispatcher is made: tool set rows, run data,
// the three priority lists of every tool set, and the console and host lines.
void introduce_dispatcher(DispatcherIf &dispatcher_object);

// Releases the plug-in library if one is loaded. The dispatcher object is not
// destroyed by the engine; it goes with its library.
void unload_plugin();

}  // namespace tavrin

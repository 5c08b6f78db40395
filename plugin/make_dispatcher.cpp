// The plug-in's one export and the life of the dispatchers it makes.
//
// The engine never destroys a dispatcher (the interface has no destructor); it
// forgets it when it unloads this library. So the library owns what its factory
// made and releases it when it is unloaded, and an engine reset leaks nothing.
#include <memory>
#include <new>
#include <vector>

#include "plugin/dispatcher.h"

namespace brevandil {

// The dispatcher made last.
Dispatcher *dispatcher = nullptr;

namespace {

// Everything the factory made in this load of the library; destroyed when the
// library is unloaded (or the process ends).
struct MadeDispatchers {
  std::vector<std::unique_ptr<Dispatcher>> owned;
  ~MadeDispatchers() { dispatcher = nullptr; }
};
MadeDispatchers made;

}  // namespace

}  // namespace brevandil

extern "C" __attribute__((visibility("default"))) tavrin::DispatcherIf *make_dispatcher() noexcept
    __asm__("_MakeDispatcher");

extern "C" tavrin::DispatcherIf *make_dispatcher() noexcept {
  using brevandil::made;
  try {
    made.owned.reserve(made.owned.size() + 1);
    brevandil::dispatcher = new (std::nothrow) brevandil::Dispatcher();
    if (brevandil::dispatcher) made.owned.emplace_back(brevandil::dispatcher);
  } catch (...) {
    brevandil::dispatcher = nullptr;
  }
  return brevandil::dispatcher;
}

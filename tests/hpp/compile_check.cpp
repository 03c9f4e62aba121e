// Every template of the layer instantiated once, built under C++17 and C++20
// with -Wall -Wextra -pedantic -Werror; nothing here runs.
#include "exports/vantor.hpp"

#include <memory>
#include <mutex>

namespace {

using Probe = int WINAPI(int);

[[maybe_unused]] void UseEverything() {
  vantor::Library library;
  auto owned = std::make_unique<int>(1);
  vantor::Worker worker([value = 0](HWND, UINT, WPARAM, LPARAM) mutable -> LRESULT { return ++value; });
  worker.call([owned = std::move(owned)] { (void)*owned; });
  vantor::call(worker.thread_id(), [] {});
  vantor::call_main([] {});
  vantor::call_instance(1, [] {});
  vantor::yield([] {});
  vantor::Timer timer(1, [&worker] { worker.post(WM_NULL); });
  vantor::PlugIn plugIn("plug.zxt", {"Probe"});
  Probe* probe = plugIn.get<Probe>(0);
  (void)probe;
  vantor::Lock first;
  vantor::Lock second;
  std::scoped_lock both(first, second);
  const vantor::Profile profile = vantor::Profile::file("a.ini");
  (void)profile.get_string("s", "k");
}

}  // namespace

// Every template of the layer instantiated once, built under C++17 and C++20
// with -Wall -Wextra -pedantic -Werror; nothing here runs.
#include "exports/vantor.hpp"

#include <chrono>
#include <memory>
#include <string_view>
#include <system_error>
#include <mutex>

namespace {

using Probe = int WINAPI(int);

[[maybe_unused]] void UseEverything() {
  vantor::Library library;
  auto owned = std::make_unique<int>(1);
  vantor::Worker worker([value = 0](HWND, UINT, WPARAM, LPARAM) mutable -> LRESULT { return ++value; });
  (void)worker.call([owned = std::move(owned)] { (void)*owned; });
  (void)vantor::call(worker.thread_id(), [] {});
  (void)vantor::call_main([] {});
  (void)vantor::call_instance(1, [] {});
  (void)vantor::yield([] {});
  vantor::Timer timer(1, [&worker] { (void)worker.post(WM_NULL); });
  vantor::Timer chronoTimer(std::chrono::microseconds(1500), [] {});
  const vantor::SendResult sent = worker.send(WM_NULL, 0, 0, std::chrono::seconds(1));
  (void)sent.result();
  (void)worker.send(WM_NULL);
  vantor::PlugIn plugIn("plug.zxt", {"Probe"});
  Probe* probe = plugIn.get<Probe>(0);
  Probe* byName = plugIn.get<Probe>("Probe");
  (void)probe;
  (void)byName;
  const std::error_code code = vantor::errc::timeout;
  (void)(code == vantor::errc::timeout);
  vantor::Lock first;
  vantor::Lock second;
  std::scoped_lock both(first, second);
  const vantor::Profile profile = vantor::Profile::file("a.ini");
  (void)profile.get_string("s", "k");
  (void)profile.get_int_strict(std::string_view("s"), "k");
}

}  // namespace

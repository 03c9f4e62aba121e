// NoDestructor<T>: a global the runtime never destroys. The static runtime
// runs the destructors of globals on every process detach, process exit
// included, where a thread the exit killed may have left a table half-changed
// under its lock; walking it then can crash or loop. The library destroys
// these objects itself, on an unload only (Destroy, from DllMain).
#pragma once

#include <new>
#include <utility>

namespace vantor {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  T& operator*() { return *Get(); }
  T* operator->() { return Get(); }

  // On an unload, once no code of the library can use the object any more.
  void Destroy() { Get()->~T(); }

 private:
  T* Get() { return std::launder(reinterpret_cast<T*>(storage_)); }

  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace vantor

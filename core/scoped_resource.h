// The one move-only owner template for every kind of system handle: a
// traits type per kind says what "none" is and how one is closed. Platform-
// neutral, so that the engine's portable files own their handles with it too.
#pragma once

namespace vantor {

template <typename Traits>
class ScopedResource {
 public:
  using Value = typename Traits::Value;

  ScopedResource() = default;
  explicit ScopedResource(Value value) : value_(value) {}
  ~ScopedResource() { Close(); }

  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : value_(other.Release()) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  static bool IsHandleValid(Value value) { return Traits::IsValid(value); }
  bool IsValid() const { return Traits::IsValid(value_); }
  Value Get() const { return value_; }

  // For a creation function that writes the handle through a pointer.
  Value* Receive() {
    Close();
    return &value_;
  }
  Value Release() {
    const Value value = value_;
    value_ = Traits::Invalid();
    return value;
  }
  void Reset(Value value = Traits::Invalid()) {
    Close();
    value_ = value;
  }
  void Close() {
    if (IsValid()) Traits::Close(value_);
    value_ = Traits::Invalid();
  }

 private:
  Value value_ = Traits::Invalid();
};

}  // namespace vantor

#pragma once
// An operation that finishes in a later frame (a scene load, a web request).
//
// The engine advances it on the main thread; routines wait for it with
// `co_await eng::WaitFor(op)`. Progress runs from 0 to 1 and never goes down.
#include <memory>

namespace eng {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  float Progress() const { return progress_; }
  bool IsDone() const { return done_; }
  // While false, an operation that can hold back its last step (a scene load)
  // stops at 0.9 and does not finish.
  bool AllowActivation() const { return allow_activation_; }
  void SetAllowActivation(bool allow) { allow_activation_ = allow; }

 protected:
  void SetProgress(float p) {
    if (p > progress_) progress_ = p;
  }
  void Finish() {
    progress_ = 1.0f;
    done_ = true;
  }

 private:
  float progress_ = 0.0f;
  bool done_ = false;
  bool allow_activation_ = true;
};

using AsyncOp = std::shared_ptr<AsyncOperation>;

}  // namespace eng

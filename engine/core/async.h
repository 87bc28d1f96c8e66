#pragma once
// An operation that finishes in a later frame (a scene load, a web request).
//
// The engine advances it on the main thread; routines wait for it with
// `co_await eng::WaitFor(op)`. Progress runs from 0 to 1 and never goes down.
// It ends once: succeeded (progress 1) or failed (progress stays where it was;
// Error() says what could not be done and why). IsDone() is true either way,
// so waiters wake up; callers branch on Failed().
#include <memory>
#include <string>

namespace eng {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  float Progress() const { return progress_; }
  bool IsDone() const { return done_; }
  bool Succeeded() const { return done_ && !failed_; }
  bool Failed() const { return failed_; }
  // Empty unless Failed().
  const std::string& Error() const { return error_; }
  // While false, an operation that can hold back its last step (a scene load)
  // stops at 0.9 and does not finish.
  bool AllowActivation() const { return allow_activation_; }
  void SetAllowActivation(bool allow) { allow_activation_ = allow; }

 protected:
  void SetProgress(float p) {
    if (p > progress_) progress_ = p;
  }
  void Finish() {
    if (done_) return;
    progress_ = 1.0f;
    done_ = true;
  }
  void Fail(std::string error) {
    if (done_) return;
    error_ = std::move(error);
    failed_ = true;
    done_ = true;
  }

 private:
  float progress_ = 0.0f;
  bool done_ = false;
  bool failed_ = false;
  bool allow_activation_ = true;
  std::string error_;
};

using AsyncOp = std::shared_ptr<AsyncOperation>;

}  // namespace eng

#pragma once
// Callables with identity, so that a listener can be removed again.
//
// `Handler<Args...>` wraps a callable like std::function and adds an identity:
//  - a handler made from a lambda or function gets a fresh identity; its copies share it;
//  - a handler bound to an object's member function (`Handler<>::Bind(obj, &T::M)`)
//    is identified by (object, member), so binding the same pair twice gives equal handlers.
// Two handlers compare equal when their identities are equal. An empty handler equals
// only other empty handlers.
//
// `Event<Args...>` is an ordered list of handlers: Add appends, Remove takes out the most
// recently added equal one, Invoke calls them in order of addition on a snapshot, so a
// handler that adds or removes handlers during the call does not disturb it.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace eng {

namespace detail {
std::uint64_t NextHandlerId();
}

template <class... Args>
class Handler {
 public:
  Handler() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Handler> &&
                                              std::is_invocable_v<F&, Args...>>>
  Handler(F&& f) : fn_(std::forward<F>(f)), id_(detail::NextHandlerId()) {}  // NOLINT: implicit on purpose

  // Bound member function: identity is (object, member). The member may be
  // declared in a base of T; identity is taken at that base, so binding through
  // the derived or the base type gives equal handlers.
  template <class T, class U>
    requires std::is_base_of_v<U, T>
  static Handler Bind(T* obj, void (U::*member)(Args...)) {
    U* base = obj;
    Handler h;
    h.fn_ = [base, member](Args... a) { (base->*member)(std::forward<Args>(a)...); };
    h.target_ = base;
    static_assert(sizeof(member) <= sizeof(h.member_));
    std::memcpy(h.member_, &member, sizeof(member));
    h.member_size_ = sizeof(member);
    return h;
  }

  explicit operator bool() const { return static_cast<bool>(fn_); }
  void operator()(Args... a) const {
    if (fn_) fn_(std::forward<Args>(a)...);
  }
  friend bool operator==(const Handler& a, const Handler& b) {
    if (!a.fn_ || !b.fn_) return !a.fn_ && !b.fn_;
    if (a.target_ || b.target_) {
      return a.target_ == b.target_ && a.member_size_ == b.member_size_ &&
             std::memcmp(a.member_, b.member_, a.member_size_) == 0;
    }
    return a.id_ == b.id_;
  }

 private:
  std::function<void(Args...)> fn_;
  std::uint64_t id_ = 0;
  const void* target_ = nullptr;
  unsigned char member_[2 * sizeof(void*)] = {};
  std::size_t member_size_ = 0;
};

using Action = Handler<>;

template <class... Args>
class Event {
 public:
  void Add(Handler<Args...> h) { handlers_.push_back(std::move(h)); }
  // Removes the most recently added handler equal to `h`; nothing when there is none.
  void Remove(const Handler<Args...>& h) {
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
      if (*it == h) {
        handlers_.erase(std::next(it).base());
        return;
      }
    }
  }
  void Clear() { handlers_.clear(); }
  bool Empty() const { return handlers_.empty(); }
  std::size_t Count() const { return handlers_.size(); }
  void Invoke(Args... a) const {
    if (handlers_.empty()) return;
    auto snapshot = handlers_;
    for (const auto& h : snapshot) h(a...);
  }

 private:
  std::vector<Handler<Args...>> handlers_;
};

}  // namespace eng

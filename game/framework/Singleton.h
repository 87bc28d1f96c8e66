#pragma once
// One process-wide instance per type.
//
// SingletonMono<T>: a scene component of which the game keeps exactly one.
//   T::Instance() returns the live one: the stored instance, else any active T in
//   the loaded scenes, else a new object named after the type carrying a new T.
//   The first copy to be created keeps itself across scene loads; a later copy
//   destroys its whole object at once during its creation, before any other
//   callback. Derived types put their start-up work in OnInstanceCreate(), which
//   runs only for the copy that stays. Keeping across loads keeps the whole
//   root object, so a manager belongs on a root of its own.
// SingletonClass<T>: a plain object made on first access and kept for the process.
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/fields.h"

template <class T>
class SingletonMono : public eng::Component {
 public:
  static T* Instance() {
    if (T* live = instance.Get()) return live;
    instance = eng::FindComponent<T>();
    if (!instance) {
      eng::Object* obj = eng::CreateObject(eng::TypeNameOf<T>());
      obj->AddComponent<T>();  // its creation step stores it and keeps it across loads
    }
    return instance.Get();
  }

  void OnCreate() final {
    if (!instance) {
      instance = static_cast<T*>(this);
      Owner()->KeepAcrossLoads();
    } else if (instance.Get() != this) {
      GetEngine().DestroyNow(Owner());
      return;
    }
    OnInstanceCreate();
  }

 protected:
  // Creation work of the copy that stays.
  virtual void OnInstanceCreate() {}

  // Empty until set; reads as empty again once its object is destroyed.
  static inline eng::Ref<T> instance;
};

template <class T>
class SingletonClass {
 public:
  static T& Instance() {
    if (!instance) instance = std::make_unique<T>();
    return *instance;
  }
  // Tests only: forget the instance so the next access constructs a new one.
  static void ResetInstanceForTests() { instance.reset(); }

 protected:
  static inline std::unique_ptr<T> instance;
};

// Reference-counted objects: the root interface IBase, its implementation CBase and the smart pointer P.
#pragma once

#include <tavo/export.h>

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace tavo {

// Root of every reference-counted interface. Objects are created with new and owned by the P pointers that
// refer to them; the last release destroys the object.
class TAVO_API IBase {
 public:
  virtual ~IBase();
  virtual void addRef() const = 0;
  virtual void release() const = 0;
  // Asked before a P is cast to another type: false makes the cast give an empty P.
  virtual bool checkCastAllowed(const std::type_info& target) const = 0;
};

// The intrusive count. A new object starts at 0; the first P takes it to 1. Copying an object never copies its
// count: a copy is a new object with no owner yet.
//
// Only objects made with new may be held by P: the last release deletes the object. Every call that takes an
// object by pointer and keeps it (a setter, a constructor, an enumerator of a collection) holds it through P, so
// an object on the stack, a member or a static handed to one would be deleted although it was never allocated.
// Every build catches that: the operator new of CBase marks the objects it makes (the mark costs the constructor
// a look at this thread's pending allocations, and addRef one test of it), and addRef on an unmarked object
// throws CInvalidArgError instead; a call that keeps a reference checks first with requireMadeWithNew, so that
// the error names it.
class TAVO_API CBase : public virtual IBase {
 public:
  CBase() noexcept;
  CBase(const CBase&) noexcept;
  CBase& operator=(const CBase&) noexcept;
  ~CBase() override;

  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;

  void addRef() const override;
  void release() const override;
  // Every cast is allowed unless a class says otherwise.
  bool checkCastAllowed(const std::type_info& target) const override;
  long getRefCount() const noexcept;
  // Whether the operator new of CBase made the object, so that P may hold it.
  bool isMadeWithNew() const noexcept;

 protected:
  // Called by the last release.
  virtual void deleteThis() const;

 private:
  mutable std::atomic<long> refCount;
  // Whether the operator new of CBase made the object.
  bool madeByNew;
};

// For a call that keeps a reference to object, named function ("CClass::member"): throws CInvalidArgError, saying
// why, when object is a CBase that its operator new did not make. Null passes, and so does an object of another
// IBase implementation, which keeps no such mark.
TAVO_API void requireMadeWithNew(const IBase* object, const char* function);
// The same for an object whose class is known to be a CBase, whose mark needs no dynamic_cast to find.
TAVO_API void requireMadeWithNew(const CBase* object, const char* function);

// A nullable pointer that holds one reference. Copies share the object.
template <class T>
class P {
 public:
  P() noexcept : object(nullptr) {}
  P(std::nullptr_t) noexcept : object(nullptr) {}
  P(T* raw) : object(raw) { acquire(); }
  P(const P& other) : object(other.object) { acquire(); }
  P(P&& other) noexcept : object(other.object) { other.object = nullptr; }
  // Implicit for pointer conversions the language allows (a derived class to its base).
  template <class U, class = decltype(static_cast<T*>(std::declval<U*>()))>
  P(const P<U>& other) : object(other.get()) {
    acquire();
  }
  ~P() { releaseObject(); }

  P& operator=(const P& other) {
    P(other).swap(*this);
    return *this;
  }
  P& operator=(P&& other) noexcept {
    P(std::move(other)).swap(*this);
    return *this;
  }
  P& operator=(T* raw) {
    P(raw).swap(*this);
    return *this;
  }

  T* get() const noexcept { return object; }
  T* operator->() const noexcept { return object; }
  T& operator*() const noexcept { return *object; }
  explicit operator bool() const noexcept { return object != nullptr; }
  bool isNull() const noexcept { return object == nullptr; }
  void reset() noexcept { releaseObject(); }
  void swap(P& other) noexcept { std::swap(object, other.object); }

  // A P of another class over the same object: empty when the object refuses the cast (checkCastAllowed) or is
  // not of that class.
  template <class U>
  P<U> cast() const {
    if (object == nullptr || !object->checkCastAllowed(typeid(U))) {
      return P<U>();
    }
    return P<U>(castObject<U>());
  }

  template <class U>
  bool operator==(const P<U>& other) const noexcept {
    return object == other.get();
  }
  template <class U>
  bool operator!=(const P<U>& other) const noexcept {
    return object != other.get();
  }
  bool operator==(std::nullptr_t) const noexcept { return object == nullptr; }
  bool operator!=(std::nullptr_t) const noexcept { return object != nullptr; }

 private:
  // The object as a U. An object whose class is U itself, the common case, starts where its complete object
  // does, which needs no walk of the class hierarchy; any other takes the full dynamic_cast.
  template <class U>
  U* castObject() const {
    using CompleteObject = typename std::conditional<std::is_const<T>::value, const void, void>::type;
    if (typeid(*object) == typeid(U)) {
      return static_cast<U*>(dynamic_cast<CompleteObject*>(object));
    }
    return dynamic_cast<U*>(object);
  }
  void acquire() const {
    if (object != nullptr) {
      object->addRef();
    }
  }
  void releaseObject() noexcept {
    T* held = object;
    object = nullptr;
    if (held != nullptr) {
      held->release();
    }
  }

  T* object;
};

// object held for a call that keeps a reference to it, named function: requireMadeWithNew first, so that an object
// P may not hold is refused with an error that names the call.
template <class T>
P<T> keepReference(T* object, const char* function) {
  requireMadeWithNew(object, function);
  return P<T>(object);
}

// A new T made from args, held: the one-line form of P<T>(new T(args...)).
template <class T, class... Args>
P<T> make(Args&&... args) {
  return P<T>(new T(std::forward<Args>(args)...));
}

}  // namespace tavo

// The intrusive reference count of CBase, and the mark that tells an object made with new from any other: kept in
// every build, since a reference to any other object ends in a delete of memory that new never gave.
#include <tavo/base.h>

#include <tavo/errors.h>

#include <new>

namespace tavo {
namespace {

// The allocations of CBase's operator new on this thread whose objects are not constructed yet. Usually one; more
// while the arguments of a new-expression make objects of their own, which C++17 does after the allocation.
struct PendingAllocation {
  const unsigned char* start;
  std::size_t size;
};
constexpr std::size_t kMaxPendingAllocations = 64;
// One thread-local object, whose address each call looks up once: in a shared library every lookup of a
// thread-local is a call into the dynamic loader.
struct PendingAllocations {
  PendingAllocation entries[kMaxPendingAllocations] = {};
  std::size_t count = 0;
  // Set when an allocation found no room above; until the list empties, an object found in none is given the
  // benefit of the doubt rather than refused.
  bool overflowed = false;
};
thread_local PendingAllocations pendingAllocations;

void recordAllocation(void* memory, std::size_t size) {
  PendingAllocations& pending = pendingAllocations;
  if (pending.count == kMaxPendingAllocations) {
    pending.overflowed = true;
    return;
  }
  pending.entries[pending.count++] = {static_cast<const unsigned char*>(memory), size};
}

// Removes the allocation that holds object, newest first; true when one does (or when one may have gone
// unrecorded).
bool takeAllocationHolding(const void* object) {
  PendingAllocations& pending = pendingAllocations;
  const unsigned char* address = static_cast<const unsigned char*>(object);
  for (std::size_t index = pending.count; index-- > 0;) {
    const PendingAllocation& entry = pending.entries[index];
    if (address >= entry.start && address < entry.start + entry.size) {
      pending.entries[index] = pending.entries[--pending.count];
      return true;
    }
  }
  const bool unknown = pending.overflowed;
  if (pending.count == 0) {
    pending.overflowed = false;
  }
  return unknown;
}

String notMadeWithNewMessage(const char* what) {
  return String(what) +
         " that was not made with new (one on the stack, a member or a static); the last reference would delete "
         "it. Make it with new or tavo::make";
}

}  // namespace

IBase::~IBase() = default;

CBase::CBase() noexcept : refCount(0), madeByNew(takeAllocationHolding(this)) {}

// A copy is a new object: it starts without owners whatever the count of the original, and is marked by its own
// allocation.
CBase::CBase(const CBase&) noexcept : IBase(), refCount(0), madeByNew(takeAllocationHolding(this)) {}

CBase& CBase::operator=(const CBase&) noexcept { return *this; }

CBase::~CBase() = default;

void* CBase::operator new(std::size_t size) {
  void* memory = ::operator new(size);
  recordAllocation(memory, size);
  return memory;
}

// Also reached when a constructor throws, before the object could take its allocation off the list.
void CBase::operator delete(void* memory) noexcept {
  takeAllocationHolding(memory);
  ::operator delete(memory);
}

void CBase::addRef() const {
  if (!madeByNew) {
    throw CInvalidArgError("CBase::addRef", notMadeWithNewMessage("a reference is taken to an object"));
  }
  refCount.fetch_add(1, std::memory_order_relaxed);
}

void CBase::release() const {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    deleteThis();
  }
}

bool CBase::checkCastAllowed(const std::type_info&) const { return true; }

bool CBase::isMadeWithNew() const noexcept { return madeByNew; }

long CBase::getRefCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

void CBase::deleteThis() const { delete this; }

void requireMadeWithNew(const IBase* object, const char* function) {
  requireMadeWithNew(dynamic_cast<const CBase*>(object), function);
}

void requireMadeWithNew(const CBase* object, const char* function) {
  if (object != nullptr && !object->isMadeWithNew()) {
    throw CInvalidArgError(function, notMadeWithNewMessage("the call keeps a reference to an object"));
  }
}

}  // namespace tavo

// The intrusive reference count of CBase.
#include <tavo/base.h>

namespace tavo {

IBase::~IBase() = default;

CBase::CBase() noexcept : refCount(0) {}

// A copy is a new object: it starts without owners whatever the count of the original.
CBase::CBase(const CBase&) noexcept : IBase(), refCount(0) {}

CBase& CBase::operator=(const CBase&) noexcept { return *this; }

CBase::~CBase() = default;

void CBase::addRef() const { refCount.fetch_add(1, std::memory_order_relaxed); }

void CBase::release() const {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    deleteThis();
  }
}

bool CBase::checkCastAllowed(const std::type_info&) const { return true; }

long CBase::getRefCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

void CBase::deleteThis() const { delete this; }

}  // namespace tavo

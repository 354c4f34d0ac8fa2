// No exception leaves a Win32 call: with every allocation of the calling thread failing, the calls fail with
// ERROR_NOT_ENOUGH_MEMORY. This executable's operator new fails on request to show it.
#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {

// Per thread, so other threads go on allocating. It must be off whenever the test framework runs
// on this thread, because its messages allocate too.
thread_local bool allocationsFail = false;

// The throwing forms of operator new all end here. A size of 0 asks malloc for 1 byte, since
// malloc(0) may return null while operator new must return a usable pointer.
void* allocate(std::size_t size) {
  if (allocationsFail) {
    throw std::bad_alloc();
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms report failure by null; an exception out of a noexcept function would end the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
}
// Each replaced new takes its memory from malloc, so each delete must give it back through free,
// with the size or the nothrow tag ignored. Replacing only some of them could mix two allocators.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using quarn_winapi::sim::DriveRoot;
using quarn_winapi::sim::ScopedDriveRoot;
using quarn_winapi::sim::ScopedVolume;
using quarn_winapi::sim::Volume;

// The closing backslash belongs to the volume's name; the device path in the test is the same text
// without it.
const WideString kVolumeName = WINAPI_TEXT("\\\\?\\Volume{6b1f04d2-7c3e-4a8b-9e21-0c5d7a3f9b44}\\");

struct Outcome {
  bool failed;
  DWORD error;
};

// Runs the call while every allocation of this thread fails.
Outcome withoutMemory(const std::function<bool()>& callFails) {
  SetLastError(ERROR_SUCCESS);
  // The switch covers the call alone and is off again before the result is built. The
  // std::function is made beforehand, because making one may allocate.
  allocationsFail = true;
  bool failed = callFails();
  allocationsFail = false;
  return Outcome{failed, GetLastError()};
}

TEST(ExhaustedMemory, FailsTheCallsInsteadOfThrowing) {
#if defined(_WIN32)
  GTEST_SKIP() << "on Windows each DLL allocates through its own operator new, which a program cannot replace";
#endif
  // One simulated volume serves all the cases: a device of 4096 zero bytes, a folder it is mounted
  // on and the drive root V:\. The scoped objects must outlive the loop.
  Volume volume;
  volume.name = kVolumeName;
  volume.device.image.assign(4096, 0);
  volume.mountPoints = {WINAPI_TEXT("C:\\mnt\\volume\\")};
  ScopedVolume simulated(volume);
  ScopedDriveRoot root(DriveRoot{WINAPI_TEXT("V:\\"), DRIVE_FIXED, kVolumeName});
  const WideString devicePath = kVolumeName.substr(0, kVolumeName.size() - 1);
  // Each callable returns true when its call failed. Those that obtain a handle close it on
  // success, so it can run twice without leaving one open.
  struct Case {
    const char* name;
    std::function<bool()> callFails;
  };
  const Case cases[] = {
      {"CreateFileW",
       [&] {
         HANDLE device = CreateFileW(devicePath.c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
         return device == INVALID_HANDLE_VALUE || !CloseHandle(device);
       }},
      {"FindFirstVolumeW",
       [] {
         WCHAR name[MAX_PATH];
         HANDLE find = FindFirstVolumeW(name, MAX_PATH);
         return find == INVALID_HANDLE_VALUE || !FindVolumeClose(find);
       }},
      {"GetVolumeInformationW",
       [] {
         WCHAR label[MAX_PATH];
         return !GetVolumeInformationW(kVolumeName.c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0);
       }},
      {"GetVolumePathNamesForVolumeNameW",
       [] {
         WCHAR paths[MAX_PATH];
         DWORD length = 0;
         return !GetVolumePathNamesForVolumeNameW(kVolumeName.c_str(), paths, MAX_PATH, &length);
       }},
      {"GetLogicalDriveStringsW",
       [] {
         WCHAR roots[MAX_PATH];
         return GetLogicalDriveStringsW(MAX_PATH, roots) == 0;
       }},
      {"GetDriveTypeW", [] { return GetDriveTypeW(WINAPI_TEXT("C:\\mnt\\volume\\")) == DRIVE_UNKNOWN; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same callable runs twice. Failing without memory and succeeding with it shows that the
    // missing memory, and not a wrong argument, caused the first failure.
    Outcome outcome = withoutMemory(c.callFails);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.error, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(c.callFails()) << "fails with memory too";
  }
}

}  // namespace

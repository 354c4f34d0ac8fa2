// LoopDevice on Windows: there are no loop devices, so every one stays detached and says why.
#include "support/loop_device.h"

namespace quarn_test {

namespace {

const char kNoLoopDevices[] = "loop devices need a Linux host";

}  // namespace

LoopDevice::LoopDevice(const std::string& /*imagePath*/, unsigned /*sectorSize*/, bool /*scanPartitions*/)
    : skipReason(kNoLoopDevices) {}

LoopDevice::LoopDevice(const std::string& /*imagePath*/, const LoopWindow& /*window*/, unsigned /*sectorSize*/)
    : skipReason(kNoLoopDevices) {}

LoopDevice::~LoopDevice() = default;

bool LoopDevice::isAttached() const { return false; }

const std::string& LoopDevice::getPath() const { return path; }

const std::string& LoopDevice::getSkipReason() const { return skipReason; }

std::string LoopDevice::getPhysicalDrivePath() const { return std::string(); }

std::string LoopDevice::getVolumeName() const { return std::string(); }

}  // namespace quarn_test

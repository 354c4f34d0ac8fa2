// CVolumeID and CVolumePointer: a volume named by its volume name, or no volume.
#include <tavo/volumes.h>

namespace tavo {

// Wraps a volume name as a plain value, the empty name standing for no volume, and puts that value
// behind a pointer type whose test and comparisons rest on it. Equality compares the names as text
// and asks the system nothing.
CVolumeID::CVolumeID() {}

CVolumeID::CVolumeID(const String& name) : volumeName(name) {}

bool CVolumeID::isEmpty() const { return volumeName.isEmpty(); }

String CVolumeID::toString() const { return volumeName; }

bool CVolumeID::operator==(const CVolumeID& other) const { return volumeName == other.volumeName; }

bool CVolumeID::operator!=(const CVolumeID& other) const { return volumeName != other.volumeName; }

CVolumePointer::CVolumePointer() {}

CVolumePointer::CVolumePointer(const CVolumeID& volumeID) : id(volumeID) {}

// True for any non-empty name, whether or not such a volume exists.
bool CVolumePointer::refersToVolume() const { return !id.isEmpty(); }

const CVolumeID& CVolumePointer::getID() const { return id; }

bool CVolumePointer::operator==(const CVolumePointer& other) const { return id == other.id; }

bool CVolumePointer::operator!=(const CVolumePointer& other) const { return id != other.id; }

}  // namespace tavo

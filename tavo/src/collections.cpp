// The error of enumerators and indexes that are not on an element.
#include <tavo/collections.h>

namespace tavo {

void throwBadCollPosition(const char* function) { throw CBadCollPositionError(function); }

}  // namespace tavo

// Elsewhere the streams pass bytes unchanged and terminals take UTF-8 already.
#include "standard_streams.h"

namespace quarn_inspect {

void prepareStandardStreams() {}

}  // namespace quarn_inspect

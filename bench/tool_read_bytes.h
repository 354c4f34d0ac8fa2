// The bytes a whole run of the tool reads from a GPT image, with its layout check, against the image's two entry
// arrays: the check takes the primary array's CRC from the reader's own read, so that each array is read once.
#pragma once

#include "bench_image.h"

#include <string>

namespace bench {

// Traces `tool --check image` and `tool image` with strace and prints what they read beside the arrays' bytes;
// one line saying why where the host has no strace or the run fails.
void printToolReadBytes(const std::string& tool, const BenchImage& image);

}  // namespace bench

// The version of the quarn headers.
#pragma once

#define QUARN_VERSION_MAJOR 0
#define QUARN_VERSION_MINOR 1
#define QUARN_VERSION_PATCH 0
#define QUARN_VERSION_STRING "0.1.0"

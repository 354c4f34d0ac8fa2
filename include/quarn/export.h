// The export macro of the quarn library.
#pragma once

#if defined(_WIN32)
#if defined(QUARN_BUILDING)
#define QUARN_API __declspec(dllexport)
#else
#define QUARN_API __declspec(dllimport)
#endif
#else
#define QUARN_API __attribute__((visibility("default")))
#endif

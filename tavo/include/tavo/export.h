// The export macro of the tavo library.
#pragma once

#if defined(_WIN32)
#if defined(TAVO_BUILDING)
#define TAVO_API __declspec(dllexport)
#else
#define TAVO_API __declspec(dllimport)
#endif
#else
#define TAVO_API __attribute__((visibility("default")))
#endif

/* A program of the MSVC ABI over quarn_c.h alone: no C runtime, only kernel32 and the import library made from
 * the C functions' names, as a program built by MSVC or clang-cl would take them. It prints the --json --no-probe
 * document of disk.img in its working folder, or the error. */
#include <quarn/quarn_c.h>

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long count,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);

static const unsigned long kStandardOutput = (unsigned long)-11;

static unsigned long lengthOf(const char* text) {
  unsigned long length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

static void put(const char* text) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(kStandardOutput), text, lengthOf(text), &written, 0);
}

void start(void) {
  char* json = 0;
  char* error = 0;
  int code = quarn_read_layout_json("disk.img", QUARN_READ_NO_PROBE, &json, &error);
  put(code == QUARN_OK ? json : error);
  quarn_free(code == QUARN_OK ? json : error);
  ExitProcess(code == QUARN_OK ? 0 : 1);
}

/* On Windows the arguments come as UTF-16 (wmain; the narrow ones are in the ANSI code page, which loses what it
 * cannot spell) and are turned to the UTF-8 that quarn_c.h takes. Standard output and error are binary, so that a
 * document keeps its LF line ends and has the bytes the library made. */
#include "consumer_main.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static char* utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
  char* converted = size > 0 ? malloc((size_t)size) : NULL;
  if (converted == NULL || WideCharToMultiByte(CP_UTF8, 0, text, -1, converted, size, NULL, NULL) != size) {
    fprintf(stderr, "quarn_c_consumer: an argument is not UTF-16\n");
    exit(2);
  }
  return converted;
}

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  char** arguments = calloc((size_t)argc + 1, sizeof(char*));
  if (arguments == NULL) {
    return 2;
  }
  for (int i = 0; i < argc; ++i) {
    arguments[i] = utf8(argv[i]);
  }
  return consumerMain(argc, arguments);
}

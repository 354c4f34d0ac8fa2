/* A C11 program over quarn_c.h alone: prints the documents the C interface hands out, so that a test can hold
 * them against the tool's, reads one disk on several threads at once, each document the same, and writes a
 * layout from a file onto a target. Its threads are POSIX threads, which Linux and mingw-w64 (winpthreads) both
 * have. Its entry point is the host's (main_posix.c, main_windows.c), which hands it the arguments in UTF-8.
 * Usage: quarn_c_consumer version
 *        quarn_c_consumer read PATH [os] [no-probe]
 *        quarn_c_consumer check PATH
 *        quarn_c_consumer threads PATH COUNT
 *        quarn_c_consumer write TARGET LAYOUT_FILE [dry-run] [new-guids] [force]
 * write exits 0 when written, 3 when refused, 1 on any other failure. */
#include "consumer_main.h"

#include <quarn/quarn_c.h>

#include <pthread.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kMaxThreads = 16 };
/* Larger than any layout a test writes. */
enum { kMaxLayoutBytes = 1 << 20 };

/* Takes the result pointers, not their values: they are read once the call has set them. */
static int printed(int code, char** json, char** error) {
  if (code != QUARN_OK) {
    fprintf(stderr, "quarn_c_consumer: %d: %s\n", code, *error != NULL ? *error : "(no message)");
    quarn_free(*error);
    return 1;
  }
  fputs(*json, stdout);
  quarn_free(*json);
  return 0;
}

/* The flags named from argv[first] on. */
static unsigned namedFlags(int argc, char** argv, int first) {
  static const struct {
    const char* name;
    unsigned flag;
  } kNames[] = {{"os", QUARN_READ_OS},
                {"no-probe", QUARN_READ_NO_PROBE},
                {"dry-run", QUARN_WRITE_DRY_RUN},
                {"new-guids", QUARN_WRITE_NEW_GUIDS},
                {"force", QUARN_WRITE_FORCE}};
  unsigned flags = 0;
  for (int i = first; i < argc; ++i) {
    for (size_t n = 0; n < sizeof kNames / sizeof kNames[0]; ++n) {
      if (strcmp(argv[i], kNames[n].name) == 0) {
        flags |= kNames[n].flag;
      }
    }
  }
  return flags;
}

/* The whole file as a string the caller frees, or null. */
static char* readText(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) {
    return NULL;
  }
  char* text = malloc(kMaxLayoutBytes + 1);
  size_t length = text != NULL ? fread(text, 1, kMaxLayoutBytes, file) : 0;
  fclose(file);
  if (text != NULL) {
    text[length] = '\0';
  }
  return text;
}

static int writeFrom(const char* target, const char* layoutPath, unsigned flags) {
  char* layout = readText(layoutPath);
  if (layout == NULL) {
    fprintf(stderr, "quarn_c_consumer: cannot read %s\n", layoutPath);
    return 1;
  }
  char* error = NULL;
  int code = quarn_write_layout_json(target, layout, flags, &error);
  free(layout);
  if (code != QUARN_OK) {
    fprintf(stderr, "quarn_c_consumer: %d: %s\n", code, error != NULL ? error : "(no message)");
    quarn_free(error);
    return code == QUARN_ERROR_REFUSED ? 3 : 1;
  }
  return 0;
}

struct Reading {
  const char* path;
  char* json;
  int code;
};

static void* readOnThread(void* argument) {
  struct Reading* reading = argument;
  char* error = NULL;
  reading->code = quarn_read_layout_json(reading->path, 0, &reading->json, &error);
  quarn_free(error);
  return NULL;
}

/* Every thread's document equals the first, and none failed. */
static int readOnThreads(const char* path, int count) {
  if (count < 1 || count > kMaxThreads) {
    fprintf(stderr, "quarn_c_consumer: a thread count from 1 to %d\n", kMaxThreads);
    return 2;
  }
  struct Reading readings[kMaxThreads] = {{0}};
  pthread_t threads[kMaxThreads];
  for (int i = 0; i < count; ++i) {
    readings[i].path = path;
    if (pthread_create(&threads[i], NULL, readOnThread, &readings[i]) != 0) {
      fprintf(stderr, "quarn_c_consumer: no thread\n");
      return 1;
    }
  }
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    pthread_join(threads[i], NULL);
  }
  for (int i = 0; i < count; ++i) {
    if (readings[i].code != QUARN_OK || readings[0].code != QUARN_OK || strcmp(readings[i].json, readings[0].json) != 0) {
      fprintf(stderr, "quarn_c_consumer: thread %d read code %d or a different document\n", i, readings[i].code);
      ++failures;
    }
  }
  for (int i = 0; i < count; ++i) {
    quarn_free(readings[i].json);
  }
  return failures == 0 ? 0 : 1;
}

int consumerMain(int argc, char** argv) {
  char* json = NULL;
  char* error = NULL;
  if (argc == 2 && strcmp(argv[1], "version") == 0) {
    puts(quarn_version());
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "read") == 0) {
    return printed(quarn_read_layout_json(argv[2], namedFlags(argc, argv, 3), &json, &error), &json, &error);
  }
  if (argc == 3 && strcmp(argv[1], "check") == 0) {
    return printed(quarn_check_layout_json(argv[2], 0, &json, &error), &json, &error);
  }
  if (argc == 4 && strcmp(argv[1], "threads") == 0) {
    return readOnThreads(argv[2], atoi(argv[3]));
  }
  if (argc >= 4 && strcmp(argv[1], "write") == 0) {
    return writeFrom(argv[2], argv[3], namedFlags(argc, argv, 4));
  }
  fprintf(stderr,
          "usage: quarn_c_consumer version | read PATH [os] [no-probe] | check PATH | threads PATH COUNT | write "
          "TARGET LAYOUT_FILE [dry-run] [new-guids] [force]\n");
  return 2;
}

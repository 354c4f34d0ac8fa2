/* The C interface of quarn: the documents of a disk's layout and of its layout check, as JSON text, for any
 * compiler and any language that calls C. It throws nothing: every failure is a return code and a message.
 *
 * Text is UTF-8 both ways: paths in, documents and messages out. What a call hands out belongs to the caller,
 * who frees it with quarn_free.
 *
 * Threads: quarn_version may be called at any time. quarn_read_layout_json and quarn_check_layout_json only read;
 * they may run on several threads at once, on the same disk or on different ones, each call opening the disk on
 * its own.
 * The library's log of errors it goes on without is one for the process; a call that logs may run beside others. */
#ifndef QUARN_QUARN_C_H
#define QUARN_QUARN_C_H

#if defined(_WIN32)
#if defined(QUARN_BUILDING)
#define QUARN_C_API __declspec(dllexport)
#else
#define QUARN_C_API __declspec(dllimport)
#endif
#else
#define QUARN_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of quarn_read_layout_json. */
/* The layout as the system reads it, in place of the library's own reading of the disk's blocks. */
#define QUARN_READ_OS 0x1u
/* Without looking at what each partition holds: its file system, label and UUID are null. */
#define QUARN_READ_NO_PROBE 0x2u

/* Return codes. 0 is success; a positive code is the system error code the failure carries, as the library's
 * system layer gives it on every host (Windows' codes: 2 a file that is not there, 3 a path, 5 access denied); a
 * negative one is one of these. */
#define QUARN_OK 0
/* A failure that carries no system error code: the message says what it was. */
#define QUARN_ERROR_FAILED (-1)
/* A null pointer where text or a result belongs, or a flag the call does not know. */
#define QUARN_ERROR_ARGUMENT (-2)
/* Memory ran out. */
#define QUARN_ERROR_NO_MEMORY (-3)

/* The library's version, "major.minor.patch"; static text, not to be freed. */
QUARN_C_API const char* quarn_version(void);

/* The layout document of the disk or image at path: {"path", "reader", "geometry", "default", "mbr", "gpt",
 * "findings", "block0", "version", "schema_version"}, as quarn-inspect --json prints it (with QUARN_READ_OS, as
 * --os --json does; with QUARN_READ_NO_PROBE, as --no-probe does). Returns 0 and sets *json; else a non-zero code
 * and sets *error to the message (when error is not null). */
QUARN_C_API int quarn_read_layout_json(const char* path, unsigned flags, char** json, char** error);

/* The layout check's document of the disk or image at path: {"path", "findings", "schema_version"}, as
 * quarn-inspect --check --json prints it. flags is 0. Returns 0 and sets *json (a disk with error findings
 * is a success: its findings say so); else a non-zero code and sets *error to the message. */
QUARN_C_API int quarn_check_layout_json(const char* path, unsigned flags, char** json, char** error);

/* Frees what a call handed out; null is ignored. */
QUARN_C_API void quarn_free(void* p);

#ifdef __cplusplus
}
#endif

#endif /* QUARN_QUARN_C_H */

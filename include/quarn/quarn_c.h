/* The C interface of quarn: the documents of a disk's layout and of its layout check, as JSON text, and the
 * writing of a layout onto a disk, for any compiler and any language that calls C. It throws nothing: every failure is a return code and a message.
 *
 * Text is UTF-8 both ways: paths in, documents and messages out. What a call hands out belongs to the caller,
 * who frees it with quarn_free.
 *
 * Threads: quarn_version may be called at any time. quarn_read_layout_json and quarn_check_layout_json only read;
 * they may run on several threads at once, on the same disk or on different ones, each call opening the disk on
 * its own. quarn_write_layout_json may run beside the reading calls and beside writes onto other targets; two
 * writes onto the same target at once are the caller's to prevent (each judges the target as it found it), and
 * a read of a target being written may see the old table or the new one.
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

/* Flags of quarn_write_layout_json. */
/* Judge the write and write nothing: the target is opened for reading only. */
#define QUARN_WRITE_DRY_RUN 0x1u
/* A new disk GUID and new partition GUIDs (a new disk signature for an MBR), for a clone of the dumped disk. */
#define QUARN_WRITE_NEW_GUIDS 0x2u
/* Write even where the layout check finds an error in the result or a mounted volume lies on the target. */
#define QUARN_WRITE_FORCE 0x4u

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
/* A write refused for what it would do, nothing written: the writer refuses the layout for the target (partitions
 * that overlap or do not fit), the layout check finds an error in the result, or a mounted volume lies on the
 * target; the last two unless QUARN_WRITE_FORCE. */
#define QUARN_ERROR_REFUSED (-4)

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

/* Writes the partition table that layout states onto the disk or image at target (UTF-8), as quarn-write --from
 * does: layout is the text quarn-inspect --json prints (its default table) or an sfdisk -d dump; partitions it
 * leaves without a start or a size are placed in the free space, identities it leaves out are made at random.
 * The result is judged over an in-memory view of the target before anything is written. With QUARN_WRITE_DRY_RUN
 * nothing is written. Returns 0 when the table is written (or, with QUARN_WRITE_DRY_RUN, would be); else a
 * non-zero code (QUARN_ERROR_REFUSED for a refusal) and sets *error to the message, as quarn-write prints it
 * (when error is not null): nothing is written then. On a device the system is asked to reload the table; a
 * refusal there is logged, since the table is written. */
QUARN_C_API int quarn_write_layout_json(const char* target, const char* layout, unsigned flags, char** error);

/* Frees what a call handed out; null is ignored. */
QUARN_C_API void quarn_free(void* p);

#ifdef __cplusplus
}
#endif

#endif /* QUARN_QUARN_C_H */

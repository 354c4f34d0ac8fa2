// Every public header of quarn.
#pragma once

#include <quarn/disk_signature.h>
#include <quarn/export.h>
#include <quarn/extents.h>
#include <quarn/filesystem_probe.h>
#include <quarn/filesystems.h>
#include <quarn/gpt.h>
#include <quarn/layout_check.h>
#include <quarn/layout_writers.h>
#include <quarn/mbr.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/stream_geometry.h>
#include <quarn/tables.h>
#include <quarn/type_names.h>
#include <quarn/version.h>
#include <quarn/volumes.h>

// Every public header of tavo.
#pragma once

#include <tavo/base.h>
#include <tavo/buffer.h>
#include <tavo/collections.h>
#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/export.h>
#include <tavo/file_handle.h>
#include <tavo/log.h>
#include <tavo/streams.h>
#include <tavo/string.h>
#include <tavo/sync.h>
#include <tavo/unique_id.h>
#include <tavo/volume_stream.h>
#include <tavo/volumes.h>

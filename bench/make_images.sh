#!/bin/sh
# Makes the disk images of the benchmark with sfdisk: make_images.sh DIR
set -eu

dir=$1
here=$(dirname "$(realpath "$0")")
mkdir -p "$dir"
cd "$dir"

# Eight named partitions of 8 MiB each, from 1 MiB on; offsets count in sectors of the given size.
named_partitions() {
  sector=$1
  mib=$((1048576 / sector))
  for i in 1 2 3 4 5 6 7 8; do
    echo "start=$((i * 8 * mib)), size=$((8 * mib)), type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=\"data volume $i\""
  done
}

gpt_script() {
  echo "label: gpt"
  echo "table-length: $2"
  named_partitions "$1"
}

gpt() {
  image=$1 entries=$2
  rm -f "$image"
  truncate -s 80M "$image"
  gpt_script 512 "$entries" | sfdisk --quiet --no-reread --no-tell-kernel "$image" >/dev/null
}

# sfdisk takes the sector size from the device, so a 4096-byte-sector table is written through a loop device.
gpt_4k() {
  image=$1 entries=$2
  rm -f "$image"
  truncate -s 80M "$image"
  loop=$(losetup --sector-size 4096 --find --show "$image")
  status=0
  gpt_script 4096 "$entries" | sfdisk --quiet --no-reread --no-tell-kernel "$loop" >/dev/null || status=$?
  losetup --detach "$loop"
  return $status
}

# The sample image of `make demo`: a GPT of three named partitions, none of them formatted.
sh "$here/../tools/quarn-inspect/make-demo-image.sh" demo.img >/dev/null

rm -f mbr.img
truncate -s 80M mbr.img
sfdisk --quiet --no-reread --no-tell-kernel mbr.img >/dev/null <<'SCRIPT'
label: dos
label-id: 0x1f0c0ffe
start=2048, size=16384, type=c, bootable
start=18432, size=16384, type=83
start=34816, size=16384, type=7
start=51200, size=16384, type=82
SCRIPT

# One primary partition and an extended one holding three logical drives: a chain of three extended boot records.
rm -f mbr-logical.img
truncate -s 80M mbr-logical.img
sfdisk --quiet --no-reread --no-tell-kernel mbr-logical.img >/dev/null <<'SCRIPT'
label: dos
label-id: 0x2e0c0ffe
start=2048, size=16384, type=83
start=18432, type=5
size=16384, type=83
size=16384, type=7
size=16384, type=c
SCRIPT

gpt gpt128.img 128
gpt_4k gpt128-4k.img 128
gpt gpt1024.img 1024
gpt gpt4096.img 4096
gpt gpt16384.img 16384

# The primary header's signature broken: readers must fall back to the backup header in the last block.
cp gpt128.img gpt128-backup.img
printf 'X' | dd of=gpt128-backup.img bs=1 seek=512 conv=notrunc status=none

# A 10 TiB sparse disk of 128 partitions, made by sgdisk, with a small ext4 in the first and nothing in the others:
# the file system probe's dearest case on a large disk.
rm -f gpt128-sparse.img
truncate -s 10T gpt128-sparse.img
new_partitions=""
for i in $(seq 1 128); do
  new_partitions="$new_partitions --new=$i:0:+79G"
done
# shellcheck disable=SC2086
sgdisk $new_partitions gpt128-sparse.img >/dev/null
mkfs.ext4 -q -F -E offset=1048576 gpt128-sparse.img 16M

# The dump that the writer and sfdisk both restore, and the image of the same size they restore it onto.
sfdisk --dump gpt128.img >gpt128.dump
rm -f restore-target.img
truncate -s 80M restore-target.img

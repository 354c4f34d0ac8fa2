#!/usr/bin/env bash
# Makes the seed inputs of the fuzz targets in OUT/<target>/: images made by sfdisk, sgdisk, mkfs.fat and
# mkfs.exfat, cut to the bytes each target reads, behind the few bytes of settings each target takes first.
set -euo pipefail
out=$1
rm -rf "$out"
for target in mbr_sector mbr_extended_header gpt_header gpt_entry raw_reader filesystem_headers disk_signature \
  mbr_writer os_reader filesystem_probe; do
  mkdir -p "$out/$target"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# prefixed OUTFILE PREFIX_HEX FILE [COUNT [SKIP]]: PREFIX bytes, then COUNT bytes of FILE from SKIP.
prefixed() {
  local file=$1 prefix=$2 source=$3 count=${4:-} skip=${5:-0}
  printf "$prefix" >"$file"
  if [ -n "$count" ]; then
    dd if="$source" iflag=skip_bytes,count_bytes skip="$skip" count="$count" bs=64K status=none >>"$file"
  else
    cat "$source" >>"$file"
  fi
}
# le64 N: eight little-endian bytes as a printf escape string.
le64() {
  local n=$1 s="" i
  for i in 0 1 2 3 4 5 6 7; do s="$s\\x$(printf %02x $(((n >> (8 * i)) & 255)))"; done
  printf '%s' "$s"
}

# le32 N: four little-endian bytes as a printf escape string.
le32() {
  local n=$1 s="" i
  for i in 0 1 2 3; do s="$s\\x$(printf %02x $(((n >> (8 * i)) & 255)))"; done
  printf '%s' "$s"
}
# zeros N: N zero bytes on stdout.
zeros() { head -c "$1" /dev/zero; }

make_image() {  # make_image NAME SECTOR_SIZE SCRIPT; 4096-byte sectors need a loop device, skipped without one
  local image="$tmp/$1.img" target device=""
  truncate -s 96K "$image"
  target=$image
  if [ "$2" != 512 ]; then
    device=$(losetup --find --show --sector-size "$2" "$image" 2>/dev/null) || { rm -f "$image"; return 0; }
    target=$device
  fi
  printf '%s' "$3" | sfdisk --quiet --no-reread --no-tell-kernel "$target" >/dev/null
  [ -z "$device" ] || losetup -d "$device"
}
make_image mbr 512 $'label: dos\nstart=64, size=32, type=7, bootable\nstart=96, size=32, type=c\nstart=128, type=5\nstart=136, size=32, type=83\n'
make_image gpt 512 $'label: gpt\nstart=40, size=40, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name="EFI system"\nstart=80, size=40, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name="root", attrs="RequiredPartition"\n'
make_image gpt4k 4096 $'label: gpt\nstart=8, size=8, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name="data"\n'
make_image gptsmall 512 $'label: gpt\ntable-length: 4\nstart=40, size=64, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name="small"\n'
cp "$tmp/gpt.img" "$tmp/hybrid.img"
sgdisk --hybrid=1 "$tmp/hybrid.img" >/dev/null 2>&1 || true
cp "$tmp/gpt.img" "$tmp/badprimary.img"
printf 'XXXX' | dd of="$tmp/badprimary.img" bs=1 seek=528 conv=notrunc status=none

for image in mbr gpt hybrid badprimary gptsmall; do
  prefixed "$out/mbr_sector/$image" '\x00' "$tmp/$image.img" 512
  prefixed "$out/raw_reader/$image" "\\x00$(le64 0)" "$tmp/$image.img"
  prefixed "$out/raw_reader/$image-long" "\\x02$(le64 4096)" "$tmp/$image.img" 65536
  prefixed "$out/disk_signature/$image" '\x02' "$tmp/$image.img" 1024
done
if [ -f "$tmp/gpt4k.img" ]; then
  prefixed "$out/mbr_sector/gpt4k" '\x01' "$tmp/gpt4k.img" 4096
  prefixed "$out/raw_reader/gpt4k" "\\x01$(le64 0)" "$tmp/gpt4k.img"
  prefixed "$out/disk_signature/gpt4k" '\x03' "$tmp/gpt4k.img" 8192
  prefixed "$out/gpt_header/gpt4k" '' "$tmp/gpt4k.img" 4096 4096
fi
prefixed "$out/disk_signature/mbr-format" '\x00' "$tmp/mbr.img" 512
prefixed "$out/gpt_header/gpt" '' "$tmp/gpt.img" 512 512
prefixed "$out/gpt_header/badprimary" '' "$tmp/badprimary.img" 512 512
prefixed "$out/gpt_entry/used" '\x40\x00' "$tmp/gpt.img" 128 1024
prefixed "$out/gpt_entry/named" '\x40\x00' "$tmp/gpt.img" 256 1024
# The extended boot record sfdisk wrote at the start of the extended partition.
prefixed "$out/mbr_extended_header/ebr" '' "$tmp/mbr.img" 512 $((128 * 512))
prefixed "$out/mbr_extended_header/mbr" '' "$tmp/mbr.img" 512

# Layout check inputs: the raw reader's images, each whole and as the start of a longer disk.
mkdir -p "$out/layout_check"
for image in mbr gpt hybrid badprimary gptsmall; do
  prefixed "$out/layout_check/$image" "\\x00$(le64 0)" "$tmp/$image.img"
  prefixed "$out/layout_check/$image-long" "\\x02$(le64 4096)" "$tmp/$image.img" 65536
done
# The host's drive layout takes the same disk images.
mkdir -p "$out/drive_layout"
cp "$out/layout_check/"* "$out/drive_layout/"

# GPT writer inputs: the settings byte, the disk's blocks, the shape's settings and the disk GUID, then the
# partitions, each with its number, start, length, GUIDs, attributes and name.
mkdir -p "$out/gpt_writer"
guid() { printf '\\x01'; for i in $(seq 16); do printf '\\x%02x' "$1"; done; }
gpt_partition() {  # gpt_partition NUMBER START LENGTH NAME: the start and length doubled, as the target halves them
  printf '\\x%02x%s%s%s%s%s\\x%02x%s' "$1" "$(le64 $(($2 * 2)))" "$(le64 $(($3 * 2)))" "$(guid 17)" "$(guid 34)" \
    "$(le64 5)" "${#4}" "$4"
}
printf "\\x00$(le64 2048)\\x00$(guid 51)\\x02$(gpt_partition 2 34 1000 root)$(gpt_partition 5 1100 500 data)" \
  >"$out/gpt_writer/two-partitions"
printf "\\x01$(le64 256)\\x03\\x10\\x01$(guid 68)\\x01$(gpt_partition 1 8 100 efi)" >"$out/gpt_writer/4096-small-array"

boot_sector() {  # boot_sector NAME MKFS_COMMAND...
  local name=$1 image="$tmp/$1.fs"
  shift
  rm -f "$image"
  truncate -s 64M "$image"
  "$@" "$image" >/dev/null 2>&1 || return 0
  dd if="$image" bs=4096 count=1 status=none >"$out/filesystem_headers/$name"
}
boot_sector fat12 mkfs.fat -F 12
boot_sector fat16 mkfs.fat -F 16
boot_sector fat32 mkfs.fat -F 32
boot_sector fat32-4k mkfs.fat -F 32 -S 4096
boot_sector exfat mkfs.exfat

# File system probe inputs: the first 72 KiB of a volume of each kind, as a partition at block 0 of a 512-byte
# disk that ends with the image (mode byte 0, eight unused length bytes).
probe_seed() {  # probe_seed NAME SIZE MKFS_COMMAND...
  local name=$1 size=$2 image="$tmp/$1.probe"
  shift 2
  rm -f "$image"
  truncate -s "$size" "$image"
  "$@" "$image" >/dev/null 2>&1 || return 0
  prefixed "$out/filesystem_probe/$name" "\\x00$(le64 0)" "$image" $((72 * 1024))
}
probe_seed fat32 64M mkfs.fat -F 32 -n SEED
probe_seed exfat 64M mkfs.exfat -L seed
probe_seed ntfs 64M mkntfs -F -Q -q -L seed
probe_seed ext4 32M mkfs.ext4 -q -L seed
probe_seed xfs 300M mkfs.xfs -q -L seed
probe_seed btrfs 128M mkfs.btrfs -q -L seed
probe_seed swap 8M mkswap -L seed
probe_seed luks2 32M sh -c 'printf pw | cryptsetup luksFormat --type luks2 --batch-mode --pbkdf pbkdf2 \
  --pbkdf-force-iterations 1000 "$0" -'
[ ! -f "$out/filesystem_headers/fat32" ] ||
  prefixed "$out/raw_reader/wholedisk-fat32" "\\x00$(le64 0)" "$out/filesystem_headers/fat32"

# Writer inputs: signature, count, then per partition flags, start, length and type.
printf '\x78\x56\x34\x12\x00\x00\x00\x00\x02\x01\x00\x08\x00\x00\x00\x00\x00\x00\x00\x20\x03\x00\x00\x00\x00\x00\x07\x02\x00\x28\x03\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x83' \
  >"$out/mbr_writer/two"
printf '\x01\x00\x00\x00\x00\x00\x00\x00\x05\x04\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\xee' \
  >"$out/mbr_writer/wide"

# Operating-system reader inputs: the block-size byte, the length of the layout answer, the answer (a 48-byte
# DRIVE_LAYOUT_INFORMATION_EX header, then 144-byte PARTITION_INFORMATION_EX entries), then the disk image.
# mbr_entry START LENGTH TYPE BOOT (bytes, bytes, type byte, boot indicator).
mbr_entry() {
  printf "$(le32 0)$(le32 0)$(le64 "$1")$(le64 "$2")$(le32 0)\\x00\\x00\\x00\\x00\\x$3\\x$4"
  zeros 110
}
# gpt_entry START LENGTH NAME (ASCII, up to 36 characters).
gpt_entry() {
  local name=$3 i
  printf "$(le32 1)$(le32 0)$(le64 "$1")$(le64 "$2")$(le32 0)$(le32 0)"
  printf '\xa2\xa0\xd0\xeb\xe5\xb9\x33\x44\x87\xc0\x68\xb6\xb7\x26\x99\xc7'
  zeros 24
  for ((i = 0; i < ${#name}; i++)); do printf '%s\x00' "${name:i:1}"; done
  zeros $((72 - 2 * ${#name}))
}
os_reader_seed() {  # os_reader_seed NAME MODE LAYOUT_FILE IMAGE_FILE
  printf "\\x$2$(le32 "$(stat -c %s "$3")")" >"$out/os_reader/$1"
  cat "$3" >>"$out/os_reader/$1"
  [ -z "$4" ] || dd if="$4" bs=64K count=2 status=none >>"$out/os_reader/$1"
}
{
  printf "$(le32 0)$(le32 8)$(le32 0x1234abcd)"
  zeros 36
  mbr_entry $((64 * 512)) $((32 * 512)) 07 80
  mbr_entry $((128 * 512)) $((64 * 512)) 0f 00
  mbr_entry 0 0 00 00
  mbr_entry 0 0 00 00
  mbr_entry $((130 * 512)) $((16 * 512)) 83 00
  mbr_entry $((160 * 512)) $((32 * 512)) 05 00
  mbr_entry $((162 * 512)) $((16 * 512)) 0c 00
  mbr_entry $((128 * 512)) $((64 * 512)) 05 00
} >"$tmp/mbr.layout"
os_reader_seed mbr 00 "$tmp/mbr.layout" ""
{
  printf "$(le32 1)$(le32 2)"
  printf '\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10'
  zeros 24
  gpt_entry $((40 * 512)) $((40 * 512)) "EFI system"
  gpt_entry $((80 * 512)) $((40 * 512)) "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
} >"$tmp/gpt.layout"
os_reader_seed gpt 00 "$tmp/gpt.layout" "$tmp/gpt.img"
{
  printf "$(le32 2)$(le32 0)"
  zeros 40
} >"$tmp/raw.layout"
os_reader_seed raw 01 "$tmp/raw.layout" ""

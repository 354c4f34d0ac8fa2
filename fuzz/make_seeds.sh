#!/usr/bin/env bash
# Makes the seed inputs of the fuzz targets in OUT/<target>/: images made by sfdisk, sgdisk, mkfs.fat and
# mkfs.exfat, cut to the bytes each target reads, behind the few bytes of settings each target takes first.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"/{mbr_sector,mbr_extended_header,gpt_header,gpt_entry,raw_reader,filesystem_headers,disk_signature,mbr_writer}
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
[ ! -f "$out/filesystem_headers/fat32" ] ||
  prefixed "$out/raw_reader/wholedisk-fat32" "\\x00$(le64 0)" "$out/filesystem_headers/fat32"

# Writer inputs: signature, count, then per partition flags, start, length and type.
printf '\x78\x56\x34\x12\x00\x00\x00\x00\x02\x01\x00\x08\x00\x00\x00\x00\x00\x00\x00\x20\x03\x00\x00\x00\x00\x00\x07\x02\x00\x28\x03\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x83' \
  >"$out/mbr_writer/two"
printf '\x01\x00\x00\x00\x00\x00\x00\x00\x05\x04\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\xee' \
  >"$out/mbr_writer/wide"

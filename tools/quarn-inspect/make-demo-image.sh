#!/bin/sh
# Makes a small sample disk image: a GPT of 512-byte blocks with an EFI system, a Linux filesystem and a basic
# data partition, each named.
set -eu
PATH="$PATH:/usr/sbin:/sbin"

if [ $# -ne 1 ]; then
  echo "usage: $0 IMAGE" >&2
  exit 2
fi
image=$1

mkdir -p "$(dirname "$image")"
rm -f "$image"
truncate -s 64M "$image"
sfdisk --quiet "$image" <<'LAYOUT'
label: gpt
start=2048, size=16MiB, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name="EFI system"
size=24MiB, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name="Linux root"
type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name="Shared data"
LAYOUT
echo "$image: 64 MiB GPT image with 3 partitions"

#!/bin/bash
# The Windows quarn-inspect.exe, under Wine, prints the same documents with the same exit codes as the Linux tool
# on the same images, once each side's image path is replaced by IMAGE. The images are made here by sfdisk and
# sgdisk, so the check runs only on a Linux host that has them and the Linux tool.
# usage: windows_agreement.sh LINUX_TOOL WINDOWS_TOOL EMULATOR...
source "$(dirname "$0")/../support/script_setup.sh"

linux_tool=$1
windows_tool=$2
shift 2
emulator=("$@")
for needed in sfdisk sgdisk losetup; do
  if ! command -v "$needed" >/dev/null; then
    skip_because "$needed is not installed"
  fi
done
if [[ $(id -u) -ne 0 ]]; then
  skip_because "the 4096-byte-sector image is written through a loop device, which needs root"
fi
if [[ ! -x $linux_tool ]]; then
  skip_because "the Linux tool $linux_tool is not built"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each image: its name, its size, and the command that lays it out ($image is its path).
make_image() {
  local name=$1 size=$2 layout=$3
  image=$work/$name.img
  truncate -s "$size" "$image"
  if ! eval "$layout" >/dev/null; then
    echo "cannot make the image $name"
    exit 1
  fi
}
make_image mbr-logicals 64M "printf 'label: dos\n,8M,83\n,8M,7\n,,5\n,8M,83\n,,b\n' | sfdisk --quiet \"\$image\""
make_image gpt-named 64M "sgdisk -n1:2048:+16M -t1:ef00 -c1:'EFI system' -n2:0:+24M -t2:8300 -c2:'Linux root' \
  -n3:0:0 -t3:0700 -c3:'Shared data' \"\$image\""
# sfdisk takes the sector size from the device: the 4096-byte-sector table is written through a loop device.
gpt_4096_layout() {
  local loop status=0
  loop=$(losetup --sector-size 4096 --find --show "$image") || return 1
  printf 'label: gpt\n,4M,L\n,,L\n' | sfdisk --quiet --no-reread --no-tell-kernel "$loop" || status=$?
  losetup -d "$loop"
  return $status
}
make_image gpt-4096 64M gpt_4096_layout
# A GPT whose primary header is damaged: the tool falls back to the alternate one and reports it.
make_image gpt-damaged 64M "sgdisk -n1:2048:+8M -c1:'kept' \"\$image\" && printf 'XXXX' | dd of=\"\$image\" bs=1 \
  seek=\$((512 + 16)) conv=notrunc status=none"
make_image no-table 8M "true"
# A name outside every ANSI code page, for the image and its partitions: the tool must take its argument, open the
# file and print the names without a character lost.
make_image "Äpfel ü Ωmega" 16M "sgdisk -n1:2048:+4M -c1:'Äpfel ü' -n2:0:0 -c2:'Ωmega' \"\$image\""

# The forms of the document compared. --drives is left out: it lists this host's disks, which Wine does not
# show as Linux does.
forms=("" "--json" "--json --os" "--check" "--svg -")

# A run's output with its image path replaced; the Windows path also appears escaped in JSON. Lines end in LF on
# both sides. The warnings about the host's own mounted volumes that cannot be placed (one may go away while --os
# lists them) tell of this machine, which Wine shows otherwise, not of the image: they are left out.
run_tool() {
  local path=$1
  shift
  local output
  output=$("$@" "$path" 2>&1)
  local status=$?
  output=$(grep -v '^quarn-inspect: warning: the volume at .* is not listed: ' <<<"$output")
  local escaped=${path//\\/\\\\}
  output=${output//"$escaped"/IMAGE}
  output=${output//"$path"/IMAGE}
  printf '%s\nexit %d\n' "$output" "$status"
}

failures=0
cases=0
# Wine passes arguments on in the Unix locale's encoding, which must therefore be UTF-8; its drive Z: is the Unix
# root.
export LC_ALL=C.UTF-8
for image in "$work"/*.img; do
  windows_path=Z:${image//\//\\}
  for form in "${forms[@]}"; do
    cases=$((cases + 1))
    read -r -a options <<<"$form"
    expected=$(run_tool "$image" "$linux_tool" "${options[@]}")
    got=$(run_tool "$windows_path" "${emulator[@]}" "$windows_tool" "${options[@]}")
    if [[ $expected != "$got" ]]; then
      failures=$((failures + 1))
      echo "$(basename "$image") ${form:-text}: the Windows tool differs"
      diff <(echo "$expected") <(echo "$got") | head -20
    fi
  done
done

# The picture written to a file has the bytes of the one written to standard output, and a file name outside the
# ANSI code page is created as named.
image="$work/Äpfel ü Ωmega.img"
windows_image=Z:${image//\//\\}
picture="$work/Ωmap ü.svg"
cases=$((cases + 1))
if ! "${emulator[@]}" "$windows_tool" --svg "Z:${picture//\//\\}" "$windows_image" >/dev/null ||
  ! cmp -s "$picture" <("${emulator[@]}" "$windows_tool" --svg - "$windows_image"); then
  failures=$((failures + 1))
  echo "the picture written to $(basename "$picture") differs from the one on standard output, or is missing"
fi
# quarn-write takes its arguments the same way: a layout file and a target outside the ANSI code page, read and
# judged in a dry run, print what the Linux tool prints.
linux_write=$(dirname "$linux_tool")/quarn-write
windows_write=$(dirname "$windows_tool")/quarn-write.exe
if [[ ! -x $linux_write || ! -f $windows_write ]]; then
  failures=$((failures + 1))
  echo "quarn-write is not built beside quarn-inspect: $linux_write, $windows_write"
else
  layout="$work/Ωlayout ü.json"
  windows_layout=Z:${layout//\//\\}
  "$linux_tool" --json "$image" >"$layout"
  cases=$((cases + 1))
  expected=$(run_tool "$image" "$linux_write" --dry-run --from "$layout")
  got=$(run_tool "$windows_image" "${emulator[@]}" "$windows_write" --dry-run --from "$windows_layout")
  if [[ ${expected//"$layout"/LAYOUT} != "${got//"$windows_layout"/LAYOUT}" ]]; then
    failures=$((failures + 1))
    echo "quarn-write --dry-run on $(basename "$image"): the Windows tool differs"
    diff <(echo "$expected") <(echo "$got") | head -20
  fi
fi
echo "$((cases - failures)) of $cases documents agree"
[[ $failures -eq 0 ]]

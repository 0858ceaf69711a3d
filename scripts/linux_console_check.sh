#!/usr/bin/env bash
# Runs the program on the real Linux console: Debian's kernel boots in QEMU
# (`-vga std`, no display) from a small busybox initramfs holding the program
# and the libraries it needs, whose /init starts it on tty1 with TERM=linux.
# tests/realterm/vga_console types the answers through QEMU's monitor
# (`sendkey`) and checks the VGA text screen's colours from its screenshots
# (`screendump`): the credit in red, each group of dots in its own colour, and
# nothing drawn by the escapes the console does not know (the cursor's colour
# set and given back) once the program has ended.
#   scripts/linux_console_check.sh [PROGRAM]   (default build/versewright)
#   VERSEWRIGHT_VGA_CONSOLE   the helper (default: vga_console beside the program)
#   VERSEWRIGHT_QEMU_ACCEL    kvm or tcg; by default kvm where /dev/kvm can run
#                             a stock kernel, else tcg
#   VERSEWRIGHT_REALTERM_SHOTS  a directory to keep the screenshots in (PPM)
# Needs no terminal and no standard input; everything is bounded, and QEMU is
# ended on every way out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

require_packages_for linux-console

program="$(realpath "${1:-$(preset_dir release)/versewright}")"
helper="${VERSEWRIGHT_VGA_CONSOLE:-$(dirname "$program")/vga_console}"
for file in "$program" "$helper"; do
  [ -x "$file" ] || { echo "linux_console_check: no program $file (build the release preset first)" >&2; exit 2; }
done
kernel="$(ls -v /boot/vmlinuz-*-amd64 2>/dev/null | tail -n 1)"
[ -r "$kernel" ] || { echo "linux_console_check: no Debian kernel in /boot" >&2; exit 2; }
started=$(date +%s%N)

work="$(mktemp -d)"
qemu_pid=""
helper_pid=""
cleanup() {
  [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null || true
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${VERSEWRIGHT_REALTERM_SHOTS:-}" ]; then
    mkdir -p "$VERSEWRIGHT_REALTERM_SHOTS"
    cp "$work"/shots/*.ppm "$work/serial.txt" "$VERSEWRIGHT_REALTERM_SHOTS/" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# ==== The initramfs: busybox, the program, its libraries, and /init.
initramfs="$work/root"
mkdir -p "$initramfs"/{bin,dev,proc,run} "$work/shots"
cp /bin/busybox "$initramfs/bin/busybox"
for applet in sh mount setsid poweroff md5sum; do ln -s busybox "$initramfs/bin/$applet"; done
cp "$program" "$initramfs/bin/versewright"
# The dynamic loader and every library ldd names, at the paths the program asks for.
# (None for a static program, which ldd calls "not a dynamic executable".)
libraries="$(ldd "$program" 2>/dev/null | grep -o '/[^ ]*' | sort -u || true)"
for library in $libraries; do
  mkdir -p "$initramfs$(dirname "$library")"
  cp -L "$library" "$initramfs$library"
done
cat >"$initramfs/init" <<'EOF'
#!/bin/sh
mount -t devtmpfs dev /dev
mount -t proc proc /proc
# No kernel messages over the program's screens.
echo 0 >/proc/sys/kernel/printk
export TERM=linux HOME=/run PATH=/bin
cd /run
printf '\033[H\033[J' >/dev/tty1
echo "versewright starting" >/dev/ttyS0
# tty1 as the program's controlling terminal, as a login would give it.
setsid -c versewright <>/dev/tty1 >&0 2>&1
echo "versewright status $?" >/dev/ttyS0
if [ -f Reading_Schedule.txt ]; then
  echo "plan $(md5sum <Reading_Schedule.txt)" >/dev/ttyS0
else
  echo "plan missing" >/dev/ttyS0
fi
# The screen as the program left it stays until the check has looked at it and
# pressed Enter (a minute at most).
read -t 60 _ </dev/tty1 || true
poweroff -f
EOF
chmod +x "$initramfs/init"
(cd "$initramfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

# ==== The machine. PVM, the KVM of some cloud sandboxes, runs only kernels
# built for it: Debian's hangs there, so it boots under TCG instead.
accel="${VERSEWRIGHT_QEMU_ACCEL:-}"
if [ -z "$accel" ]; then
  if [ -r /dev/kvm ] && [ -w /dev/kvm ] && [ ! -d /sys/module/kvm_pvm ]; then accel=kvm; else accel=tcg; fi
fi
cpu=()
[ "$accel" = kvm ] && cpu=(-cpu host)
# timeout: a machine left behind by a killed check ends all the same.
timeout 200 qemu-system-x86_64 -accel "$accel" "${cpu[@]}" -m 256 -smp 1 \
  -display none -vga std -nic none -parallel none -no-reboot \
  -kernel "$kernel" -initrd "$work/initramfs.gz" \
  -append "console=tty0 loglevel=0 nomodeset panic=-1" \
  -serial "file:$work/serial.txt" \
  -monitor "unix:$work/monitor.sock,server=on,wait=off" \
  </dev/null >"$work/qemu.log" 2>&1 &
qemu_pid=$!

# In the background, so that a trap (Ctrl-C, CTest's timeout) runs at once.
timeout 170 "$helper" "$work/monitor.sock" "$work/serial.txt" "$work/shots" &
helper_pid=$!
status=0
wait "$helper_pid" || status=$?
helper_pid=""
# The answers were 1 and 1200: the plan must be the one the packages are checked against.
expected_plan="plan $(md5sum <"$root/tests/package/Reading_Schedule_1200.txt")"
if [ "$status" -eq 0 ] && ! tr -d '\r' <"$work/serial.txt" | grep -qxF "$expected_plan"; then
  echo "linux_console_check: the plan written on the console is not tests/package/Reading_Schedule_1200.txt" >&2
  status=1
fi
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
if [ "$status" -ne 0 ]; then
  [ -s "$work/qemu.log" ] && { echo "QEMU said:"; cat "$work/qemu.log"; } >&2
  echo "linux_console_check: FAILED on $(basename "$kernel") ($accel) after $elapsed ms" >&2
  exit 1
fi
echo "linux_console_check: the Linux console shows every colour as itself ($(basename "$kernel"), $accel, $elapsed ms)"

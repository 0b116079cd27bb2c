#!/usr/bin/env bash
# zvdis on real binaries nobody here wrote: boot sectors and boot-loader stages (syslinux,
# GRUB), a memory tester (memtest86+), fetched from Debian at test time with apt-get download
# and dpkg-deb -x (never installed, never committed), and QEMU's own BIOS images.
#   - every one comes back byte for byte, in both segment modes;
#   - its instruction boundaries (--sweep) agree with objdump's on at least 99% of them;
#   - the edit test: two real boot sectors are disassembled, three instructions are inserted in
#     the middle of their code and three bytes taken from their padding (the sector layout
#     stays: 512 bytes, the signature at 510), and the edited sector boots on QEMU and prints
#     what the original prints.
# Exit status 77 (skipped) with a clear message when the packages cannot be had.
#   real_binaries.sh SOURCE_ROOT ZVASM ZVDIS WORK_DIR
source "$(dirname "$0")/../platform/common.sh"
root=$1 zvasm=$2 zvdis=$3 work=$4
need_programs objdump python3 timeout dpkg-deb apt-get qemu-system-i386
fresh_dir "$work"
cd "$work"

packages=(syslinux-common grub-pc-bin memtest86+)
if ! (timeout 300 apt-get download "${packages[@]}" >download.log 2>&1); then
    cat download.log >&2
    echo "SKIP: the Debian packages ${packages[*]} cannot be had here (apt-get download failed)"
    exit 77
fi
for deb in *.deb; do dpkg-deb -x "$deb" x; done

# name file mode origin
binaries=(
    "syslinux-mbr x/usr/lib/syslinux/mbr/mbr.bin 16 \$7c00"
    "syslinux-gptmbr x/usr/lib/syslinux/mbr/gptmbr.bin 16 \$7c00"
    "grub-boot x/usr/lib/grub/i386-pc/boot.img 16 \$7c00"
    "grub-diskboot x/usr/lib/grub/i386-pc/diskboot.img 16 \$8000"
    "grub-lnxboot x/usr/lib/grub/i386-pc/lnxboot.img 16 0"
    "grub-lzma x/usr/lib/grub/i386-pc/lzma_decompress.img 16 0"
    "memtest86 x/boot/memtest86+ia32.bin 32 0"
    "seabios /usr/share/seabios/bios.bin 16 0"
    "vgabios /usr/share/seabios/vgabios-stdvga.bin 16 0"
)

# Disassembles FILE in MODE at ORIGIN into NAME.mac, assembles it back and compares.
round_trip() { # name file mode origin
    local name=$1 file=$2 mode=$3 origin=$4
    timeout 120 "$zvdis" --seg"$mode" --org "$origin" -o "$name.mac" "$file" &&
        timeout 120 "$zvasm" -q "$name" >/dev/null && cmp -s "$name.com" "$file"
}

# The share of zvdis's instruction starts (--sweep) where objdump starts an instruction of the
# same length.
agreement() { # file mode
    python3 - "$zvdis" "$1" "$2" <<'PY'
import re, subprocess, sys
zvdis, path, mode = sys.argv[1], sys.argv[2], int(sys.argv[3])
out = subprocess.run([zvdis, '--sweep', '--listing', '--seg%d' % mode, path], capture_output=True, text=True,
                     timeout=120, check=True).stdout
mine, named = {}, False
for line in out.split('\n'):
    if line.lstrip().startswith(';'):
        named = 'no statement gives' in line
        continue
    m = re.search(r';\s*([0-9a-f]{8}):((?: [0-9a-f]{2})+)\s*$', line)
    if not m:
        continue
    statement = re.sub(r'^l[0-9a-f]+:\s*', '', line.split(';')[0].strip())
    if named or not statement.startswith(('dc.b', 'blk.b')):
        mine[int(m.group(1), 16)] = len(m.group(2).split())
    named = False
dump = subprocess.run(['objdump', '-D', '-z', '-b', 'binary', '-m', 'i386' if mode == 32 else 'i8086', path],
                      capture_output=True, text=True, timeout=120, check=True).stdout
peer, last = {}, None
for line in dump.split('\n'):
    m = re.match(r'\s*([0-9a-f]+):\t([0-9a-f ]+)\t\S', line)
    if m:
        last = int(m.group(1), 16)
        peer[last] = len(m.group(2).split())
        continue
    m = re.match(r'\s*([0-9a-f]+):\t([0-9a-f ]+)$', line)
    if m and last is not None:  # the rest of a long instruction's bytes
        peer[last] += len(m.group(2).split())
same = sum(1 for o, n in mine.items() if peer.get(o) == n)
print('%.4f %d %d' % (same / max(1, len(mine)), same, len(mine)))
PY
}

for row in "${binaries[@]}"; do
    read -r name file mode origin <<<"$row"
    [ -f "$file" ] || { echo "FAILED: $file is missing" >&2; failures=$((failures + 1)); continue; }
    for m in 16 32; do
        check "$name (seg$m) comes back byte for byte" round_trip "$name-$m" "$file" "$m" "$origin"
    done
    read -r share same total <<<"$(agreement "$file" "$mode")"
    if python3 -c "import sys; sys.exit(0 if float('$share') >= 0.99 else 1)"; then
        echo "ok $name: $same of $total instruction boundaries agree with objdump"
    else
        echo "FAILED: $name: only $same of $total instruction boundaries agree with objdump" >&2
        failures=$((failures + 1))
    fi
done

# ---- the edit test -------------------------------------------------------------------------

qemu_pid=""
end_qemu() {
    [ -n "$qemu_pid" ] || return 0
    kill -TERM "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
    qemu_pid=""
}
trap end_qemu EXIT

# What the sector prints on QEMU as a hard disk: the first 20 characters after the BIOS says it
# boots from the disk (waits at most 20 s).
boot_message() { # sector_file
    python3 -c "import sys; d=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(d + bytes(1 << 20))" \
        "$1" "$1.disk"
    qemu-system-i386 -nographic -nic none -no-reboot -m 16 -drive "file=$1.disk,format=raw,if=ide" -boot c \
        </dev/null >"$1.log" 2>&1 &
    qemu_pid=$!
    local tries=200 text=""
    while [ "$tries" -gt 0 ]; do
        text=$(python3 -c "
import sys
d = open(sys.argv[1], 'rb').read().decode('latin-1')
k = d.find('Booting from Hard Disk...\r\n')
print(d[k + 27:k + 47] if k >= 0 and len(d) >= k + 47 else '')" "$1.log")
        [ -n "$text" ] && break
        sleep 0.1
        tries=$((tries - 1))
    done
    end_qemu
    printf '%s' "$text"
}

# Inserts three nops before the middle statement of the code and takes three bytes from the
# first run of padding after it.
edit_source() { # in.mac out.mac
    python3 - "$1" "$2" <<'PY'
import re, sys
lines = open(sys.argv[1]).read().split('\n')
code = [i for i, l in enumerate(lines) if l.strip() and not l.lstrip().startswith(';') and
        not re.search(r'\b(dc\.b|blk\.b|seg16|seg32)\b', l)]
middle = code[len(code) // 2]
for i in range(middle + 1, len(lines)):
    m = re.match(r'^(\S*\s+)blk\.b (\d+),\$00$', lines[i])
    if m and int(m.group(2)) > 3:
        lines[i] = '%sblk.b %d,$00' % (m.group(1), int(m.group(2)) - 3)
        break
else:
    sys.exit('no padding after the middle of the code')
lines[middle:middle] = ['        nop'] * 3
open(sys.argv[2], 'w').write('\n'.join(lines))
PY
}

python3 -c "
import sys
m = open(sys.argv[1], 'rb').read()
open('mbr.sec', 'wb').write(m + bytes(510 - len(m)) + b'\x55\xaa')" x/usr/lib/syslinux/mbr/mbr.bin
cp x/usr/lib/grub/i386-pc/boot.img grub.sec
for sector in mbr grub; do
    original=$(boot_message "$sector.sec")
    [ -n "$original" ] || { cat -A "$sector.sec.log" >&2; fail "$sector: the original sector printed nothing"; }
    "$zvdis" --org '$7c00' -o "$sector-dis.mac" "$sector.sec"
    edit_source "$sector-dis.mac" "$sector-ed.mac" || fail "$sector: the source could not be edited"
    timeout 60 "$zvasm" -q "$sector-ed" >/dev/null || fail "$sector: the edited source does not assemble"
    [ "$(stat -c %s "$sector-ed.com")" -eq 512 ] || fail "$sector: the edited sector is not 512 bytes"
    [ "$(od -An -tx1 -j510 "$sector-ed.com" | tr -d ' ')" = 55aa ] || fail "$sector: no signature at 510"
    cmp -s "$sector-ed.com" "$sector.sec" && fail "$sector: the edit changed no byte"
    edited=$(boot_message "$sector-ed.com")
    if [ "$edited" = "$original" ]; then
        echo "ok $sector: edited (3 instructions inserted) it boots and prints '$original' as the original does"
    else
        echo "FAILED: $sector: the original prints '$original', the edited one '$edited'" >&2
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] || fail "$failures checks on real binaries failed"

#!/usr/bin/env bash
# One aarch64 zvcrypt under qemu-aarch64 -cpu max against the x86-64 zvcrypt: it names the
# expected cipher path, gives the published known answers (FIPS-197 C.3, SP 800-38A F.1.5 and
# F.2.5), and on every length 0..130 and past 1 MiB (and the buffer) gives x86-64's output in ECB
# both ways and CBC decryption (with the same exit status), and CBC streams that x86-64
# decrypts.
#   aarch64_zvcrypt.sh X86_ZVCRYPT ARM_ZVCRYPT EXPECTED_PATH WORK_DIR
source "$(dirname "$0")/common.sh"
x86_program=$(realpath "$1") arm_program=$(realpath "$2") expected=$3 work=$4
need_programs qemu-aarch64 python3 timeout cmp
fresh_dir "$work"
cd "$work"
x86() { timeout 60 "$x86_program" "$@"; }
arm() { timeout 60 qemu-aarch64 -cpu max "$arm_program" "$@"; }
hex_to_file() { python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))' "$1" >"$2"; }
key_text() { python3 -c 'import base64, sys; print(base64.b64encode(bytes.fromhex(sys.argv[1])).decode())' "$1"; }

path=$(arm --version | sed -n 's/^cipher: //p')
check "aarch64 zvcrypt runs $expected (--version: $path)" [ "$path" = "$expected" ]

# name | ECB or CBC | key | IV (CBC) | plaintext | ciphertext
while IFS='|' read -r name chaining key iv plain cipher; do
    hex_to_file "$plain" kat.plain
    hex_to_file "$cipher" kat.cipher
    text=$(key_text "$key")
    if [ "$chaining" = ECB ]; then
        arm '-*' "$text" <kat.plain >kat.out || true
        check "$name: ECB encryption on $path" cmp kat.out kat.cipher
        arm '*' "$text" <kat.cipher >kat.back || true
        check "$name: ECB decryption on $path" cmp kat.back kat.plain
    else
        hex_to_file "$iv$cipher" kat.stream
        arm "$text" <kat.stream >kat.back || true
        check "$name: CBC decryption on $path" cmp kat.back kat.plain
    fi
done <<'ROWS'
FIPS-197 C.3|ECB|000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f||00112233445566778899aabbccddeeff|8ea2b7ca516745bfeafc49904b496089
SP 800-38A F.1.5|ECB|603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4||6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710|f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7
SP 800-38A F.2.5|CBC|603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4|000102030405060708090a0b0c0d0e0f|6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710|f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b
ROWS

# Every length: random data as plaintext and as a stream to decrypt. One line per mode that
# differs is reported; the count of lengths checked is in the final line.
key=$(key_text 9f1c2b3a4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8)
differ=0
lengths=$(seq 0 130; echo $((1048576 + 21)))
for length in $lengths; do
    python3 -c 'import random, sys; r = random.Random(int(sys.argv[1])); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(int(sys.argv[1]))))' "$length" >data
    for flags in '-*' '*' ''; do
        x86_status=0 arm_status=0
        x86 $flags "$key" <data >x86.out || x86_status=$?
        arm $flags "$key" <data >arm.out || arm_status=$?
        if ! cmp -s x86.out arm.out || [ "$x86_status" != "$arm_status" ]; then
            echo "FAILED: $length bytes, flags '$flags': aarch64 ($path) differs from x86-64" >&2
            differ=$((differ + 1))
        fi
    done
    arm - "$key" <data >arm.cbc || true
    if ! x86 "$key" <arm.cbc | cmp -s - data; then
        echo "FAILED: $length bytes: x86-64 does not decrypt the CBC stream of aarch64 ($path)" >&2
        differ=$((differ + 1))
    fi
done
check "$(echo "$lengths" | wc -l) lengths in four modes on $path: the same as x86-64" [ "$differ" -eq 0 ]
[ "$failures" -eq 0 ] || fail "$failures zvcrypt checks failed on aarch64 ($path)"

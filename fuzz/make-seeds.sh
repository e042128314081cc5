#!/usr/bin/env bash
# Builds small seed inputs for every fuzz target into OUTPUT/<target>/ from
# the same tools as the test fixtures (mkfs.vfat + mtools, ImageMagick, ffmpeg).
set -euo pipefail
out=${1:?usage: make-seeds.sh OUTPUT_FOLDER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
mkdir -p "$out"/{quick_fat,quick_exfat,quick_ntfs,ntfs_record,deep_scan,deep_engines,deep_exfat,file_type,length_rules,scan_log,scan_history,language_file}

# A tiny FAT12 volume with folders, long names and deleted files.
img="$work/fat12.img"
mkfs.vfat -C "$img" 160 >/dev/null
printf 'hello\n' > "$work/a.txt"
head -c 3000 /dev/urandom > "$work/b.bin"
mmd -i "$img" ::/DIR ::/DIR/Long\ Folder\ Name
mcopy -i "$img" "$work/a.txt" ::/DIR/note.txt
mcopy -i "$img" "$work/b.bin" "::/DIR/Long Folder Name/picture one.jpg"
mcopy -i "$img" "$work/b.bin" ::/KEEP.BIN
mdel -i "$img" ::/KEEP.BIN
mdeltree -i "$img" "::/DIR/Long Folder Name"
cp "$img" "$out/quick_fat/fat12.img"
cp "$img" "$out/deep_scan/fat12.img"
cp "$img" "$out/deep_engines/fat12.img"
# The same volume behind a zeroed boot sector and FATs: only the deep searches find it.
cp "$img" "$out/deep_scan/fat12-noboot.img"
dd if=/dev/zero of="$out/deep_scan/fat12-noboot.img" bs=512 count=3 conv=notrunc status=none
cp "$out/deep_scan/fat12-noboot.img" "$out/deep_engines/"

# A small NTFS volume with a file and a folder, one of them deleted.
ntfs="$work/ntfs.img"
truncate -s 2M "$ntfs"
mkntfs -q -F -f -s 512 -c 512 "$ntfs" >/dev/null 2>&1
printf 'small file\n' > "$work/n.txt"
ntfscp -q -f "$ntfs" "$work/n.txt" /n.txt >/dev/null 2>&1 || true
cp "$ntfs" "$out/quick_ntfs/ntfs.img"
cp "$ntfs" "$out/deep_scan/ntfs.img"
cp "$ntfs" "$out/deep_engines/ntfs.img"
# Its MFT records, one seed each.
python3 - "$ntfs" "$out/ntfs_record" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
count = 0
for offset in range(0, len(data) - 1024, 512):
    if data[offset:offset + 4] == b'FILE' and count < 40:
        open('%s/record%02d' % (sys.argv[2], count), 'wb').write(data[offset:offset + 1024])
        count += 1
PY
head -c 65536 "$img" > "$out/quick_fat/fat12-head.img"

# A small exFAT volume (mkfs.exfat alone; files need a mount) and its head.
exfat="$work/exfat.img"
truncate -s 1M "$exfat"
mkfs.exfat -b 4K -c 512 "$exfat" >/dev/null
cp "$exfat" "$out/quick_exfat/exfat.img"
head -c 65536 "$exfat" > "$out/quick_exfat/exfat-head.img"
# For the deep exFAT engine: the volume, and the same without its boot regions.
cp "$exfat" "$out/deep_exfat/exfat.img"
cp "$exfat" "$out/deep_exfat/exfat-noboot.img"
dd if=/dev/zero of="$out/deep_exfat/exfat-noboot.img" bs=512 count=24 conv=notrunc status=none
# The volume with a folder in its root and a deleted photo in that folder,
# entry sets written by hand with their checksums (no free tool deletes on
# exFAT without a mount); again without its boot regions.
python3 - "$exfat" "$out/deep_exfat/exfat-sets.img" <<'PY'
import struct, sys
img = bytearray(open(sys.argv[1], "rb").read())
sector = 1 << img[108]
cluster = sector << img[109]
heap = struct.unpack_from("<I", img, 88)[0] * sector
count, root = struct.unpack_from("<II", img, 92)[0:2]
def at(c): return heap + (c - 2) * cluster
def entry_set(name, first, size, folder, deleted):
    units = name.encode("utf-16-le")
    hashed = 0
    for b in name.upper().encode("utf-16-le"):
        hashed = (((hashed & 1) << 15) | (hashed >> 1)) + b & 0xFFFF
    names = [units[i:i + 30] for i in range(0, len(units), 30)]
    live = 0 if deleted else 0x80
    primary = bytearray(32)
    primary[0] = 0x05 | live
    primary[1] = 1 + len(names)
    struct.pack_into("<H", primary, 4, 0x10 if folder else 0x20)
    struct.pack_into("<III", primary, 8, 0x5A2C6000, 0x5A2C6000, 0x5A2C6000)
    stream = bytearray(32)
    stream[0] = 0x40 | live
    stream[1] = 0x03  # allocation possible, no FAT chain
    stream[3] = len(name)
    struct.pack_into("<H", stream, 4, hashed)
    struct.pack_into("<Q", stream, 8, size)
    struct.pack_into("<IQ", stream, 20, first, size)
    entries = [primary, stream]
    for part in names:
        piece = bytearray(32)
        piece[0] = 0x41 | live
        piece[2:2 + len(part)] = part
        entries.append(piece)
    whole = b"".join(entries)
    check = 0  # over the entries as they were written, live
    for i, b in enumerate(whole):
        if i in (2, 3): continue
        check = (((check & 1) << 15) | (check >> 1)) + (b | 0x80 if i % 32 == 0 else b) & 0xFFFF
    struct.pack_into("<H", whole := bytearray(whole), 2, check)
    return bytes(whole)
folder, photo = count - 8, count - 7
slot = at(root)
while img[slot] != 0: slot += 32
img[slot:slot + 96] = entry_set("PHOTOS", folder, cluster, True, False)
img[at(folder):at(folder) + 96] = entry_set("IMG1.JPG", photo, 600, False, True)
img[at(photo):at(photo) + 600] = (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(range(256)) * 3)[:598] + b"\xff\xd9"
open(sys.argv[2], "wb").write(img)
img[0:24 * 512] = bytes(24 * 512)
open(sys.argv[2].replace(".img", "-noboot.img"), "wb").write(img)
PY

# Sector-sized heads of real media files.
convert -size 64x48 gradient:red-blue "$work/p.jpg"
convert -size 64x48 gradient:red-blue "$work/p.png"
convert -size 64x48 gradient:red-blue "$work/p.gif"
convert -size 16x16 gradient:red-blue "$work/p.ico"
ffmpeg -loglevel error -f lavfi -i sine=duration=0.2 "$work/a.wav"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.2:size=64x48 -pix_fmt yuv420p "$work/v.mp4"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.2:size=64x48 -f mpegts "$work/v.ts"
for f in "$work"/p.* "$work"/a.wav "$work"/v.*; do head -c 8192 "$f" > "$out/file_type/$(basename "$f")"; done
# Whole small media files for the length rules, behind the byte that picks
# 512-byte sectors and a start at sector 0.
convert -size 32x24 gradient:red-blue "$work/p.bmp"
ffmpeg -loglevel error -f lavfi -i sine=duration=0.3 "$work/a.mp3"
ffmpeg -loglevel error -f lavfi -i sine=duration=0.3 "$work/a.wma"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.2:size=64x48 "$work/v.avi"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.2:size=64x48 -pix_fmt yuv420p "$work/v.mov"
# Files whose structure the rules follow to their end.
convert -size 32x24 gradient:red-blue -interlace Plane "$work/p.progressive.jpg"
convert -size 32x24 gradient:red-blue "$work/p.tif"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.2:size=64x48 "$work/v.mkv"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.2:size=64x48 -c:v libvpx "$work/v.webm"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.2:size=64x48 "$work/v.flv"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.2:size=64x48 -c:v mpeg1video -f mpeg "$work/v.mpg"
# Sized parts: Photoshop sections, MXF packets, SMAF chunks, layer II frames.
convert -size 32x24 gradient:red-blue "$work/p.psd"
ffmpeg -loglevel error -f lavfi -i testsrc=duration=0.1:size=64x48 -c:v mpeg2video -f mxf "$work/v.mxf"
ffmpeg -loglevel error -f lavfi -i sine=sample_rate=8000:duration=0.2 -c:a adpcm_yamaha -f mmf "$work/a.mmf"
ffmpeg -loglevel error -f lavfi -i sine=duration=0.3 -c:a mp2 "$work/a.mp2"
# Today's formats: HEIF, AVIF and WebP pictures, FLAC, Opus, Vorbis and M4A
# recordings, a ZIP archive and a PDF.
heif-enc -q 50 -o "$work/p.heic" "$work/p.png" >/dev/null
avifenc -s 10 "$work/p.png" "$work/p.avif" >/dev/null
cwebp -quiet "$work/p.png" -o "$work/p.webp"
ffmpeg -loglevel error -f lavfi -i sine=duration=0.3 -c:a flac "$work/a.flac"
ffmpeg -loglevel error -f lavfi -i sine=duration=0.3 -c:a libopus "$work/a.opus"
ffmpeg -loglevel error -f lavfi -i sine=duration=0.3 -c:a libvorbis "$work/a.ogg"
ffmpeg -loglevel error -f lavfi -i sine=duration=0.3 -c:a aac -f ipod "$work/a.m4a"
(cd "$work" && python3 -c 'import zipfile; z = zipfile.ZipFile("d.zip", "w", zipfile.ZIP_DEFLATED); z.writestr("[Content_Types].xml", "<Types/>"); z.writestr("word/document.xml", "<w/>" * 50); z.comment = b"seed"; z.close()')
echo "showpage" | gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$work/d.pdf" -
# AMR frames, a compound document (header, one stream sector, its table)
# and a Fujifilm raw header, laid out by hand: no free tool writes them.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
open(f"{work}/a.amr", "wb").write(b"#!AMR\n" + (bytes([0x3C]) + bytes(range(31))) * 20)
header = bytearray(512)
header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
struct.pack_into("<IIII", header, 44, 1, 0, 0, 0x1000)
struct.pack_into("<IIII", header, 60, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
header[76:512] = struct.pack("<I", 1) + b"\xff" * 432
table = struct.pack("<II", 0xFFFFFFFE, 0xFFFFFFFD) + b"\xff" * 504
open(f"{work}/d.doc", "wb").write(bytes(header) + b"w" * 512 + table)
raf = bytearray(b"FUJIFILMCCD-RAW 0201FF383501".ljust(160, b"\0"))
struct.pack_into(">IIIIII", raf, 84, 160, 100, 260, 50, 310, 400)
open(f"{work}/p.raf", "wb").write(bytes(raf) + bytes(range(256)) * 3)
PY
for f in "$work"/p.heic "$work"/p.avif "$work"/p.webp "$work"/a.flac "$work"/a.opus "$work"/a.ogg "$work"/a.m4a \
  "$work"/d.*; do
  head -c 8192 "$f" > "$out/file_type/$(basename "$f")"
done
for f in "$work"/p.* "$work"/a.* "$work"/v.* "$work"/d.*; do
  { printf '\0'; head -c 200000 "$f"; } > "$out/length_rules/$(basename "$f")"
done

# A scan log of two records, its relation text and one folder name, in thirds.
python3 - "$out/scan_log/log" <<'PY'
import struct, sys
def record(number, key, folder, name):
    r = struct.pack('<HiiiiiiiQQQQQQQ', 0, 1, folder, 1, 1, number, key, 512, 0, 0, 0, 10, 0, 0, 0)
    return r + name.encode().ljust(260, b'\0')
records = record(1, 5, 1, 'Photos') + record(2, 0, 0, 'a.jpg')
relation = b' | 2 - [1] | 4294967301 - [2]'.ljust(len(records), b' ')
dirinfo = (struct.pack('<ii', 5, 1) + b'Photos'.ljust(260, b'\0')).ljust(len(records), b'\0')
open(sys.argv[1], 'wb').write(records + relation + dirinfo)
PY

# A resume history with one entry.
python3 - "$out/scan_history/config" <<'PY'
import struct, sys
entry = struct.pack('<i4xQQ5QQQ', 0, 2048, 100000, 1, 2, 3, 4, 5, 0, 0)
entry += 'card.img'.encode('utf-16-le').ljust(520, b'\0') + '/tmp/1/'.encode('utf-16-le').ljust(520, b'\0')
open(sys.argv[1], 'wb').write(struct.pack('<Q', 3) + entry)
PY

# Language data: the shipped files, and a UTF-16LE config.ini with CRLF lines.
languages="$(dirname "$0")/../languages"
cp "$languages/English.ini" "$languages/config.ini" "$out/language_file/"
python3 - "$out/language_file/config-utf16.ini" <<'PY'
import sys
text = '; mine\r\n[Languages]\r\nEnglish=English\r\nDeutsch = "Deutsch"\r\n[DefaultLanguage]\r\nDefault=Deutsch\r\n'
open(sys.argv[1], 'wb').write(b'\xff\xfe' + text.encode('utf-16-le'))
PY

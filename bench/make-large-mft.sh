#!/usr/bin/env bash
# A large NTFS image for the quick-scan benchmark: a sparse mkntfs volume of
# 1 GiB or more (512-byte sectors, 4096-byte clusters) whose MFT holds at
# least RECORDS records (default 100,000): a few hundred folders, small
# resident files and about one in seven non-resident, all made by libntfs-3g
# through the fixture helpers of the NTFS tests (tests/fixtures/ntfs, no
# mount, no root). Then about a third of the files, and a few whole folders,
# are deleted as the driver deletes them, so that the quick scan has deleted
# records to list.
#
# Speed (seconds for 100,000 records): everything happens in one python
# process and one mount session; each folder is opened once per batch of
# files (no path look-ups), and files are deleted by record number. Writes
# IMAGE.info with a census of the MFT read back from the image.
#   bench/make-large-mft.sh OUTPUT_IMAGE [RECORDS]
# An existing OUTPUT_IMAGE is kept as it is (delete it to rebuild).
set -euo pipefail
image=${1:?usage: make-large-mft.sh OUTPUT_IMAGE [RECORDS]}
records=${2:-100000}
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ -f "$image" ]]; then
  echo "make-large-mft: keeping $image"
  exit 0
fi
mkdir -p "$(dirname "$image")"
partial="$image.partial"
trap 'rm -f "$partial" "$partial.info" "$partial.log"' EXIT
rm -f "$partial"
# 1 GiB, or about 10 KiB a record for larger counts (the image is sparse).
size_mib=$(( records / 100 > 1024 ? records / 100 : 1024 ))
truncate -s "${size_mib}M" "$partial"
# mkntfs says it was forced onto a file: shown only when it fails.
mkntfs -F -Q -q -s 512 -c 4096 -p 0 -H 0 -S 0 -L LargeMft "$partial" >"$partial.log" 2>&1 ||
  { cat "$partial.log"; exit 1; }

python3 -B - "$partial" "$records" "$top/tests/fixtures/ntfs" <<'PY'
import ctypes
import random
import struct
import sys
import time

image, records, helpers = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.path.insert(0, helpers)
import build_scenario as ntfs  # noqa: E402  (loads libntfs-3g; Session, fail, ...)
import raw_delete  # noqa: E402

lib = ntfs.lib
vp = ctypes.c_void_p
lib.ntfs_inode_open.restype = vp
lib.ntfs_inode_open.argtypes = [vp, ctypes.c_uint64]

ROOT = 5
TOP_FOLDERS = 20
SUBFOLDERS = 15          # per top folder: 20 + 300 folders in all
BATCH = 40               # files made in one folder before moving to the next
RESERVED = 64            # records below the first one libntfs-3g gives to files

rng = random.Random(20240601)
started = time.monotonic()


def log(message):
    print("make-large-mft: %6.1f s  %s" % (time.monotonic() - started, message), file=sys.stderr, flush=True)


def open_inode(session, number):
    ni = lib.ntfs_inode_open(session.vol, number)
    if not ni:
        ntfs.fail("cannot open record %d: errno %d" % (number, ctypes.get_errno()))
    return ni


def create(dir_ni, name, kind):
    uname, length = ntfs.Session.unicode(name)
    ni = lib.ntfs_create(dir_ni, 0, uname, length, kind)
    lib.ntfs_ucsfree(uname)
    if not ni:
        ntfs.fail("cannot create %s: errno %d" % (name, ctypes.get_errno()))
    return ni


def delete(session, number, parent, name, path):
    ni = open_inode(session, number)
    dir_ni = open_inode(session, parent)
    uname, length = ntfs.Session.unicode(name)
    # Closes both inodes.
    status = lib.ntfs_delete(session.vol, path.encode(), ni, dir_ni, uname, length)
    lib.ntfs_ucsfree(uname)
    if status != 0:
        ntfs.fail("cannot delete %s: errno %d" % (path, ctypes.get_errno()))


# Contents: one random block that files take slices of (the quick scan reads
# at most a file's first sector), JPEG and text heads where the name says so.
noise = rng.randbytes(1 << 16)
JPEG_HEAD = bytes.fromhex("ffd8ffe000104a46494600010101004800480000")
TEXT = b"Meeting notes, shopping list and other small things. 0123456789\n" * 16


def content(kind, size):
    if kind == "txt":
        return (TEXT * (size // len(TEXT) + 1))[:size]
    at = rng.randrange(0, len(noise) - size) if size < len(noise) else 0
    body = (noise[at:] + noise)[:size]
    return (JPEG_HEAD + body)[:size] if kind == "jpg" else body


folder_count = TOP_FOLDERS * (1 + SUBFOLDERS)
file_count = max(0, records - RESERVED - folder_count)
folders = []     # (record, parent record, path)
files = []       # (record, parent record, name, path)

# libntfs-3g has no cache of open inodes here: closing a changed file makes
# it update its entry in the parent folder's index through a fresh copy of
# the folder's record, so the folder must be closed (written) before its new
# files are. Each batch is created with the folder open, and the new files
# are written and closed after it.
def make_batch(session, folder, entries, kind):
    """Creates `entries` (name, data) in record `folder`; their records."""
    dir_ni = open_inode(session, folder)
    made = [(create(dir_ni, name, kind), name, data) for name, data in entries]
    lib.ntfs_inode_close(dir_ni)
    numbers = []
    for ni, name, data in made:
        if data and session.write(ni, data) != len(data):
            ntfs.fail("short write to %s (errno %d)" % (name, ctypes.get_errno()))
        numbers.append(ntfs.Session.mft_number(ni))
        lib.ntfs_inode_close(ni)
    return numbers


with ntfs.Session(image) as s:
    top_names = ["Folder%02d" % t for t in range(TOP_FOLDERS)]
    for t, (number, name) in enumerate(zip(make_batch(s, ROOT, [(n, b"") for n in top_names], ntfs.S_IFDIR),
                                           top_names)):
        folders.append((number, ROOT, "/" + name))
        subs = ["Album %02d-%02d" % (t, k) for k in range(SUBFOLDERS)]
        for sub_number, sub in zip(make_batch(s, number, [(n, b"") for n in subs], ntfs.S_IFDIR), subs):
            folders.append((sub_number, number, "/%s/%s" % (name, sub)))
    log("%d folders" % len(folders))

    # Files in rounds over the folders, a batch per folder at a time, so
    # the records of one folder are spread over the MFT as on a used disk.
    made, serial = 0, 0
    non_resident = 0
    while made < file_count:
        for number, _, path in folders:
            if made >= file_count:
                break
            batch = []
            for _ in range(min(BATCH, file_count - made)):
                serial += 1
                kind = rng.choice(("jpg", "jpg", "txt", "bin", "dat", "mp3"))
                if rng.random() < 0.14:
                    size = rng.randrange(2048, 24577)
                    non_resident += 1
                else:
                    size = rng.randrange(0, 500)
                name = "%s_%06d.%s" % ({"jpg": "IMG", "mp3": "Track"}.get(kind, "file"), serial, kind)
                batch.append((name, content(kind, size)))
            for file_number, (name, _) in zip(make_batch(s, number, batch, ntfs.S_IFREG), batch):
                files.append((file_number, number, name, "%s/%s" % (path, name)))
            made += len(batch)
        log("%d files" % made)
    log("%d files made, %d non-resident" % (made, non_resident))

    # Deletions: every file of a few whole folders, then those folders, and
    # about a third of the files in all.
    gone_folders = {number for number, parent, _ in folders if parent != ROOT and rng.random() < 0.03}
    doomed = [f for f in files if f[1] in gone_folders or rng.random() < 0.32]
    rng.shuffle(doomed)
    for number, parent, name, path in doomed:
        delete(s, number, parent, name, path)
    for number, parent, path in folders:
        if number in gone_folders:
            delete(s, number, parent, path.rpartition("/")[2], path)
    log("%d files and %d folders deleted" % (len(doomed), len(gone_folders)))

# A census of the MFT as it now is, read straight from the image: every
# record, those in use, and the deleted file records a quick scan lists
# (not in use, no folder, a base record with a name, past the system files).
volume = raw_delete.RawVolume(image)
try:
    zero = volume.read_record(0)
    mft_bytes = 0
    for kind, offset, length in volume.attributes(zero):
        if kind == raw_delete.AT_DATA and zero[offset + 8]:
            mft_bytes = struct.unpack_from("<Q", zero, offset + 0x30)[0]
    total = mft_bytes // volume.record
    in_use = listable = 0
    for number in range(total):
        record = volume.read_record(number)
        if record[:4] != b"FILE":
            continue
        flags = struct.unpack_from("<H", record, 0x16)[0]
        base = struct.unpack_from("<Q", record, 0x20)[0]
        if flags & 1:
            in_use += 1
        elif flags == 0 and number > 11 and base == 0 and any(
                kind == 0x30 for kind, _, _ in volume.attributes(record)):
            listable += 1
finally:
    volume.close()
log("census: %d records, %d in use, %d deleted file records" % (total, in_use, listable))

with open(image + ".info", "w") as out:
    for key, value in (("mft_records", total), ("records_in_use", in_use),
                       ("records_in_use_before_deletion", in_use + len(doomed) + len(gone_folders)),
                       ("deleted_file_records", listable), ("folders", len(folders)),
                       ("files", len(files)), ("non_resident_files", non_resident),
                       ("deleted_files", len(doomed)), ("deleted_folders", len(gone_folders))):
        out.write("%s\t%d\n" % (key, value))
PY
mv "$partial.info" "$image.info"
mv "$partial" "$image"
rm -f "$partial.log"
trap - EXIT
echo "make-large-mft: built $image"
cat "$image.info"

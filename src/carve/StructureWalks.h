#pragma once
// Walks that follow a format's own structure from the hit to the file's
// exact end, whatever follows it on the medium. Each reads only through
// `bytes` (so never past the rule's limit nor the target) and returns
// kEnded with the end, kBroken with the end of the last whole part when the
// structure breaks or is cut off, kUndecided when the bytes hold too little
// of the structure to say anything, or kStopped.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "carve/CarvedFileBytes.h"

namespace pictorix {

// Marker segments by their lengths, entropy-coded data (stuffed bytes and
// restart markers), every scan of a progressive picture, the end of image.
WalkResult WalkJpeg(CarvedFileBytes& bytes);
// Chunks with their checksums up to IEND.
WalkResult WalkPng(CarvedFileBytes& bytes);
// Blocks and sub-blocks up to the trailer.
WalkResult WalkGif(CarvedFileBytes& bytes);
// Image file directories and every byte they reference.
WalkResult WalkTiff(CarvedFileBytes& bytes);
// ID3v2 tag, MPEG audio frames, then an APE and an ID3v1 tag.
WalkResult WalkMp3(CarvedFileBytes& bytes);
// Packs and PES packets up to the program end code.
WalkResult WalkProgramStream(CarvedFileBytes& bytes);
// EBML header and segment, its top-level elements and the clusters' blocks.
WalkResult WalkMatroska(CarvedFileBytes& bytes);
// Tags, each checked by the previous-tag-size that follows it.
WalkResult WalkFlv(CarvedFileBytes& bytes);
// The file size of the header's file-properties object, else the header,
// data and index objects.
WalkResult WalkAsf(CarvedFileBytes& bytes);
// Metadata blocks, then audio frames by their CRC-16 and the next frame's
// header, up to the stream's total of samples.
WalkResult WalkFlac(CarvedFileBytes& bytes);
// Pages, each checked by its CRC-32, up to the page that ends the last stream.
WalkResult WalkOgg(CarvedFileBytes& bytes);
// Local headers and members' data, the central directory, the end record
// and its comment (ZIP and the Office Open XML packages).
WalkResult WalkZip(CarvedFileBytes& bytes);
// To the "%%EOF" marker (and its end of line) of the final revision.
WalkResult WalkPdf(CarvedFileBytes& bytes);
// To the last sector that the sector allocation table marks as used.
WalkResult WalkCompoundFile(CarvedFileBytes& bytes);
// The magic line, then frames up to the first byte that is no frame header.
WalkResult WalkAmr(CarvedFileBytes& bytes);
// To the farthest of the preview, CFA header and CFA data of the header.
WalkResult WalkRaf(CarvedFileBytes& bytes);
// MXF key-length-value packets up to the random index pack or the first
// bytes that are no packet.
WalkResult WalkMxf(CarvedFileBytes& bytes);
// Photoshop header, colour mode, resources, layers and the image data
// (raw or run-length rows).
WalkResult WalkPsd(CarvedFileBytes& bytes);
// The SMAF file chunk by its size.
WalkResult WalkMmf(CarvedFileBytes& bytes);

}  // namespace pictorix

namespace pictorix {

using StructureWalk = WalkResult (*)(CarvedFileBytes& bytes);

// Runs `walk` over the file at the hit with the rule's `limit`. Its end, or
// nullopt when the walk cannot decide (the state's progress is then as it was
// before, for the rule's reading on).
std::optional<uint64_t> LengthByStructure(CarveState& state, const uint8_t* buffer, size_t length, uint64_t limit,
                                          StructureWalk walk);

}  // namespace pictorix

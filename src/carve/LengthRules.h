#pragma once
// The length rules of the signature table: how many bytes a carved file has,
// measured from the first byte of its hit sector. Each follows the LengthRule
// contract of SignatureTable.h: it gets the hit sector's bytes, reads on
// through `state` where the format needs it (BlockScan), and never returns
// more than the bytes from the hit sector to the end of the target.
#include <cstddef>
#include <cstdint>

#include "carve/CarveState.h"

namespace pictorix {

// Pictures, by their structure (PictureLengthRules.cpp).
uint64_t LengthJpeg(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthGif(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthPng(CarveState& state, const uint8_t* buffer, size_t length);
// TIFF and the camera raw files built on it; read on as LengthScan128MiB only
// when not even its header can be read.
uint64_t LengthTiff(CarveState& state, const uint8_t* buffer, size_t length);

// Sizes written in the header (HeaderLengthRules.cpp).
uint64_t LengthBmp(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthRiff(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthSwf(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthAsf(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthIco(CarveState& state, const uint8_t* buffer, size_t length);

// Read on up to the next boundary or the limit (ScanLengthRules.cpp).
uint64_t LengthScan128MiB(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthScan256MiB(CarveState& state, const uint8_t* buffer, size_t length);
// MPEG audio: as LengthScan256MiB, but its own frame headers do not end it.
uint64_t LengthMp2(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthMxf(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthPsd(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthMmf(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthScan6GiB(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthScan64GiB(CarveState& state, const uint8_t* buffer, size_t length);

// The ISO base media family, by walking its boxes (IsoMediaLengthRules.cpp):
// MP4 falls back to the GPAC writer's note, else to the boundary; MOV and
// 3GPP (LengthIsoMedia) to the boundary.
uint64_t LengthMp4(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthIsoMedia(CarveState& state, const uint8_t* buffer, size_t length);

// Audio and video with end markers or structure (MediaLengthRules.cpp,
// TransportStreamLength.cpp).
uint64_t LengthRealMedia(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthMpeg(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthMp3(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthApe(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthMidi(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthTransportStream(CarveState& state, const uint8_t* buffer, size_t length);
// Matroska and WebM, and FLV, by their structure; read on as LengthScan64GiB
// and LengthScan6GiB when it cannot be followed.
uint64_t LengthMatroska(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthFlv(CarveState& state, const uint8_t* buffer, size_t length);
// FLAC and Ogg (Vorbis, Opus) by their frames and pages; read on as
// LengthScan256MiB when not even their first part can be followed
// (ModernLengthRules.cpp).
uint64_t LengthFlac(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthOgg(CarveState& state, const uint8_t* buffer, size_t length);
// ZIP and the Office Open XML packages to the end of the central directory
// record and its comment; PDF to the "%%EOF" of its final revision.
uint64_t LengthZip(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthPdf(CarveState& state, const uint8_t* buffer, size_t length);
// Compound documents (Word, Excel, PowerPoint 97-2003 and Flash sources) by
// their sector allocation table, AMR recordings by their frames, Fujifilm
// RAF files by their header; read on as LengthScan256MiB when not even that
// can be followed (ModernLengthRules.cpp).
uint64_t LengthCompoundFile(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthAmr(CarveState& state, const uint8_t* buffer, size_t length);
uint64_t LengthRaf(CarveState& state, const uint8_t* buffer, size_t length);
// MPEG transport streams in 192-byte packets (M2TS/MTS, a timecode before
// each packet): read on while the packets keep their sync byte
// (TransportStreamLength.cpp).
uint64_t LengthM2ts(CarveState& state, const uint8_t* buffer, size_t length);

}  // namespace pictorix

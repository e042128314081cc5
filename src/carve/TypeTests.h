#pragma once
// The byte tests of the signature table, one per format (several rows may
// share one). Each follows the TypeTest contract of SignatureTable.h: it
// reads no byte at or beyond `length`, and returns kNoMatch for a null or
// short buffer.
#include <cstddef>
#include <cstdint>

#include "carve/CarveState.h"
#include "carve/TypeCode.h"

namespace pictorix {

// Video and containers (VideoSignatures.cpp, TransportStreamSignature.cpp).
TypeCode TestMpeg(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestMp4(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestRealMedia(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestAsf(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestSwf(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestAvi(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestFlv(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode Test3gp(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestMkv(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestTransportStream(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestMts(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestMxf(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestMov(CarveState& state, const uint8_t* buffer, size_t length);

// Audio (AudioSignatures.cpp).
TypeCode TestMp3(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestMidi(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestApe(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestWav(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestMp2(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestMmf(CarveState& state, const uint8_t* buffer, size_t length);

// Pictures (ImageSignatures.cpp).
TypeCode TestGif(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestBmp(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestJpeg(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestPng(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestPsd(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestTiff(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestIco(CarveState& state, const uint8_t* buffer, size_t length);

// Compound documents (CompoundDocumentSignatures.cpp) and Office Open XML
// packages (OfficeOpenXmlSignature.cpp).
TypeCode TestFla(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestCompoundDocument(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestOfficeOpenXml(CarveState& state, const uint8_t* buffer, size_t length);

// Documents, archives, executables and other files (OtherSignatures.cpp).
TypeCode TestPdf(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestGzip(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode Test7z(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestZip(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestRar(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestCab(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestPortableExecutable(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestGho(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestSqlite(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestDbx(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestPst(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestTtf(CarveState& state, const uint8_t* buffer, size_t length);

// Formats of today's phones, cameras and recorders (ModernSignatures.cpp):
// ISO base media files by their "ftyp" brand (HEIC, AVIF, M4A, M4V and the
// MP4 brands the older rows leave aside), WebP, FLAC, Ogg (Vorbis and Opus)
// and WebM (a Matroska file whose document type is "webm").
TypeCode TestIsoBrand(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestWebp(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestFlac(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestOgg(CarveState& state, const uint8_t* buffer, size_t length);
TypeCode TestWebm(CarveState& state, const uint8_t* buffer, size_t length);
bool IsWebmHeader(const uint8_t* buffer, size_t length);
TypeCode TestAmr(CarveState& state, const uint8_t* buffer, size_t length);

// Camera raw files (CameraRawSignatures.cpp). TiffFamilyType tells a TIFF
// header apart from the raw files built on TIFF (CR2, NEF, ARW, DNG, ORF,
// RW2, PEF) by the bytes at hand; kNoMatch when they hold no TIFF header.
TypeCode TiffFamilyType(const uint8_t* buffer, size_t length);
// TIFF and the raw files built on it.
bool IsTiffFamily(TypeCode type);
TypeCode TestRaf(CarveState& state, const uint8_t* buffer, size_t length);

}  // namespace pictorix

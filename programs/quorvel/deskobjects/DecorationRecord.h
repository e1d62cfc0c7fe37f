// The desk objects' registry records: "DC Count" and one REG_BINARY value "DC%03i" per object
// (index from 1). Fields, little-endian: int32 name length n, n 8-bit characters, 16 floats of
// the matrix, float scale, int32 kind, variant, stand flag, has-fixation, the 20-byte fixation
// only when has-fixation is 1, then by kind: the pot (2), the note's title (40 UTF-16 units),
// body (500 units) and blue, green, red (5), two empty link texts of 260 and 200 units (11).
#pragma once

#include "core/Matrix.h"
#include "core/String.h"

#include <windows.h>

#include <stdint.h>

#include <vector>

struct DecorationRecord
{
    // The largest record; a longer one is never stored.
    static const int maxBytes = 1751;
    static const int titleUnits = 40;
    static const int bodyUnits = 500;
    static const int linkUnits1 = 260;
    static const int linkUnits2 = 200;
    // The highest index "DC Count" may name ("DC%03i" takes four digits past 999).
    static const int maxCount = 9999;

    DecorationRecord();

    String name;
    matrix3d matrix;
    float scale;
    int32_t kind;
    int32_t variant;
    int32_t pot;
    int32_t standFlag;
    int32_t hasFixation;
    int32_t pinned;
    int32_t side;
    float point[3];
    wchar_t text1[300];
    wchar_t text2[500];
    // Blue, green, red.
    uint8_t colour[3];

    // The record's bytes; the note's texts cut to their fields, each keeping its terminator.
    std::vector<uint8_t> encode() const;
    // Reads the fields from size bytes, the missing ones up to maxBytes as zero. False when the
    // name's length does not fit the record.
    bool decode(const uint8_t* bytes, int size);

    // ---- The values under the program's key
    static String valueName(int index);
    // "DC Count" within 0 and maxCount; 0 when missing.
    static int readCount(HKEY key);
    static void writeCount(HKEY key, int count);
    // False (and the record as constructed) when the value is missing, empty, longer than
    // maxBytes or unreadable.
    static bool read(HKEY key, int index, DecorationRecord& record);
    // Stores the bytes as "DC%03i"; a record longer than maxBytes is not stored and the value's
    // old content is deleted. False when nothing was stored.
    static bool write(HKEY key, int index, const std::vector<uint8_t>& bytes);
    // Rewrites the record whose stored name is the record's name, or appends it as count + 1.
    // The index written, 0 when nothing was.
    static int save(HKEY key, const DecorationRecord& record);
    // The records at 1, 2, 3 ... and the count as the number written; values above stay.
    static void saveAll(HKEY key, const std::vector<DecorationRecord>& records);
};

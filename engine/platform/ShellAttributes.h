// The SFGAO attribute mask of a shell item spread into one-byte flags
// (ItemIDList::decodeAttributes fills it).
#pragma once

#include <stdint.h>

struct ShellAttributes
{
    // Each flag is 1 when its SFGAO bit (in brackets) is set, else 0.
    uint8_t canCopy;            // 0
    uint8_t canMove;            // 1
    uint8_t canLink;            // 2
    uint8_t storage;            // 3
    uint8_t canRename;          // 4
    uint8_t canDelete;          // 5
    uint8_t hasPropertySheet;   // 6
    uint8_t dropTarget;         // 8
    uint8_t encrypted;          // 13
    uint8_t isSlow;             // 14
    uint8_t ghosted;            // 15
    uint8_t link;               // 16
    uint8_t share;              // 17
    uint8_t readOnly;           // 18
    uint8_t hidden;             // 19
    uint8_t fileSystemAncestor; // 28
    uint8_t folder;             // 29
    uint8_t fileSystem;         // 30
    uint8_t hasSubfolder;       // 31
    uint8_t validate;           // 24
    uint8_t removable;          // 25
    uint8_t compressed;         // 26
    uint8_t browsable;          // 27
    uint8_t nonEnumerated;      // 20
    uint8_t newContent;         // 21
    uint8_t stream;             // 22
    uint8_t storageAncestor;    // 23
};

static_assert(sizeof(ShellAttributes) == 27, "27 one-byte flags");

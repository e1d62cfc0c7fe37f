// The updater's command line: blank-separated tokens naming the program file, the installed
// and the available version, the chain of update identifiers, the language and the program's
// display name.
#pragma once

#include "core/DynArray.h"
#include "core/String.h"

#include <stdint.h>

class CommandLine
{
public:
    // A token holds at most this many units; a longer one rejects the line.
    static const int32_t tokenLimit = 519;

    CommandLine();

    // Reads the tokens of line (without the program's own name): program path
    // (percent-encoded), installed version, available version, N, N update identifiers,
    // language name, display name (percent-encoded; later tokens replace it). A blank ends
    // a token, so two blanks give an empty token. False, with every field reset, when a
    // token is longer than tokenLimit, N is not a number of at least 1, an identifier is not
    // a decimal 32-bit integer, the program path is empty or fewer than N identifiers
    // follow. Language and display name may be missing (empty).
    bool parse(const wchar_t* line);

    String programPath;
    String installedVersion;
    String availableVersion;
    // Update identifiers in the order they are applied; updateCount of them are filled.
    DynArray<int32_t> updateIds;
    int32_t updateCount;
    String language;
    String displayName;

private:
    void reset();
    // Takes one token by its number in the line; false when it makes the line invalid.
    bool takeToken(int32_t& state, const wchar_t* token, int32_t length);

    int32_t expectedCount;
};

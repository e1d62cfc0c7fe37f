// Parsing of the updater's command line, a state machine over the token number.
#include "CommandLine.h"

#include "UpdateText.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"

// Splits the line at blanks and hands each token to takeToken(), which stores it according to the
// current state and moves the state on. The count token fixes how many identifiers follow before
// the language is expected. parse() resets the fields before it starts and again on each failure,
// so a rejected line leaves no partial result.
TRACE_FILE(L"update/CommandLine.cpp");

namespace
{
    enum State
    {
        StateProgramPath,
        StateInstalledVersion,
        StateAvailableVersion,
        StateCount,
        StateIdentifiers,
        StateLanguage,
        StateDisplayName
    };

    // A decimal 32-bit integer with an optional '-'; false for anything else.
    bool parseInteger(const wchar_t* token, int32_t length, int32_t& value)
    {
        int32_t i = 0;
        bool negative = length > 0 && token[0] == L'-';
        if (negative)
            i = 1;
        // Rejects an empty token and a lone '-'.
        if (i >= length)
            return false;
        int64_t result = 0;
        for (; i < length; ++i) {
            if (token[i] < L'0' || token[i] > L'9')
                return false;
            result = result * 10 + (token[i] - L'0');
            // Checked after each digit, so the 64-bit result cannot overflow however long the
            // token is. 2147483648 passes only with a minus sign, as the smallest 32-bit value.
            if (result > int64_t(2147483647) + (negative ? 1 : 0))
                return false;
        }
        value = int32_t(negative ? -result : result);
        return true;
    }
}

CommandLine::CommandLine()
    : updateIds(2), updateCount(0), expectedCount(0)
{
}

void CommandLine::reset()
{
    programPath = String();
    installedVersion = String();
    availableVersion = String();
    language = String();
    displayName = String();
    // The array keeps its old entries; updateCount alone tells how many are valid.
    updateCount = 0;
    expectedCount = 0;
}

bool CommandLine::takeToken(int32_t& state, const wchar_t* token, int32_t length)
{
    switch (state) {
    case StateProgramPath:
        programPath = UpdateText::percentDecode(token, length);
        state = StateInstalledVersion;
        return true;
    case StateInstalledVersion:
        installedVersion.assignCounted(length, token);
        state = StateAvailableVersion;
        return true;
    case StateAvailableVersion:
        availableVersion.assignCounted(length, token);
        state = StateCount;
        return true;
    case StateCount:
        if (!parseInteger(token, length, expectedCount) || expectedCount <= 0)
            return false;
        state = StateIdentifiers;
        return true;
    case StateIdentifiers: {
        int32_t id = 0;
        int32_t* slot = updateIds.at(updateCount);
        if (!parseInteger(token, length, id) || !slot)
            return false;
        *slot = id;
        // With a count of 2, the first identifier leaves the state unchanged and the second moves
        // it to the language.
        if (++updateCount == expectedCount)
            state = StateLanguage;
        return true;
    }
    case StateLanguage:
        language.assignCounted(length, token);
        state = StateDisplayName;
        return true;
    // The state stays at the display name, so each further token overwrites the one before.
    default:
        displayName = UpdateText::percentDecode(token, length);
        return true;
    }
}

bool CommandLine::parse(const wchar_t* line)
{
    TRACE_HERE();
    reset();
    if (!line)
        return false;
    int32_t state = StateProgramPath;
    const wchar_t* start = line;
    // The terminating zero is handled like a blank, so the last token is taken too. For "a b" the
    // tokens end at offsets 1 and 3.
    for (const wchar_t* p = line;; ++p) {
        if (*p != L' ' && *p != 0)
            continue;
        int32_t length = int32_t(p - start);
        // The text after a closing blank is no token.
        if (*p == 0 && length == 0 && p != line)
            break;
        if (length > tokenLimit) {
            DebugLog::write(L"Update: command-line token of %d units\r\n", length);
            reset();
            return false;
        }
        if (!takeToken(state, start, length)) {
            DebugLog::write(L"Update: bad command-line token %d\r\n", state);
            reset();
            return false;
        }
        if (*p == 0)
            break;
        start = p + 1;
    }
    // A state before the language means that the line ended before the count or before all
    // identifiers were read. An empty line also ends here, after giving one empty program path.
    if (programPath.isEmpty() || state < StateLanguage) {
        DebugLog::write(L"Update: incomplete command line\r\n");
        reset();
        return false;
    }
    return true;
}

// The games' records in the registry.
#include "deskobjects/Game.h"

#include "platform/Registry.h"

#include <stdint.h>

void Game::resetRecords(HKEY key)
{
    static const wchar_t* const records[] = {L"GameBasketballRecord", L"GameDazeZodaRecord"};
    const uint8_t zero[4] = {};
    for (const wchar_t* name : records)
        WinShell::setRegistryValue(key, name, zero, sizeof zero, REG_BINARY);
}

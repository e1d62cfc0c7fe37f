// The morris definition: the stones' sounds, the result font, the applause and the marker's
// texture, made on first use and released with the package.
#include "functions/Morris.h"

#include "resources/GameResources.h"

#include "core/Resource.h"
#include "platform/SoundFile.h"

#include <new>

namespace {

// Makes the board's sounds, font and marker texture when they are first asked for and hands out
// plain pointers to them. Each getter builds its item while the stored pointer is null or the
// texture is empty, so a failed attempt is tried again on the next call. What a getter returns
// stays owned by the definition: its destructor closes the sounds, hands the font back to the
// shared store and releases the texture, so callers must neither delete it nor keep it longer.
Audio::File* soundResource(int id, int type, const wchar_t* name)
{
    Resource* resource = new (std::nothrow) Resource(uint16_t(id), RT_RCDATA);
    if (!resource)
        return nullptr;
    return new (std::nothrow) Audio::File(resource, type, String(name), true);
}

// Takes the pointer by reference and nulls it, so closing the same sound again does nothing; a
// sound that was not asked for is null and is skipped.
void closeSound(Audio::File*& file)
{
    if (!file)
        return;
    file->close();
    delete file;
    file = nullptr;
}

} // namespace

DecoManager::Functions::Morris::Morris(Functions* block)
    : EmptyDefinition(block), placeSound(nullptr), takeSound(nullptr), font(nullptr), applause(nullptr)
{
}

DecoManager::Functions::Morris::~Morris()
{
    closeSound(placeSound);
    closeSound(takeSound);
    closeSound(applause);
    if (font)
        UserInterface::UIFont::getShared().release(font);
    markerTexture.release();
}

Audio::File* DecoManager::Functions::Morris::getPlaceSound()
{
    if (!placeSound)
        placeSound = soundResource(IDR_SOUND_STONE_PLACE, Audio::File::Wav, L"StonePlace");
    return placeSound;
}

Audio::File* DecoManager::Functions::Morris::getTakeSound()
{
    if (!takeSound)
        takeSound = soundResource(IDR_SOUND_STONE_TAKE, Audio::File::Wav, L"StoneTake");
    return takeSound;
}

UserInterface::UIFont::Face* DecoManager::Functions::Morris::getFont()
{
    if (!font)
        font = UserInterface::UIFont::getShared().create(String(L"Arial"), 30, 400, 1, -1.0f, vec2d(0.0f, 0.0f),
                                                         0.3f, Color());
    return font;
}

Audio::File* DecoManager::Functions::Morris::getApplause()
{
    if (!applause)
        applause = soundResource(IDR_SOUND_APPLAUSE, Audio::File::Ogg, L"Applause01");
    return applause;
}

const StructTexture* DecoManager::Functions::Morris::getMarkerTexture()
{
    // The pixels are written only in the call that creates the texture; later calls return it as
    // it is.
    if (markerTexture.isEmpty()) {
        markerTexture.create(String(L"MorrisStoneTrans"), 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        IDirect3DTexture9* texture = markerTexture.getD3DTexture();
        D3DLOCKED_RECT locked;
        if (texture && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
            for (int y = 0; y < 16; ++y) {
                // The row start comes from Pitch, as the driver may pad rows beyond the 64 bytes
                // that 16 pixels of 4 bytes take.
                uint8_t* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
                for (int x = 0; x < 16; ++x) {
                    // B, G, R, A: opaque green.
                    row[4 * x] = 0;
                    row[4 * x + 1] = 255;
                    row[4 * x + 2] = 0;
                    row[4 * x + 3] = 255;
                }
            }
            texture->UnlockRect(0);
        }
    }
    return markerTexture.isEmpty() ? nullptr : &markerTexture;
}

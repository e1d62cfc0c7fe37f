// The morris kind: a decoration becomes a nine men's morris board played against the
// engine. Its record in the function block is a lone 0; the definition keeps the stones'
// sounds, the result font, the applause and the marker's texture, each made on first use.
#pragma once

#include "functions/Definitions.h"
#include "platform/AudioDevice.h"
#include "render/StructTexture.h"
#include "render/UIFont.h"

class DecoManager::Functions::Morris : public EmptyDefinition
{
public:
    class Instance;
    class MillStone;

    explicit Morris(Functions* block);
    ~Morris() override;

    // "StonePlace" and "StoneTake" (WAV, for 3D playback); null when they cannot be made.
    Audio::File* getPlaceSound();
    Audio::File* getTakeSound();
    // "Arial" 30; null when it cannot be made.
    UserInterface::UIFont::Face* getFont();
    // "Applause01" (Ogg Vorbis, 2D).
    Audio::File* getApplause();
    // "MorrisStoneTrans": 16 x 16 opaque green; null without a device.
    const StructTexture* getMarkerTexture();

private:
    Audio::File* placeSound;
    Audio::File* takeSound;
    UserInterface::UIFont::Face* font;
    Audio::File* applause;
    StructTexture markerTexture;
};

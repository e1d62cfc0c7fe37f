// The definitions of the function kinds whose behaviour is not built yet: what each kind's
// payload in the package's function block holds, with its defaults, read and written
// byte for byte. Tray, Accumulation, IconProjection, FilenameLabel, Clock, Weather,
// RecycleBin, CamFocus, Portal, StickyNote, Label, TranslateBox and URL have headers of their
// own.
#pragma once

#include "core/Color.h"
#include "core/SCList.h"
#include "core/FileArray.h"
#include "core/OrientedBox.h"
#include "core/Vector.h"
#include "decorations/DecoFunctions.h"

// The record of kinds placed by position and one scale (tags 1, 2, 0).
class PositionScaleDefinition : public DecoManager::Functions::BaseFunction
{
public:
    explicit PositionScaleDefinition(DecoManager::Functions* block) : BaseFunction(block) {}
    bool write(FileInterface& file) override;
    bool read(FileInterface& file) override;
    void refresh() override {}
};

// The record of kinds without settings: a lone 0, read as int32 values up to a 0.
class EmptyDefinition : public DecoManager::Functions::Definition
{
public:
    explicit EmptyDefinition(DecoManager::Functions* block) : owner(block) {}
    bool write(FileInterface& file) override;
    bool read(FileInterface& file) override;

    DecoManager::Functions* owner;
};

// Kinds that are only present or not: no payload at all.
class PresenceDefinition : public DecoManager::Functions::Definition
{
public:
    explicit PresenceDefinition(DecoManager::Functions* block) : owner(block) {}
    bool write(FileInterface&) override { return true; }
    bool read(FileInterface&) override { return true; }

    DecoManager::Functions* owner;
};

class DecoManager::Functions::Wallpaper : public PositionScaleDefinition
{
public:
    explicit Wallpaper(Functions* block) : PositionScaleDefinition(block) {}
};

class DecoManager::Functions::Zozazodor : public PositionScaleDefinition
{
public:
    explicit Zozazodor(Functions* block) : PositionScaleDefinition(block) {}
};

class DecoManager::Functions::TicTacToe : public PositionScaleDefinition
{
public:
    explicit TicTacToe(Functions* block) : PositionScaleDefinition(block) {}
};

// The hover box: position and three half sizes (kept in the scale).
class DecoManager::Functions::Butterflies : public BaseFunction
{
public:
    explicit Butterflies(Functions* block);
    bool write(FileInterface& file) override;
    bool read(FileInterface& file) override;
    void refresh() override {}
    int getScaleAxes() override { return kAxisX | kAxisY | kAxisZ; }
};

// Three ball templates among the package's meshes.
class DecoManager::Functions::ChristmasBalls : public Definition
{
public:
    enum { ballMeshCount = 3 };
    explicit ChristmasBalls(Functions* block);
    bool write(FileInterface& file) override;
    // A stored count other than 3 is passed over; tag 2 always holds three names.
    bool read(FileInterface& file) override;
    void onMeshRemoved(Mesh* mesh) override;
    bool isTemplate(const Mesh* mesh) const override;

    Functions* owner;
    Mesh* templates[ballMeshCount];
};

// Fire sources, one record each; at most maxSources are kept.
class DecoManager::Functions::Fire : public Definition
{
public:
    enum { maxSources = 32 };
    struct Source {
        Source();
        vec3d position;
        vec3d rotation;
        vec3d scale;
        float blueZone;
        float swirl;
        float diffraction;
        float finalSize;
        float violence;
        float flicker;
        int32_t soundType;
        FileArray soundData;
    };

    // One source with its defaults.
    explicit Fire(Functions* block);
    // One record per source; the list is never empty.
    bool write(FileInterface& file) override;
    // The stored sources replace the list; records past the 32nd are read and dropped.
    bool read(FileInterface& file) override;

    Functions* owner;
    SCList<Source> sources;
};

// The web radio's control meshes, its display and its button sound.
class DecoManager::Functions::WebRadio : public Definition
{
public:
    enum { Play, Stop, Stations, Volume, controlCount };
    struct Display {
        Display();
        vec3d position;
        vec3d rotation;
        vec3d scale;
        Color backgroundColour;
        Color textColour;
    };

    explicit WebRadio(Functions* block);
    ~WebRadio() override;
    bool write(FileInterface& file) override;
    // Drops the display and the sound first.
    bool read(FileInterface& file) override;
    void onMeshRemoved(Mesh* mesh) override;
    void setDisplay(bool on);

    Functions* owner;
    Mesh* controls[controlCount];
    Display* display;
    int32_t soundType;
    FileArray soundData;
};

class DecoManager::Functions::Snow : public PresenceDefinition
{
public:
    explicit Snow(Functions* block) : PresenceDefinition(block) {}
};

class DecoManager::Functions::TeddyBear : public PresenceDefinition
{
public:
    explicit TeddyBear(Functions* block) : PresenceDefinition(block) {}
};

class DecoManager::Functions::MailCheck : public EmptyDefinition
{
public:
    explicit MailCheck(Functions* block) : EmptyDefinition(block) {}
};

class DecoManager::Functions::Basketball : public EmptyDefinition
{
public:
    explicit Basketball(Functions* block) : EmptyDefinition(block) {}
};

class DecoManager::Functions::DazeZoda : public EmptyDefinition
{
public:
    explicit DazeZoda(Functions* block) : EmptyDefinition(block) {}
};

class DecoManager::Functions::Morris : public EmptyDefinition
{
public:
    explicit Morris(Functions* block) : EmptyDefinition(block) {}
};

// The definitions of the function kinds whose behaviour is not built yet: what each kind's
// payload in the package's function block holds, with its defaults, read and written
// byte for byte. Tray, Accumulation, IconProjection, FilenameLabel, Clock, Weather,
// RecycleBin, CamFocus, Portal, StickyNote, Morris, Wallpaper and TicTacToe have headers of their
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

class DecoManager::Functions::Zozazodor : public PositionScaleDefinition
{
public:
    explicit Zozazodor(Functions* block) : PositionScaleDefinition(block) {}
};

class DecoManager::Functions::URL : public PositionScaleDefinition
{
public:
    explicit URL(Functions* block) : PositionScaleDefinition(block) {}
};

// Position, rotation, one scale, then the background and text colours.
class DecoManager::Functions::Label : public BaseFunction
{
public:
    explicit Label(Functions* block);
    bool write(FileInterface& file) override;
    bool read(FileInterface& file) override;
    void refresh() override {}

    Color backgroundColour;
    Color textColour;
};

// The box in which a grab keeps the decoration's orientation: position and three scales.
class DecoManager::Functions::TranslateBox : public BaseFunction
{
public:
    class Instance;

    // Covers the package's bounding box.
    explicit TranslateBox(Functions* block);
    bool write(FileInterface& file) override;
    // Then the matrix and the area box.
    bool read(FileInterface& file) override;
    void refresh() override {}
    int getScaleAxes() override { return kAxisX | kAxisY | kAxisZ; }

    OrientedBox areaBox;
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

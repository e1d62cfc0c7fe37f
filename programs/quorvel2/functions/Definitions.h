// The definitions of the function kinds whose behaviour is not built yet: what each kind's
// payload in the package's function block holds, with its defaults, read and written
// byte for byte. Tray, Accumulation, IconProjection, FilenameLabel, Clock, Weather,
// RecycleBin, CamFocus, Portal, StickyNote, Morris, Wallpaper, TicTacToe, Label, TranslateBox,
// URL, Snow, Fire, Butterflies, TeddyBear, ChristmasBalls, DazeZoda, Basketball, MailCheck,
// WebRadio and Zozazodor have headers of their own.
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

// The room camera: a five-number preset turned into a camera matrix that fits the room box,
// and the per-frame easing of the window's camera towards it or towards a followed object.
#pragma once

#include "decorations/CameraInterface.h"
#include "rooms/Room.h"

#include "core/Matrix.h"
#include "render/Device.h"

#include <stdint.h>

class GlobalSettings;

class Room::Camera
{
public:
    // The 20 bytes of the room file's camera record, in this order.
    struct Preset
    {
        float yaw = 0.0f;
        float pitch = 0.0f;
        float turn = 0.0f;
        float tilt = 0.0f;
        float dolly = 0.0f;

        // Presets 0 to 5 from the table, 6 and 7 the stored user positions; any other number
        // leaves the preset as it is.
        void setByNumber(int number);
        bool operator==(const Preset& o) const
        {
            return yaw == o.yaw && pitch == o.pitch && turn == o.turn && tilt == o.tilt && dolly == o.dolly;
        }
        // A user position counts as stored unless one of its last three values is the unset
        // marker -3.4028235e38.
        bool isStored() const;
    };

    static_assert(sizeof(Preset) == 20, "the room file stores a preset as five floats");

    // The global settings' two stored camera positions (unset until the settings load them).
    static Preset userPositions[2];
    // The global settings' camera speed.
    static float speed;
    // The program's side of a preset change: whether a game window holds the camera, and the
    // forced save of the room file. Null: no game, nothing saved.
    static bool (*isGameOpen)();
    static void (*saveRoomFile)(Room* room);

    // The global settings' user positions A and B become userPositions.
    static void takeUserPositions(const GlobalSettings& settings);
    static bool hasUserPosition1() { return userPositions[0].isStored(); }
    static bool hasUserPosition2() { return userPositions[1].isStored(); }

    // Preset 0, mode 1. The mesh gives the room box the matrix is fitted to.
    Camera(Room* room, const Room::Mesh* mesh);

    void setSwapChain(D3D::Device::SwapChain* view) { swapChain = view; }
    // The target's camera matrix when there is a target, else the preset's matrix.
    matrix3d& getTargetMatrix(matrix3d& out) const;
    // Remembers mode and target in modes 1 and 2.
    void remember();
    // Nothing when mode equals the current mode (whatever the target); otherwise stores both
    // and recomputes.
    void setMode(int newMode, CameraInterface* newTarget);
    const matrix3d& computeMatrix();
    // computeMatrix, then the window's camera starts a transition towards the matrix.
    void recompute();
    // Sets the window's camera up for the room and starts the transition.
    void reset();
    // One step of the window's camera towards the target matrix.
    void frameUpdate();
    // Ignored while a game window is open; otherwise the preset, a forced save and recompute.
    void setPreset(int number);
    bool isPreset(int number) const;

    const Preset& getPreset() const { return preset; }
    void setPresetValues(const Preset& value) { preset = value; }
    int getMode() const { return mode; }
    int getSavedMode() const { return savedMode; }
    CameraInterface* getTarget() const { return target; }
    CameraInterface* getSavedTarget() const { return savedTarget; }
    const matrix3d& getMatrix() const { return matrix; }
    bool hasArrived() const { return arrived != 0; }

private:
    D3D::Device::SwapChain* swapChain;
    Room* room;
    const Room::Mesh* mesh;
    Preset preset;
    CameraInterface* target;
    CameraInterface* savedTarget;
    int32_t mode;
    int32_t savedMode;
    matrix3d matrix;
    int32_t arrived;
};

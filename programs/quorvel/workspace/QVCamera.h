// The user camera of the room: the user direction (five numbers set by presets, the panel, the
// wheel and the arrows) turned into a placement that looks at the middle of the floor, the view
// modes that frame other objects, and the on-screen control panel that steers the direction.
// The camera is itself the panel's information tip.
#pragma once

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "platform/AudioDevice.h"
#include "render/UIDialog.h"
#include "render/UISlider.h"
#include "render/UserInterfaceButton.h"
#include "workspace/Workspace.h"

#include <windows.h>

#include <stdint.h>

class QVCamera : public UserInterface::UIInfoTip
{
public:
    // The view modes.
    enum Mode { modeNormal = 1, modeWallpaper = 2, modeStickyNote = 3, modeSide = 4, modeGame = 6, modeBoard = 7 };
    static const int presetCount = 8;
    // The flight's progress per frame step.
    static constexpr float flightSpeed = 0.025f;

    // The user direction; its registry values are 20 bytes, five little-endian floats.
    struct Direction
    {
        static const int byteCount = 20;

        float posX;
        float posY;
        float pan;
        float tilt;
        float zoom;

        // All zeros.
        Direction() : posX(0.0f), posY(0.0f), pan(0.0f), tilt(0.0f), zoom(0.0f) {}

        void toBytes(uint8_t* bytes) const;
        void fromBytes(const uint8_t* bytes);
        // The fields of preset 0 to 7 (6 and 7 read "UserCamDirA" / "UserCamDirB" from key and
        // keep the record when the value is missing); an index outside 0..7 changes nothing.
        void setPreset(int index, HKEY key);
        // Writes the record as "CurCamDir".
        void save(HKEY key) const;
        // Reads "CurCamDir": 20, or 0 when it is missing or not 20 bytes (the record unchanged).
        int load(HKEY key);
        // Reads a 20-byte value of key: 20, or 0 (the record unchanged).
        int read(HKEY key, const wchar_t* name);
        void write(HKEY key, const wchar_t* name) const;
        // The camera placement in the room (rows x, y, z axes and the position).
        matrix3d toMatrix(const Workspace::Surface& surface) const;
    };

    class Pos;

    // The draggable dot of the position pad.
    class PosDot : public UserInterface::Panel
    {
    public:
        enum State { stateNormal = 0, statePressed = 2, stateHover = 3 };
        static const int radius = 60;

        PosDot(D3D::Device::SwapChain* view, QVCamera* camera, Pos* pad);
        ~PosDot() override;

        // The dot offset snapped to the 4-pixel grid and held within the circle of radius 60;
        // the dot's position follows.
        void setDotPosition(int x, int y);
        void setFromDirection();
        // The offset into the direction (posX, posY within length 1), saved, and a flight.
        void apply();
        void setState(int newState);
        // Ends a drag: the direction applied and the saved cursor clip given back.
        void endDrag();

        bool onLeftDown() override;
        void onLeftHeld() override;
        void onLeftUp() override;
        int onHover(int taken) override;
        void onIdle(int milliseconds) override;

        Color hoverColour;
        Color pressedColour;
        int dragging;
        intvec2d grabOffset;
        intvec2d centreOffset;
        intvec2d dotOffset;
        int state;
        QVCamera* camera;
        RECT savedClip;
        RECT padRect;

    private:
        Pos* pad;
        bool isMouseInside() const;
    };

    // The position pad: a disc with a cross, centred in the view, that owns the dot.
    class Pos : public UserInterface::Panel
    {
    public:
        Pos(D3D::Device::SwapChain* view, QVCamera* camera);
        ~Pos() override;

        void fadeIn() override;
        void hide() override;
        bool onLeftDown() override;
        // Centred in the view.
        void layout();

        PosDot dot;
        QVCamera* camera;
    };

    // The pan (0), tilt (1) and zoom (2) sliders.
    class Slider : public UserInterface::UISlider
    {
    public:
        Slider(D3D::Device::SwapChain* view, QVCamera* camera, int index, int x, int y, int width, int height);
        ~Slider() override;

        void setFromDirection();
        // The slider's position into the direction, saved, and a flight.
        void apply();
        void onIdle(int milliseconds) override;
        void onRelease() override;

        int index;
        QVCamera* camera;
    };

    // A preset button.
    class Slot : public UserInterface::Button
    {
    public:
        Slot(D3D::Device::SwapChain* view, QVCamera* camera, int index);
        ~Slot() override;

        void onPress() override;
        void onHoverEnter() override;

        int index;
        QVCamera* camera;
    };

    // The save button: the next user preset button pressed stores the direction.
    class Arrow : public UserInterface::Button
    {
    public:
        Arrow(D3D::Device::SwapChain* view, QVCamera* camera);
        ~Arrow() override;

        void onIdle(int milliseconds) override;
        void onRelease() override;

        QVCamera* camera;
        Style faces;
    };

    // The close button fades the pad out.
    class CloseButton : public UserInterface::UIDialog::CloseButton
    {
    public:
        CloseButton(D3D::Device::SwapChain* view, QVCamera* camera);
        void onRelease() override;

        QVCamera* camera;
    };

    // The camera of view's scene, placed in surface's room; the directions are kept under key.
    // The direction is "CurCamDir" or preset 0; the scene camera is placed at once.
    QVCamera(D3D::Device::SwapChain* view, Workspace::Surface* surface, HKEY key);
    ~QVCamera() override;
    QVCamera(const QVCamera&) = delete;
    QVCamera& operator=(const QVCamera&) = delete;

    // ---- Modes
    // Nothing when mode is the current one; otherwise the mode and value are stored and a
    // flight starts.
    void setMode(int mode, int value);
    int getMode() const { return mode; }
    int getModeValue() const { return modeValue; }
    // The return mode, which becomes 1.
    int takeReturnMode();
    // In mode 4 the return mode becomes 4.
    void keepSideReturn();
    // The target of the current mode; the identity when what it frames does not exist.
    matrix3d getModeMatrix() const;
    // What frames the objects of a view mode (0 to 7) that live above the workspace: fills the
    // camera matrix and says true, or false when that object is gone. Null for none.
    typedef bool (*ModeTarget)(matrix3d& out);
    static ModeTarget modeTargets[8];
    // Told of every mode change after its flight started (the wallpaper view's frame leaves the
    // selection and loads at its view resolution). Null for none.
    static void (*modeChanged)(int from, int to);

    // ---- Direction
    Direction& getDirection() { return direction; }
    void choosePreset(int index);
    // The stored user presets: their byte count, 0 when missing.
    int hasUserA() const;
    int hasUserB() const;
    // The zoom slider moved by steps (clamped) and applied.
    void zoomBy(int steps);
    // The zoom steps of a wheel delta: two a notch of 120, truncated towards zero.
    static int wheelSteps(int delta) { return int(float(delta) / 120.0f * 2.0f); }
    // The dot moved one grid step: 0 down, 1 right, 2 up, 3 left; then applied.
    void nudge(int towards);

    // ---- Matrices
    void computeUserMatrix();
    matrix3d getUserMatrix() const { return userMatrix; }
    // The scene camera starts a flight from where it stands.
    void startFlight();
    // The scene camera placed at the user matrix at once.
    void applyDirect();
    // One step of the flight towards getModeMatrix (speed flightSpeed); false when the camera
    // stands at its target with its flight complete.
    bool advanceFlight();

    // ---- Panel
    void showPanel();
    bool isPanelShown() const;
    // Frames are wanted: a widget of the layer fades, or the left button is held on the shown
    // panel (the dot or a slider dragged). A panel standing still wants none.
    bool panelWantsFrames() const;
    void refreshControls();
    void relabelSlots();
    void showTip(UserInterface::Widget* widget, const wchar_t* key);
    void hideTip(UserInterface::Widget* widget);
    void setSaveMode(int on);
    int getSaveMode() const { return saveMode; }
    void updateUserSlots();
    // The dot's drag ended (the window lost the capture or was deactivated): the clip given back.
    void endDrag();

    // The language's text of key (the tests put in their own).
    static String (*textOf)(const wchar_t* key);
    // The view size the pad is centred in (the tests put in their own; 0: the view's).
    static intvec2d viewSizeOverride;
    intvec2d getViewSize() const;
    HWND getViewWindow() const;

    D3D::Device::SwapChain* view;
    Workspace::Surface* surface;
    HKEY key;
    Direction direction;
    int mode;
    int returnMode;
    matrix3d userMatrix;
    int saveMode;
    int modeValue;

    // Panel members, in the order they are built.
    UserInterface::Widget* tipOwner;
    CloseButton closeButton;
    Color accent;
    Color accentTranslucent;
    Color save;
    Color saveTranslucent;
    Pos pad;
    Slider panSlider;
    Slider tiltSlider;
    Slider zoomSlider;
    UserInterface::UIFont::Face* captionFont;
    UserInterface::Button::Style presetFaces;
    StructTexture accentHover;
    StructTexture accentPressed;
    StructTexture saveHover;
    StructTexture savePressed;
    Arrow saveButton;
    Slot* slots[presetCount];
    // Played by the preset buttons; not owned (none: silent).
    Audio::SoundData* hoverSound;
    Audio::SoundData* clickSound;

private:
    Slider* slider(int index);
    void paintTextures();
};

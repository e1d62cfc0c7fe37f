// The web radio kind: which package meshes are its Play, Stop, Stations and Volume buttons,
// the display that shows title and bit rate, the button sound; its stored record, the
// display's editor object and the editor page (resource 411).
#pragma once

#include "core/Color.h"
#include "core/FileArray.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/String.h"
#include "core/Vector.h"
#include "decorations/DecoFunctions.h"
#include "platform/AudioDevice.h"
#include "platform/DialogTemplate.h"
#include "render/UIFont.h"
#include "scene/Editor.h"
#include "scene/EditorInterfaces.h"

#include <stdint.h>

class FileInterface;

class DecoManager::Functions::WebRadio : public Definition,
                                         public Template,
                                         public Editor::Object,
                                         public EditorJustificationInterface,
                                         public EditorScaleInterface,
                                         public EditorRotationInterface
{
public:
    // The control numbers.
    enum { Play, Stop, Stations, Volume, controlCount };
    enum SoundType { noSound = 0, wavSound = 1, oggSound = 2 };
    class Element;
    class Display;
    class Instance;
    class DisplayObject;

    // What the definition asks of the editor's preview instance (which lives above this
    // folder and implements it).
    class Preview
    {
    public:
        virtual ~Preview() = default;
        // One step of the instance (makes and lays out its display text).
        virtual void runUpdate() = 0;
        // The display text takes the colour.
        virtual void setTextColour(const Color& colour) = 0;
    };

    // Called by every new definition: the station list's start (set by the shell; nothing
    // while null).
    static void (*onCreated)();
    // The open dialog for a sound file; tests replace it. True with path on OK.
    static bool (*askSoundFile)(HWND owner, String& path);
    // The name under which a stored button sound is shared.
    static const wchar_t storedSoundName[];

    // No controls, no display, no sound; then onCreated.
    explicit WebRadio(Functions* block);
    ~WebRadio() override;

    // Tags 1 to 4 the mesh names of Play, Stop, Volume, Stations ("Unassigned" for none),
    // 5 the display flag and its record, 6 the sound type and data, then 0.
    bool write(FileInterface& file) override;
    // Drops display, sound and data first; then tags until 0 or a failed read.
    bool read(FileInterface& file) override;
    // Every control that names the mesh becomes unassigned.
    void onMeshRemoved(Mesh* mesh) override;

    // The preview's text takes the display's text colour; the selected element's bounds again.
    virtual void refresh();
    // Remembers the preview; a preview given runs one step and the display's bounds follow.
    void setPreview(Preview* instance);
    Preview* getPreview() const { return preview; }
    // On: a display with its defaults (kept when there is one), the preview steps, the
    // display becomes the selected element. Off: no selection, no display.
    void setDisplay(bool on);
    // Drops the sound; a path that opens gives type (from the extension), data and the button
    // sound named after the file. False when the path was not empty and could not be read.
    bool setSound(const String& path);
    // The next picked mesh goes to the control (0 to 3; -1: none).
    void setPendingControl(int control) { pendingControl = control; }
    int32_t getPendingControl() const { return pendingControl; }
    // With a pending control the mesh becomes that control's and nothing is pending then.
    void onMeshPicked(Mesh* mesh);
    Audio::File* getButtonSound() const { return buttonSound; }
    // The button sound once in 2D; nothing without one.
    void playButtonSound() const;

    // ---- The editor object (the display).
    // The display as an object of the editor's picking and handles (acting on the display);
    // null without a display.
    BaseFunction* getEditorObject();
    // The display's box met by the ray becomes the hovered element; true then.
    bool pick(const vec3d& origin, const vec3d& direction);
    // The hovered element, if any, becomes the selected one.
    void commitSelection();
    Element* getSelected() const { return selectedElement; }
    Element* getHovered() const { return hoveredElement; }
    // The selected element's box, else an empty box.
    void getBox(OrientedBox& out) override;
    // The selection's corners and the display's edges in opaque white.
    void drawEditorObjects(bool withSelection);
    void getPosition(vec3d& out) override;
    void setPosition(const vec3d& value) override;
    void getRotation(vec3d& angles) override;
    void getCenter(vec3d& out) override { getPosition(out); }
    void setRotation(const vec3d& angles) override;
    int getScaleAxes() override { return selectedElement ? 7 : 0; }
    float getSizeX() override;
    float getSizeY() override;
    float getSizeZ() override;
    void setSizeX(float size) override;
    void setSizeY(float size) override;
    void setSizeZ(float size) override;

    // The editor page.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The page's fields and buttons from the definition; nothing while it is closed.
    void refreshPage();

    Functions* owner;
    Mesh* controls[controlCount];
    Display* display;
    int32_t soundType;
    FileArray soundData;

private:
    void dropSound();
    void setPageTexts();
    void chooseSound();
    template<class Change>
    void change(Change apply);

    Preview* preview;
    int32_t pendingControl;
    Element* selectedElement;
    Element* hoveredElement;
    Audio::File* buttonSound;
    DisplayObject* editorObject;
};

// An element placed on the decoration, in decoration space.
class DecoManager::Functions::WebRadio::Element
{
public:
    Element(WebRadio* owner, int32_t kind);
    virtual ~Element() = default;

    // Tags 1 position, 2 rotation, 3 scale (three floats each); other tags carry nothing;
    // 0 or a failed read ends it. Then rebuild.
    virtual bool read(FileInterface& file);
    virtual bool write(FileInterface& file);
    // Half extents 0.04 along the matrix's axes around the position.
    virtual void computeBounds();
    // "Display" for kind 0, else empty.
    virtual String getName() const;

    // The matrix from rotation (y, x, z degrees), scale and position; then computeBounds.
    void rebuild();

    WebRadio* owner;
    matrix3d matrix;
    vec3d position;
    vec3d rotation;
    vec3d scale;
    int32_t kind;
    OrientedBox bounds;

protected:
    bool readTag(FileInterface& file, int32_t tag);
};

// The display: where the title and bit rate are drawn, and in which colours.
class DecoManager::Functions::WebRadio::Display : public Element
{
public:
    explicit Display(WebRadio* owner);
    ~Display() override;

    // Then tag 4 background and tag 5 text colour.
    bool read(FileInterface& file) override;
    bool write(FileInterface& file) override;
    // A plate 0.3 wide and 0.06 high standing on the position, along the matrix's axes.
    void computeBounds() override;

    // The program's seven-segment face, size 24, weight 400; made on first use.
    UserInterface::UIFont::Face* getFont();

    Color backgroundColour;
    Color textColour;
    uint16_t quadIndices[6];

private:
    UserInterface::UIFont::Face* font;
};

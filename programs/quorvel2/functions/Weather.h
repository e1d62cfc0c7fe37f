// The weather kind: where on the model the city name, the temperature (texts on plates) and
// the weather animation are shown; its stored record, its editor object (three pickable
// elements driven by the editor's handles) and its colour page.
#pragma once

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/String.h"
#include "core/Vector.h"
#include "decorations/DecoFunctions.h"
#include "platform/DialogTemplate.h"
#include "render/UIFont.h"
#include "scene/Editor.h"
#include "scene/EditorInterfaces.h"

#include <stdint.h>

class FileInterface;

class DecoManager::Functions::Weather : public Definition,
                                        public Template,
                                        public Editor::Object,
                                        public EditorJustificationInterface,
                                        public EditorScaleInterface,
                                        public EditorRotationInterface
{
public:
    enum { cityKind = 0, temperatureKind = 1, animationKind = 2, elementCount = 3 };
    class Element;
    class Text;
    class Instance;

    // What the definition asks of the editor's preview instance (the instance lives above
    // this folder and implements it).
    class Preview
    {
    public:
        virtual ~Preview() = default;
        // One step of the instance (lays its texts out).
        virtual void runUpdate() = 0;
        // The four plate corners of the text of kind 0 or 1; false while the instance has
        // not both texts.
        virtual bool getPlate(int kind, vec3d corners[4]) const = 0;
        // The text of kind 0 or 1 takes the colour.
        virtual void setTextColour(int kind, const Color& colour) = 0;
    };

    // The millisecond clock of the instances' refresh timers (timeGetTime); tests replace it.
    static uint32_t (*clock)();

    // The three elements with their defaults; no preview, nothing selected.
    explicit Weather(Functions* block);
    ~Weather() override;

    // Tags 1 to 3 (city name, temperature, animation), each with its presence flag 1 and
    // its element record, then 0.
    bool write(FileInterface& file) override;
    // Tags until 0; a tag 1 to 3 with a flag other than 0 reads its element record. Other
    // tags carry no payload.
    bool read(FileInterface& file) override;

    // Remembers the preview; a preview given runs one step and the three pick boxes are
    // rebuilt.
    void setPreview(Preview* instance);
    Preview* getPreview() const { return preview; }
    Text* getCityElement() const { return city; }
    Text* getTemperatureElement() const { return temperature; }
    Element* getAnimationElement() const { return animation; }
    Element* getSelected() const { return selectedElement; }
    Element* getCandidate() const { return candidate; }

    // ---- The editor object.
    // The pick boxes of city name, temperature and animation in this order: the first one
    // the ray meets becomes the candidate (not the nearest). True when one was met.
    bool pick(const vec3d& origin, const vec3d& direction);
    // The candidate, if any, becomes the selected element; the object is marked changed.
    void commitSelection();
    // The selected element's pick box, else an empty box.
    void getBox(OrientedBox& out) override;
    // The selected element's name, else an empty text.
    String getName() const;
    // The animation element's box; with selection, the selected element's corners.
    void drawBoxes(bool withSelection);
    // Text colours into the preview's texts; the selected element's pick box again.
    void refreshPreview();

    // ---- The handles act on the selected element; setters do nothing without one.
    void getPosition(vec3d& out) override;
    void setPosition(const vec3d& value) override;
    void getRotation(vec3d& angles) override;
    void getCenter(vec3d& out) override { getPosition(out); }
    void setRotation(const vec3d& angles) override;
    // 1 for the animation, 7 for a text; 0 without a selection.
    int getScaleAxes() override;
    float getSizeX() override;
    float getSizeY() override;
    float getSizeZ() override;
    void setSizeX(float size) override;
    void setSizeY(float size) override;
    void setSizeZ(float size) override;

    // The colour page (resource 419): the two texts' plate and text colours.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    Functions* owner;
    int32_t modified;

private:
    void setTexts();
    // Stores nothing without a selected element; else apply, rebuild, refreshPreview.
    template<class Change>
    void change(Change apply);

    Preview* preview;
    Text* city;
    Text* temperature;
    Element* animation;
    Element* selectedElement;
    Element* candidate;
};

// One layout element: a placement on the model and the box the editor picks it by.
class DecoManager::Functions::Weather::Element
{
public:
    Element(Weather* owner, int32_t kind);
    virtual ~Element() = default;

    // Tags 1 position, 2 rotation, 3 scale (three floats each), then 0.
    virtual bool read(FileInterface& file);
    virtual bool write(FileInterface& file);
    // The scale handle's axes: 1 (x only).
    virtual int getManipulators() const { return 1; }
    // The animation's box: the placement's rows as axes, half size 0.3, standing on the
    // position.
    virtual void updateBox();
    // "City name", "Temperature" or "Weather animation" by kind; empty for another kind.
    virtual String getName() const;
    // The pick box in (127, 255, 255, 255) with an identity world transform.
    virtual void drawBox();

    // The scale becomes uniform (x); placement from rotation (y, then x, then z), scale and
    // position; then the pick box.
    void rebuild();

    Weather* owner;
    matrix3d placement;
    vec3d position;
    vec3d rotation;
    vec3d scale;
    int32_t kind;
    OrientedBox box;
};

// A text element: the plate and text colours and the font its text is drawn in.
class DecoManager::Functions::Weather::Text : public Element
{
public:
    Text(Weather* owner, int32_t kind);
    ~Text() override;

    // Then tag 4 plate colour and tag 5 text colour.
    bool read(FileInterface& file) override;
    bool write(FileInterface& file) override;
    int getManipulators() const override { return 7; }
    // From the preview's plate of this text; without one the box stays.
    void updateBox() override;
    void drawBox() override {}

    // "Arial", 24, bold; made on first use.
    UserInterface::UIFont::Face* getFont();

    uint16_t plateIndices[6];
    Color plateColour;
    Color textColour;

private:
    bool readTag(FileInterface& file, int32_t tag);

    UserInterface::UIFont::Face* font;
};

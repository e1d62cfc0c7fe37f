// A sticky note on the desk: a square pad tinted in the user's colour with a one-line title
// and a wrapped body drawn on its face. Its record keeps both texts and the colour.
#pragma once

#include "deskobjects/Decoration.h"
#include "workspace/Job.h"

#include "render/StructTexture.h"
#include "render/TextWidget.h"

class StickyNote : public Decoration
{
public:
    static const UINT newCommand = 30043;
    static const UINT editCommand = 30044;
    // Characters the texts keep (their record fields hold one more for the terminator).
    static const int titleLength = 39;
    static const int bodyLength = 499;
    // A new note's colour: red 246, green 233, blue 154, stored blue, green, red.
    static const uint8_t newColour[3];

    // mode: 1 restored, 2 new; bgr: the colour, blue first.
    StickyNote(EntityManager* scene, int mode, const uint8_t bgr[3], const String& name);
    ~StickyNote() override;

    int getKind() const override { return kindStickyNote; }
    void getNote(wchar_t* title, int titleUnits, wchar_t* body, int bodyUnits, uint8_t* bgr) const override;
    // Both texts cut to their lengths; the widgets lay them out again.
    void setNoteTexts(const wchar_t* title, const wchar_t* body) override;
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;
    // The widgets shown unless the note is hidden, the held note following the mouse, the job's
    // step and the return into the room.
    void frame() override;
    Job* getJob() override { return &job; }
    Fixation* getFixation() override { return &fixation; }
    // The job runs or the note is being scaled.
    bool isBusy() const override;
    QVEntity* setSelected(bool on) override;
    bool isSelected() const override { return selected; }
    // The widgets' matrices from the paper's world matrix.
    void preRender() override;
    // The middle 40% of the pad's face.
    void getBounds(OrientedBox& box) const override;

    void setColor(const uint8_t bgr[3]);
    const uint8_t* getColor() const { return colour; }
    const wchar_t* getTitle() const { return title; }
    const wchar_t* getBody() const { return body; }
    // The note's texture: the paper copied and every texel multiplied by (red, green, blue,
    // 22) / 255. False without the paper.
    static bool tint(StructTexture& out, const StructTexture& paper, const uint8_t bgr[3]);
    // The title's and the body's world matrices on a pad of world matrix paper; titleWidth the
    // title's laid-out width in pixels.
    static void textMatrices(const matrix3d& paper, float titleWidth, matrix3d& titleMatrix, matrix3d& bodyMatrix);
    // The context object when it is a note (command 30044 edits it).
    static StickyNote* contextNote();
    // The camera's close-up of note (mode 3, entered through mode 1; a side view is kept as the
    // return).
    static void showCloseUp(StickyNote* note);
    // The camera shows this note in its close-up.
    bool isCloseUp() const;
    // The double click: the close-up of this note, or back to the remembered mode.
    void toggleCloseUp();
    // The ray meets the middle 40% of the pad (flat grab and the moving cursor there).
    bool hitsInnerArea(const vec3d& origin, const vec3d& direction, float distance) const;
    // The note the camera's mode 3 frames; null when none.
    static StickyNote* closeUpNote;
    // The close-up's target: the framing view of closeUpNote while it exists.
    static bool closeUpView(matrix3d& out);
    static void freeSharedResources();
    // The record's maker (kind 5): the stored colour; the texts follow from the record.
    static Decoration* fromRecord(const DecorationRecord& record);

    uint8_t colour[3];
    wchar_t title[titleLength + 1];
    wchar_t body[bodyLength + 1];
    // Null without a view or the note font.
    UserInterface::Text* titleWidget;
    UserInterface::Text* bodyWidget;
    EntityManager::SubEntity* paper;
    StructTexture texture;
    Job job;
    Fixation fixation;
    bool selected;

private:
    void updateTexture();
};

// The clock kind: three package meshes turned as hands or a lit digital text, the alarm's
// light and sound, the stored payload and the settings dialog.
#pragma once

#include "core/Color.h"
#include "core/FileArray.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "decorations/DecoFunctions.h"
#include "platform/AudioDevice.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogValueSlider.h"

#include <windows.h>

#include <stdint.h>

class DecoManager::Functions::Clock : public Definition, public Template
{
public:
    enum { analog = 1, digital = 2 };
    enum { hourHand = 0, minuteHand = 1, secondHand = 2, handCount = 3, noHand = 3 };

    // The alarm's design: where its light sits, how large it is and which sound rings.
    struct Alarm
    {
        Alarm();
        // Releases the own sound.
        ~Alarm();
        Alarm(const Alarm&) = delete;
        Alarm& operator=(const Alarm&) = delete;

        // The built-in sound (through builtInSound) when defaultSound is 1, else the own
        // sound, made over soundData on first use; null when there is none.
        Audio::File* getSoundFile();
        // The own sound goes (its loaded data too) and the built-in one is selected.
        void useDefaultSound();
        // The own sound is released first; the open-file dialog picks a WAV or Ogg file whose
        // bytes become the own sound. False (the built-in sound selected) on cancel or when the
        // file cannot be read.
        bool chooseSoundFile(HWND dialog);
        // The loaded data of the own sound is unloaded and its record deleted; the bytes stay.
        void releaseSoundFile();

        vec3d lightOffset;
        float lightScale;
        int32_t lightOn;
        int32_t defaultSound;
        int32_t soundType;
        FileArray soundData;
        Audio::File* soundFile;
        // The name the own sound is shared under: the package's, the kind's and the slot's.
        String soundName;
    };

    class Instance;

    // The built-in alarm sound ("SndDefAlarm", the function host's); tests replace it.
    static Audio::File* (*builtInSound)();
    // The name of a package's own alarm sound: package, kind and slot.
    static String makeSoundName(const Functions* block);

    explicit Clock(Functions* block);
    // An open dialog goes with the definition.
    ~Clock() override;

    // Tags 1 to 12 and 0; tag 11 stands alone while the built-in sound is selected.
    bool write(FileInterface& file) override;
    // An unknown mesh name leaves its hand unassigned; tag 11 carries a sound only after a
    // tag 10 of 0. Then updateHandMatrix.
    bool read(FileInterface& file) override;
    // Every hand that is the mesh becomes unassigned.
    void onMeshRemoved(Mesh* mesh) override;
    bool isHand(const Mesh* mesh) const override;

    // The picked mesh becomes the hand waiting for a pick (none waiting: nothing); another
    // hand holding it is cleared, the previous mesh of the hand turns back to identity.
    void assignHand(Mesh* mesh);
    // The diagonal takes handsScale, the translation handsOffset.
    void updateHandMatrix();
    // The editor's drawing: assigned hands turn (their editor transform), unassigned ones are
    // drawn as lines from the pivot.
    void drawEditorHands();
    // The hands' angles in degrees (negative: clockwise) for a time of day.
    static void handAngles(int hour, int minute, int second, float angles[handCount]);
    // The transform of a hand turned by degrees, relative to the decoration: the rotation
    // about z, then handMatrix.
    matrix3d handTransform(float degrees) const;

    Instance* getPreviewInstance() const { return previewInstance; }
    void setPreviewInstance(Instance* instance) { previewInstance = instance; }

    // The settings dialog (resource 170): type, hands, pivot and scale, the alarm's light and
    // sound, the digits' colour.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The pick ends, the preview's light goes and the dialog closes.
    void closeDialog();

    Functions* owner;
    int32_t type;
    Alarm alarm;
    vec3d handsOffset;
    float handsScale;
    Color digitsColour;
    Mesh* hands[handCount];
    Instance* previewInstance;
    int32_t selectingHand;
    matrix3d handMatrix;
    DialogTools::Vec3ValueSlider handsOffsetEditor;
    DialogTools::Vec3ValueSlider lightOffsetEditor;
    DialogTools::ValueSlider handsScaleEditor;
    DialogTools::ValueSlider lightScaleEditor;

private:
    void setTexts();
    void refreshControls();
    void showPreviewLight(bool shown);
};

// The fire kind: fire sources, each with its place, size, six look parameters and an optional
// sound of the package's own; one record per source in the package's function block.
#pragma once

#include "core/FileArray.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/SCList.h"
#include "core/String.h"
#include "core/Vector.h"
#include "decorations/DecoFunctions.h"
#include "platform/AudioDevice.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogValueSlider.h"

#include <stdint.h>

class DecoManager::Functions::Fire : public Definition, public Template
{
public:
    enum { maxSources = 32 };
    class Instance;

    struct Source {
        Source();
        // The sound's file record goes with the source.
        ~Source();
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;

        // The source's transform in decoration space: rotation (y, then x, then z), then
        // scale, translation the position.
        void getMatrix(matrix3d& out) const;
        // The pick box: the matrix's rows as axes, half extents 0.2, centred 0.2 along y.
        void getBox(OrientedBox& out) const;
        // 2 x 0.2 x the length of the matrix's x row.
        float getEmitterScale() const;
        // The six look values in the order blue zone, swirl, diffraction, final size,
        // violence, flicker.
        void setLooks(const float values[6]);
        void getLooks(float values[6]) const;
        // Drops the sound's file record (sounds playing it stop first).
        void releaseSoundFile();
        // The sound file at path becomes the source's own (its type from the extension); an
        // empty path, or a file that cannot be read, leaves it without sound.
        void setSound(const String& path);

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
        // Over soundData, made on first use; null without a sound.
        Audio::File* soundFile;
    };

    // The presets: blue zone, swirl, diffraction, final size, violence, flicker.
    static const float candle[6];
    static const float openFire[6];

    // One source with its defaults.
    explicit Fire(Functions* block);
    // An open dialog goes with the definition.
    ~Fire() override;
    // One record per source; the list is never empty.
    bool write(FileInterface& file) override;
    // The stored sources replace the list; records past the 32nd are read and dropped.
    bool read(FileInterface& file) override;

    int getSourceCount() const;
    // The source at index, or null.
    Source* getSource(int index) const;
    // A default source appended; null at maxSources or when it cannot be allocated.
    Source* addSource();
    // Removes and deletes the source at index unless it is the last one left; the index of
    // the source that becomes current (its successor, else its predecessor), -1 when nothing
    // was removed.
    int removeSource(int index);
    // The file record of the source's own sound, named after the package, the kind and the
    // source's index so that the sounds of different packages and sources never share loaded
    // data; null without a sound.
    Audio::File* getSoundFile(int index);
    // The name under which the source at index registers its sound.
    String soundName(int index) const;

    // The settings dialog (resource 407, opened through Template::open) on the current
    // source: its looks, the presets, its sound, adding (up to maxSources), removing (never
    // the last) and stepping through the sources.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The current source's looks into the presets' order and the sliders.
    void takeLooks();
    int getCurrent() const { return current; }
    void setCurrent(int index);
    // The sound file chooser (DialogTools::askOpenFile with the sound filter); tests replace it.
    static bool (*chooseSoundFile)(HWND owner, String& path);

    Functions* owner;
    SCList<Source> sources;
    // The decoration editor's preview instance; not owned.
    Instance* preview;

private:
    void setTexts();
    void refreshControls();
    void applyPreset(const float values[6]);
    void chooseSound();

    // The sliders' values in the presets' order.
    float looks[6];
    DialogTools::ValueSlider sliders[6];
    int current;
};

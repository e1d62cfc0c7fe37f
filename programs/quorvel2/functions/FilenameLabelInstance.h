// The caption under a desktop icon: a screen-space text that follows the icon's object, fades
// in as the cursor comes near and can be hidden per icon.
#pragma once

#include "functions/FilenameLabel.h"
#include "items/IconFunctions.h"
#include "render/TextWidget.h"

#include <stdint.h>

class Decoration;

class DecoManager::Functions::FilenameLabel::Instance : public UserInterface::Text, public IconCaption
{
public:
    // Flags of the decoration's record.
    static const int32_t flagHidden = 0x400;
    static const int32_t flagFadeOff = 0x4000;
    // Drawing layers and line limits of an unselected and a selected caption.
    static constexpr int unselectedLayer = 0;
    static constexpr int selectedLayer = 1;
    static constexpr int unselectedLines = 2;
    static constexpr int selectedLines = -1;

    // Null when it cannot be allocated.
    static Instance* create(FilenameLabel& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                            BaseEntityData* data);
    // The caption of a decoration, or null (also for a null decoration).
    static Instance* of(Decoration* decoration);
    // In the font of the room's window, wrapped at the settings' text width; the item's
    // display name, the stored flags, the look of its selection.
    Instance(FilenameLabel& definition, D3D::Device::SwapChain* view, Decoration* decoration, BaseEntityData* data);

    // The text taken as it is (never a format), then the caption step.
    void setText(const wchar_t* text) override;
    bool isHidden() const override { return hidden != 0; }
    bool isFadeOff() const override { return fadeOff != 0; }
    // A selected caption draws over the others with all its lines, an unselected one on the
    // lower layer with at most two; laid out again.
    void setSelected(bool selected) override;
    // The width in pixels at which the caption wraps; laid out again.
    void setLabelSize(int32_t width) override;

    // 30747 shows (when this caption is hidden) or hides the captions of every selected
    // icon; 30791 toggles this caption's fade. Both clear the menu context.
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // Sets the hidden and fade-off bits (never clears any).
    void writeData(BaseEntityData& record) override;
    // The caption step, then the layout (the widget's and the function's update alike).
    void update() override;
    using UserInterface::Text::onIdle;
    void onIdle() override { update(); }
    // Show clears the hidden flag, hide sets it.
    void show() override;
    void hide() override;
    void onFolderFlight(bool flying) override
    {
        if (flying)
            hide();
        else
            show();
    }
    // The selection rectangle behind a selected item's caption.
    void onPlaced() override;

    // The caption's position, alpha and visibility for the frame.
    void step();

private:
    FilenameLabel& definition;
    Decoration* decoration;
    int32_t hidden;
    int32_t fadeOff;
};

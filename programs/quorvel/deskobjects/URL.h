// A web-link panel on a wall: its picture stands for one of the maker's pages, a double click
// or "Open" opens it in the browser and a resting pointer shows its title.
#pragma once

#include "deskobjects/HoverTip.h"
#include "deskobjects/WallPanel.h"

class URL : public WallPanel
{
public:
    // "Open" in the panel's menu (the picture board's "SubmitPic" shares the number).
    static const UINT openCommand = 30060;

    // variant: 0 the web page, 1 the clips page, any other a plain panel.
    URL(EntityManager* scene, int mode, int variant, const String& name);
    ~URL() override;

    int getKind() const override { return kindURL; }
    int getVariant() const override { return variant; }
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;

    const String& getLink() const { return link; }
    const String& getTitle() const { return title; }
    // Opens the link in the browser (http and https only); false when nothing opened.
    bool open() const;

    // True while no panel of the variant (0 to 3) exists.
    static bool noneOfVariant(int variant);
    // Command 30060: opens the context object's link when it is a panel; false otherwise.
    static bool openContextObject();
    // The record's maker (kind 11).
    static Decoration* fromRecord(const DecorationRecord& record);
    static HoverTip tip;

private:
    int variant;
    String link;
    String title;
    StructTexture picture;
    static int counts[4];
};

// An icon's own menu follows its body's package and state; loading another folder leaves only
// that folder's icons in the room.
#include "DeskFixture.h"

#include "decorations/DecoFunctions.h"
#include "functions/FilenameLabelInstance.h"

#include "platform/DialogMenu.h"

#include <string>
#include <vector>

namespace {

// The entries of a menu in order: the id, " grey" and " check" as they apply; "-" for a
// separator; a sub-menu as "[" followed by its entries and "]".
std::vector<std::string> entries(HMENU menu)
{
    // Flattens the menu into strings so that a whole menu can be compared at once, including order
    // and surplus entries. A sub-menu is read by recursion: one checked entry inside gives "[",
    // "30111 check", "]".
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Has to come before the id is read, because GetMenuItemID returns -1 for an item that
        // opens a sub-menu and the test below would take it for a separator.
        if (HMENU sub = GetSubMenu(menu, i)) {
            out.push_back("[");
            for (const std::string& entry : entries(sub))
                out.push_back(entry);
            out.push_back("]");
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id == UINT(-1) || id == 0) {
            out.push_back("-");
            continue;
        }
        const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        std::string entry = std::to_string(id);
        // Grey is added before check, so an entry with both states reads "30791 grey check", as
        // the expected lists spell it.
        if (state & MF_GRAYED)
            entry += " grey";
        if (state & MF_CHECKED)
            entry += " check";
        out.push_back(entry);
    }
    return out;
}

using IconMenu = DeskTest;

} // namespace

TEST_F(IconMenu, EntriesFollowThePackagesFunctionsAndTheBodysScale)
{
    using Label = DecoManager::Functions::FilenameLabel::Instance;
    // A reference into the package, not a copy. The package is shared, so a change here reaches
    // the other icons that wear it too, the folder included, and the old values are put back at
    // the end.
    DecoManager::Functions& functions = body(L"a.txt")->getDecoPackage()->getFunctions();
    const int32_t savedResize = functions.Resize, savedFix = functions.Fix;
    ASSERT_NE(nullptr, Label::of(body(L"a.txt"))) << "the file package has captions";
    struct Case
    {
        const char* name;
        const wchar_t* icon;
        // Goes into the package's Resize. With 0 the three entries 30715, 30716 and 30717 are
        // missing altogether; with 1 they appear, and the scale decides which one is grey.
        int resize;
        // 0: the body's largest scale.
        float scale;
        bool hideCaption;
        std::vector<std::string> expected;
    } cases[] = {
        {"file, no resizing", L"a.txt", 0, 1.0f, false,
         {"[", "30111 check", "]", "30747 check", "30791 check", "30730", "-", "30104"}},
        {"file at scale 1", L"a.txt", 1, 1.0f, false,
         {"[", "30111 check", "]", "30715", "30716", "30717 grey", "30747 check", "30791 check", "30730", "-",
          "30104"}},
        {"file grown to the largest scale", L"a.txt", 1, 0.0f, false,
         {"[", "30111 check", "]", "30715 grey", "30716", "30717", "30747 check", "30791 check", "30730", "-",
          "30104"}},
        {"file shrunk to the smallest scale", L"a.txt", 1, 0.5f, false,
         {"[", "30111 check", "]", "30715", "30716 grey", "30717", "30747 check", "30791 check", "30730", "-",
          "30104"}},
        {"file with its caption hidden", L"a.txt", 0, 1.0f, true,
         {"[", "30111 check", "]", "30747", "30791 grey check", "30730", "-", "30104"}},
        // No folder packages here: a folder wears the file packages.
        {"folder", L"dest", 0, 1.0f, false,
         {"[", "30111 check", "]", "30747 check", "30791 check", "30730", "-", "30104"}},
    };
    functions.Fix = 0;
    for (const Case& c : cases) {
        functions.Resize = c.resize;
        // At scale 1 entry 30717 is grey, at the largest scale 30715, and at 0.5 it is 30716. The
        // largest scale is asked from the body instead of being written into the table.
        body(c.icon)->setScale(c.scale > 0.0f ? c.scale : body(c.icon)->getMaxScale());
        Label* caption = Label::of(body(c.icon));
        ASSERT_NE(nullptr, caption) << c.name;
        // Hiding the caption takes the check from 30747 and greys 30791, which keeps its own
        // check.
        if (c.hideCaption)
            caption->hide();
        DialogMenu menu;
        menu.reset();
        icons->appendItemMenu(nullptr, menu, icon(c.icon));
        EXPECT_EQ(c.expected, entries(menu.getMenu())) << c.name;
        // Most cases use the same icon, so scale and caption are returned to normal before the
        // next one.
        body(c.icon)->setScale(1.0f);
        caption->show();
    }
    functions.Resize = savedResize;
    functions.Fix = savedFix;
}

TEST_F(IconMenu, AnIconWithoutABodyHasOnlyTheItemEntries)
{
    // Takes the body away but leaves the icon in its folder. The entries for style, size and
    // caption depend on a body and must go, leaving the separator and 30104.
    icon(L"a.txt")->releaseDeco();
    DialogMenu menu;
    menu.reset();
    icons->appendItemMenu(nullptr, menu, icon(L"a.txt"));
    EXPECT_EQ((std::vector<std::string>{"-", "30104"}), entries(menu.getMenu()));
}

TEST_F(IconMenu, LoadingAnotherFolderLeavesOnlyItsIconsAndBodies)
{
    // The file has to be on disk before the load, as it is the one item the second folder will
    // show.
    ASSERT_TRUE(FileTestFolder::writeText(desk + L"\\dest\\inner.txt", "x"));
    // Loading reads the folder from the settings, so changing them first is what switches the room
    // to the other folder.
    room->getSettings()->folder = String((desk + L"\\dest").c_str());
    icons->load(nullptr);
    run(5);
    ASSERT_EQ(1, icons->getItemCount());
    ASSERT_NE(nullptr, icon(L"inner.txt"));
    // Counts only decorations that belong to an item, so a plain one in the room would not disturb
    // the result. Three icons were there before; a count above 1 means some of their bodies were
    // not removed.
    int bodies = 0;
    for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node; node = node->next)
        if (static_cast<Decoration*>(node->element)->getItem())
            ++bodies;
    EXPECT_EQ(1, bodies) << "the bodies of the first folder's icons stayed in the room";
}

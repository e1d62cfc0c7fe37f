// The combo box and slider popups under Wine with a test client: the lists filled and
// refilled on a choice, the close through the window's own left press, and the slider's
// reports while it is dragged.
#include "DialogsFixture.h"
#include "MessagePump.h"

#include "dialogs/ComboBox.h"
#include "functions/ComboBoxInterface.h"
#include "dialogs/Dialog.h"
#include "dialogs/Slider.h"
#include "functions/SliderInterface.h"
#include "shell/Window.h"

#include "core/ArrayHeap.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// Countries in list 0, their stations in list 1: a country refills the stations.
class RadioClient : public ComboBoxInterface
{
public:
    void getBounds(bbox3d& box) override
    {
        box.min = vec3d(-1.0f, -1.0f, 0.0f);
        box.max = vec3d(1.0f, 1.0f, 2.0f);
    }
    // The call is logged before the list is built, so the order of fills shows in which order the
    // popup asks for its lists. List 1 depends on country: 0 gives three stations, 1 gives only
    // "Rio". Resizing to the number of names drops leftover rows when a refill is shorter than the
    // fill before it.
    void fill(ArrayHeap<String>& entries, int& selected, int listIndex) override
    {
        fills.push_back(listIndex);
        const std::vector<const wchar_t*> names =
            listIndex == 0 ? std::vector<const wchar_t*>{L"Austria", L"Brazil"}
                           : (country == 0 ? std::vector<const wchar_t*>{L"Wien 1", L"Wien 2", L"Graz"}
                                           : std::vector<const wchar_t*>{L"Rio"});
        entries.resize(int(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
            *entries.at(int(i)) = String(names[i]);
        selected = listIndex == 0 ? country : 0;
    }
    // The new country is stored before the refill is asked for, because the fill of list 1 that
    // follows reads it. A choice in another list leaves refill as it was passed in.
    void onSelect(int index, const String& text, int listIndex, int& refill) override
    {
        choices.push_back(std::wstring(text.getText()) + L"@" + std::to_wstring(listIndex));
        if (listIndex == 0) {
            country = index;
            refill = 1;
        }
    }

    int country = 0;
    std::vector<int> fills;
    std::vector<std::wstring> choices;
};

// Checks the values the slider passes in (0, 100, 5) and answers with different ones, so a 10, 60
// or 7 read from the trackbar can only have come from this client. getPosition stays at 25
// whatever setPosition reports; the reports are only collected.
class VolumeClient : public SliderInterface
{
public:
    void getBounds(bbox3d& box) override { box = bbox3d(); }
    void getRange(int& minimum, int& maximum, int& pageSize) override
    {
        EXPECT_EQ(0, minimum);
        EXPECT_EQ(100, maximum);
        EXPECT_EQ(5, pageSize);
        minimum = 10;
        maximum = 60;
        pageSize = 7;
    }
    void setPosition(int position) override { positions.push_back(position); }
    int getPosition() override { return 25; }

    std::vector<int> positions;
};

int entryCount(HWND list)
{
    return int(SendMessageW(list, CB_GETCOUNT, 0, 0));
}

std::wstring entryText(HWND list, int index)
{
    // CB_GETLBTEXT takes no buffer size, so an entry must stay below 64 characters. The zeroed
    // buffer gives an empty string when the index is out of range.
    wchar_t text[64] = {};
    SendMessageW(list, CB_GETLBTEXT, WPARAM(index), LPARAM(text));
    return text;
}

void choose(HWND popup, HWND list, int index)
{
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
    // user's choice would cause is sent by hand. Both calls are synchronous, and the client has
    // been told when this returns.
    SendMessageW(list, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageW(popup, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), LPARAM(list));
}

// A left press and release in the middle of the window, through its window procedure.
void pressIn(Window* window)
{
    SendMessageW(window->getHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 140));
}

// Kept apart from the press so that a test can look at the popups while the button is still down.
void releaseIn(Window* window)
{
    SendMessageW(window->getHandle(), WM_LBUTTONUP, 0, MAKELPARAM(200, 140));
}

class ComboAndSlider : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a popup left open by one test does not reach the next.
    void TearDown() override
    {
        dialog->closeAll();
        dialog->update();
    }
};

TEST_F(ComboAndSlider, AChoiceInTheFirstListRefillsTheSecondWhenTheClientAsks)
{
    RadioClient client;
    Dialog::ComboBox* combo = dialog->createComboBox();
    ASSERT_NE(nullptr, combo);
    combo->open(firstWindow(), &client, 250, 2);
    ASSERT_NE(nullptr, combo->hwnd);
    RECT rect = {};
    GetWindowRect(combo->hwnd, &rect);
    EXPECT_EQ(250, rect.right - rect.left);
    EXPECT_EQ(50, rect.bottom - rect.top);
    // Opening with two lists fills each once, list 0 first. Their controls have the ids 10 and 11.
    EXPECT_EQ((std::vector<int>{0, 1}), client.fills);
    HWND countries = GetDlgItem(combo->hwnd, 10), stations = GetDlgItem(combo->hwnd, 11);
    ASSERT_NE(nullptr, countries);
    ASSERT_NE(nullptr, stations);
    EXPECT_EQ(3, entryCount(stations));
    EXPECT_EQ(0, int(SendMessageW(countries, CB_GETCURSEL, 0, 0)));

    // Index 1 reaches onSelect as "Brazil" in list 0, which sets country to 1 and asks for the
    // refill. List 1 is then filled again, the third entry in fills, and shrinks from three
    // stations to one.
    choose(combo->hwnd, countries, 1);
    EXPECT_EQ(std::vector<std::wstring>{L"Brazil@0"}, client.choices);
    EXPECT_EQ((std::vector<int>{0, 1, 1}), client.fills);
    ASSERT_EQ(1, entryCount(stations));
    EXPECT_EQ(L"Rio", entryText(stations, 0));

    choose(combo->hwnd, stations, 0);
    EXPECT_EQ((std::vector<std::wstring>{L"Brazil@0", L"Rio@1"}), client.choices);
    EXPECT_EQ(3u, client.fills.size()) << "a station refills nothing";
    EXPECT_FALSE(dialog->isAnyOpen(false)) << "the popup never counts as open";
}

TEST_F(ComboAndSlider, APressIntoTheOwnerClosesAndDeletesThePopupsWithinThePress)
{
    RadioClient radio;
    VolumeClient volume;
    Dialog::ComboBox* combo = dialog->createComboBox();
    Dialog::Slider* slider = dialog->createSlider();
    ASSERT_NE(nullptr, combo);
    ASSERT_NE(nullptr, slider);
    combo->open(firstWindow(), &radio, 250, 2);
    slider->open(firstWindow(), &volume);
    ASSERT_NE(nullptr, combo->hwnd);
    ASSERT_NE(nullptr, slider->hwnd);
    // The handles are copied now because the press below deletes both objects, after which their
    // hwnd members can no longer be read.
    HWND comboWindow = combo->hwnd, sliderWindow = slider->hwnd;

    pressIn(secondWindow());
    releaseIn(secondWindow());
    EXPECT_EQ(combo, dialog->getComboBox()) << "another window's press leaves them";
    EXPECT_EQ(slider, dialog->getSlider());

    // Checked before the release and without a call to dialog->update(), so the deletion must have
    // happened inside the press itself.
    pressIn(firstWindow());
    EXPECT_EQ(nullptr, dialog->getComboBox()) << "deleted before the press went on";
    EXPECT_EQ(nullptr, dialog->getSlider());
    EXPECT_FALSE(IsWindow(comboWindow));
    EXPECT_FALSE(IsWindow(sliderWindow));
    EXPECT_EQ(0u, dialog->getDestroyMask());
    releaseIn(firstWindow());
}

TEST_F(ComboAndSlider, TheSliderReportsWhileItIsDragged)
{
    VolumeClient volume;
    Dialog::Slider* slider = dialog->createSlider();
    ASSERT_NE(nullptr, slider);
    slider->open(firstWindow(), &volume);
    ASSERT_NE(nullptr, slider->hwnd);
    HWND trackbar = GetDlgItem(slider->hwnd, Dialog::Slider::trackbarId);
    ASSERT_NE(nullptr, trackbar);
    EXPECT_EQ(10, int(SendMessageW(trackbar, TBM_GETRANGEMIN, 0, 0)));
    EXPECT_EQ(60, int(SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0)));
    EXPECT_EQ(7, int(SendMessageW(trackbar, TBM_GETPAGESIZE, 0, 0)));
    EXPECT_EQ(25, int(SendMessageW(trackbar, TBM_GETPOS, 0, 0)));

    // The thumb held and moved: every step reaches the client before the button goes up.
    RECT thumb = {};
    SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, LPARAM(&thumb));
    // The press has to land on the thumb: one in the channel beside it would move the trackbar by
    // a page instead of starting a drag.
    const int y = (thumb.top + thumb.bottom) / 2;
    int x = (thumb.left + thumb.right) / 2;
    SendMessageW(trackbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // Drops whatever the button press itself reported, so that only the moves below can fill the
    // list.
    volume.positions.clear();
    // Three steps of 12 pixels carry the thumb 36 pixels to the right. Messages are pumped after
    // each step, so posted ones are handled before the next move.
    for (int i = 0; i < 3; ++i) {
        x += 12;
        SendMessageW(trackbar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
        pumpMessages();
    }
    ASSERT_FALSE(volume.positions.empty()) << "no report while dragging";
    EXPECT_GT(volume.positions.back(), 25);
    const int whileDragged = volume.positions.back();
    // Letting go must not move the thumb: the trackbar's own position has to equal the last one
    // reported during the drag.
    SendMessageW(trackbar, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(whileDragged, int(SendMessageW(trackbar, TBM_GETPOS, 0, 0)));
}

} // namespace

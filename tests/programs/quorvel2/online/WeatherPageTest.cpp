// The weather kind's colour page in the decoration editor: its texts, and the four swatches
// that pick the plate and text colours and hand the text colours to the preview.
#include "WeatherInstanceFixture.h"

#include "resources/WeatherResources.h"

#include <windows.h>

namespace
{
    COLORREF picked = RGB(10, 20, 30);
    int asked = 0;

    // Takes the place of the colour dialog, so a click returns at once with picked instead of
    // waiting for a user; asked counts the calls.
    BOOL WINAPI answerColour(CHOOSECOLORW* choice)
    {
        ++asked;
        choice->rgbResult = picked;
        return TRUE;
    }

    // An id of 0 reads the window's own title instead of a child's text; either is cut at 127
    // characters.
    std::wstring textOf(HWND window, int id)
    {
        wchar_t buffer[128] = {};
        if (id)
            GetDlgItemTextW(window, id, buffer, 128);
        else
            GetWindowTextW(window, buffer, 128);
        return buffer;
    }
}

TEST_F(WeatherInstanceTest, TheColourPageSetsTheTextsColours)
{
    // The hook outlives this test, so the old pointer is kept here and put back on the last line.
    BOOL(WINAPI * saved)(CHOOSECOLORW*) = DialogTools::chooseColorDialog;
    DialogTools::chooseColorDialog = answerColour;
    WeatherInstance preview(definition, nullptr, nullptr, nullptr);
    definition.setPreview(&preview);
    definition.open(IDD_WEATHER_PAGE, nullptr, true);
    HWND page = definition.hwnd;
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(L"Weather", textOf(page, 0));
    EXPECT_EQ(L"City name", textOf(page, IDC_WEATHER_CITY_GROUP));
    EXPECT_EQ(L"Background", textOf(page, IDC_WEATHER_TEMPERATURE_PLATE_LABEL));
    EXPECT_EQ(L"Text", textOf(page, IDC_WEATHER_TEMPERATURE_TEXT_LABEL));

    // The plates have no preview text; their null pointer skips the preview check in the loop.
    const struct
    {
        int button;
        Color* colour;
        UserInterface::Text* previewText;
    } swatches[] = {
        {IDC_WEATHER_CITY_PLATE, &definition.getCityElement()->plateColour, nullptr},
        {IDC_WEATHER_CITY_TEXT, &definition.getCityElement()->textColour, preview.getCityText()},
        {IDC_WEATHER_TEMPERATURE_PLATE, &definition.getTemperatureElement()->plateColour, nullptr},
        {IDC_WEATHER_TEMPERATURE_TEXT, &definition.getTemperatureElement()->textColour, preview.getTemperatureText()},
    };
    int step = 0;
    for (const auto& s : swatches) {
        ++step;
        // The colour changes with the step, (20, 40, 60) for the second, so a swatch wired to the
        // wrong element shows up.
        picked = RGB(10 * step, 20 * step, 30 * step);
        // An alpha of 7 beforehand proves that the click itself writes 255.
        s.colour->a = 7;
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(s.button, BN_CLICKED), LPARAM(GetDlgItem(page, s.button)));
        EXPECT_EQ(step, asked);
        EXPECT_EQ(255, s.colour->a) << s.button;
        EXPECT_EQ(10 * step, s.colour->r) << s.button;
        EXPECT_EQ(30 * step, s.colour->b) << s.button;
        if (s.previewText) {
            EXPECT_EQ(30 * step, s.previewText->colour.b) << "the preview's text, " << s.button;
        }
    }
    // The plate colours stay the definition's: the preview's texts keep their own.
    EXPECT_EQ(20, preview.getCityText()->colour.r);
    SendMessageW(page, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(page));
    // preview is a local and dies before the fixture's definition, which must not keep a pointer
    // to it.
    definition.setPreview(nullptr);
    DialogTools::chooseColorDialog = saved;
}

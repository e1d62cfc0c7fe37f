// Value editors: trackbar positions, the numbers they stand for and the value texts.
#include "platform/DialogValueSlider.h"

#include "core/Vector.h"

#include <commctrl.h>

#include <math.h>
#include <stdio.h>

namespace {

// Keeps a number, its trackbars and its text in step. An editor is filled by init, bound to a
// window by attach and then fed the dialog's messages; each Slider translates between position and
// number, and the editor stores a changed number in its target and rewrites the text. The target
// is held by pointer, so it must outlive the editor's use, and refresh is needed once other code
// changes it. Steps are at least 1 because Slider divides by them.
void initSlider(DialogTools::Slider& slider, int steps, int trackbarId, float minimum, float maximum)
{
    slider.steps = steps < 1 ? 1 : steps;
    slider.trackbarId = trackbarId;
    slider.minimum = minimum;
    slider.maximum = maximum;
    slider.value = minimum;
}

// Writes a value text of 1 to 3 components with decimals 0..3; an empty text otherwise.
void writeValues(HWND dialog, int textId, int decimals, int count, const float* values)
{
    // Indexed by count - 1 and decimals: two values with one decimal, 0.5 and 2, give "0.5 | 2.0".
    // The count must be 1 to 3.
    static const wchar_t* const formats[3][4] = {
        {L"%.0f", L"%.1f", L"%.2f", L"%.3f"},
        {L"%.0f | %.0f", L"%.1f | %.1f", L"%.2f | %.2f", L"%.3f | %.3f"},
        {L"%.0f | %.0f | %.0f", L"%.1f | %.1f | %.1f", L"%.2f | %.2f | %.2f", L"%.3f | %.3f | %.3f"},
    };
    // Zeroed and filled to at most 159 characters, so it stays terminated. Three floats of 39
    // digits with sign and three decimals need 138.
    wchar_t text[160] = {};
    if (decimals >= 0 && decimals <= 3) {
        const wchar_t* format = formats[count - 1][decimals];
        if (count == 1)
            _snwprintf(text, 159, format, double(values[0]));
        else if (count == 2)
            _snwprintf(text, 159, format, double(values[0]), double(values[1]));
        else
            _snwprintf(text, 159, format, double(values[0]), double(values[1]), double(values[2]));
    }
    SetDlgItemTextW(dialog, textId, text);
}

// The editor's answer: live editors report changes, the others the release of the thumb.
bool report(bool live, bool changed, bool released)
{
    // An editor that is not live still updates its target and text while the thumb moves; only
    // this answer waits for the release.
    return live ? changed : released;
}

// Binary digits of x; 1 for 0.
int bitCount(int32_t x)
{
    // Shifting an unsigned value brings in zeros, so the loop also ends for negative numbers,
    // which count 32 digits. For 8 the result is 4.
    uint32_t v = static_cast<uint32_t>(x);
    int bits = 1;
    while (v >>= 1)
        ++bits;
    return bits;
}

// The trackbars of a vector editor: steps set for the dialog.
void attachSliders(DialogTools::Slider* sliders, int count, HWND dialog)
{
    for (int i = 0; i < count; ++i) {
        // setSteps finds its trackbar through this handle, so it must be set first.
        sliders[i].dialog = dialog;
        sliders[i].setSteps();
    }
}

// The trackbars of a vector editor moved to the values.
void showSliders(DialogTools::Slider* sliders, int count, HWND dialog, const float* values)
{
    for (int i = 0; i < count; ++i) {
        sliders[i].dialog = dialog;
        sliders[i].show(values[i]);
    }
}

// Every trackbar of a vector editor hears the message; whether any changed or was released.
void dispatchSliders(DialogTools::Slider* sliders, int count, HWND dialog, WPARAM wParam, UINT message,
                     LPARAM lParam, bool& changed, bool& released)
{
    changed = released = false;
    for (int i = 0; i < count; ++i) {
        // No early exit: each trackbar compares the message with its own id, and those it does not
        // concern answer Unchanged.
        sliders[i].dialog = dialog;
        const int state = sliders[i].handleMessage(message, wParam, lParam);
        changed |= state == DialogTools::Slider::Changed;
        released |= state == DialogTools::Slider::Released;
    }
}

} // namespace

// steps starts at 1 so that the divisions in show and handleMessage hold even before init.
DialogTools::Slider::Slider()
    : dialog(nullptr), changeState(Unchanged), trackbarId(0), steps(1), minimum(0.0f), maximum(0.0f),
      value(0.0f)
{
}

void DialogTools::Slider::setSteps()
{
    HWND trackbar = GetDlgItem(dialog, trackbarId);
    // MAKELPARAM keeps only 16 bits, so steps above 65535 do not fit. The page size is an integer
    // division: 25 steps give 2.
    SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, steps));
    SendMessageW(trackbar, TBM_SETPAGESIZE, 0, steps / 10);
}

void DialogTools::Slider::show(float v)
{
    const float range = maximum - minimum;
    int position = 0;
    // An empty range would divide by zero; the thumb then stays at 0 and value equals minimum.
    if (range != 0.0f) {
        // With 0 to 10 in 20 steps, 3.3 gives 6.6; the cast cuts it to position 6, and value
        // becomes 3.0.
        const float exact = (v - minimum) / range * static_cast<float>(steps);
        // Out-of-range values (and NaN) stop at the ends instead of wrapping.
        if (exact >= static_cast<float>(steps))
            position = steps;
        else if (exact > 0.0f)
            position = static_cast<int>(exact);
    }
    // Takes the number of the position, not v, by the same arithmetic as handleMessage. A later
    // notification with an unmoved thumb then finds an equal number and reports no change; the two
    // formulas must stay alike.
    value = minimum + range * (static_cast<float>(position) / static_cast<float>(steps));
    SendDlgItemMessageW(dialog, trackbarId, TBM_SETPOS, TRUE, position);
}

int DialogTools::Slider::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    changeState = Unchanged;
    // The kind of notification is not examined. Trackbars send several, so the position is read
    // back and only a different number counts as a change.
    if (message == WM_NOTIFY && static_cast<int>(wParam) == trackbarId) {
        const int position = static_cast<int>(SendDlgItemMessageW(dialog, trackbarId, TBM_GETPOS, 0, 0));
        const float next = static_cast<float>(position) / static_cast<float>(steps) * (maximum - minimum) + minimum;
        if (next != value)
            changeState = Changed;
        value = next;
    } else if ((message == WM_HSCROLL || message == WM_VSCROLL) && LOWORD(wParam) == TB_ENDTRACK &&
               lParam && GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == trackbarId) {
        // value is not touched here; it holds what the last notification found. A null lParam,
        // meaning a window's own scroll bar, was ruled out above.
        changeState = Released;
    }
    return changeState;
}

DialogTools::ValueSlider::ValueSlider() : target(nullptr), textId(0), decimals(0), live(0), slider()
{
}

void DialogTools::ValueSlider::init(int steps, float* value, int trackbarId, int text, int places,
                                    float minimum, float maximum, bool isLive)
{
    initSlider(slider, steps, trackbarId, minimum, maximum);
    target = value;
    textId = text;
    decimals = places;
    live = isLive ? 1 : 0;
}

void DialogTools::ValueSlider::attach(HWND dialog)
{
    slider.dialog = dialog;
    // The range goes before the position that refresh sets, because the trackbar clamps to its
    // current range.
    slider.setSteps();
    refresh(dialog);
}

void DialogTools::ValueSlider::refresh(HWND dialog)
{
    slider.dialog = dialog;
    // The target is only read: the thumb may stop at a nearby position while the text shows the
    // exact number.
    slider.show(*target);
    writeText();
}

bool DialogTools::ValueSlider::handleMessage(HWND dialog, WPARAM wParam, UINT message, LPARAM lParam)
{
    slider.dialog = dialog;
    const int state = slider.handleMessage(message, wParam, lParam);
    if (state == Slider::Changed) {
        *target = slider.value;
        // writeText reads the target, so it must follow the store.
        writeText();
    }
    return report(live != 0, state == Slider::Changed, state == Slider::Released);
}

void DialogTools::ValueSlider::writeText()
{
    writeValues(slider.dialog, textId, decimals, 1, target);
}

DialogTools::IntValueSlider::IntValueSlider() : target(nullptr), textId(0), live(0), powerOfTwo(0), slider()
{
}

// With doublings, minimum is both the first number and the lowest trackbar value, and maximum -
// minimum is the count of doublings. Minimum 4, maximum 8 and 4 steps offer 4, 8, 16, 32 and 64.
void DialogTools::IntValueSlider::init(int steps, int32_t* value, int trackbarId, int text, int minimum,
                                       int maximum, bool isLive, bool doublings)
{
    initSlider(slider, steps, trackbarId, static_cast<float>(minimum), static_cast<float>(maximum));
    target = value;
    textId = text;
    live = isLive ? 1 : 0;
    powerOfTwo = doublings ? 1 : 0;
}

void DialogTools::IntValueSlider::attach(HWND dialog)
{
    slider.dialog = dialog;
    slider.setSteps();
    refresh(dialog);
}

void DialogTools::IntValueSlider::refresh(HWND dialog)
{
    slider.dialog = dialog;
    showTarget();
    writeText();
}

void DialogTools::IntValueSlider::showTarget()
{
    if (!powerOfTwo) {
        slider.show(static_cast<float>(*target));
        return;
    }
    const int m = static_cast<int>(ceilf(slider.minimum));
    // The difference in binary digits is the number of doublings: from 4, a target of 16 gives 4 +
    // 5 - 3 = 6, two steps up. A number between two doublings, such as 20, shows as the lower one,
    // and smaller ones stop at the first position.
    slider.show(static_cast<float>(m + bitCount(*target) - bitCount(m)));
}

bool DialogTools::IntValueSlider::handleMessage(HWND dialog, WPARAM wParam, UINT message, LPARAM lParam)
{
    slider.dialog = dialog;
    const int state = slider.handleMessage(message, wParam, lParam);
    if (state == Slider::Changed) {
        // Rounds up: with 0 to 10 in 20 steps, position 5 stands for 2.5 and stores 3. Position 6
        // also stores 3, yet counts as changed, since the comparison is made on the float.
        const int step = static_cast<int>(ceilf(slider.value));
        if (powerOfTwo) {
            // The inverse of showTarget: with a minimum of 4, step 6 is a shift of 2 and stores
            // 16. Both must derive m in the same way.
            const int m = static_cast<int>(ceilf(slider.minimum));
            int shift = step - m;
            // Doublings beyond 31 places are not supported: they stop at the ends.
            shift = shift < 0 ? 0 : (shift > 31 ? 31 : shift);
            *target = static_cast<int32_t>(static_cast<uint32_t>(m) << shift);
        } else {
            *target = step;
        }
        writeText();
    }
    return report(live != 0, state == Slider::Changed, state == Slider::Released);
}

void DialogTools::IntValueSlider::writeText()
{
    wchar_t text[16];
    _snwprintf(text, 15, L"%i", *target);
    text[15] = 0;
    SetDlgItemTextW(slider.dialog, textId, text);
}

DialogTools::Vec2ValueSlider::Vec2ValueSlider() : target(nullptr), textId(0), decimals(0), live(0), sliders()
{
}

void DialogTools::Vec2ValueSlider::init(int steps, const int (&trackbarIds)[2], vec2d* value, int text,
                                        int places, float minimum, float maximum, bool isLive)
{
    // Both components share one range and step count; only the trackbar ids differ.
    for (int i = 0; i < 2; ++i)
        initSlider(sliders[i], steps, trackbarIds[i], minimum, maximum);
    target = value;
    textId = text;
    decimals = places;
    live = isLive ? 1 : 0;
}

void DialogTools::Vec2ValueSlider::attach(HWND dialog)
{
    attachSliders(sliders, 2, dialog);
    refresh(dialog);
}

void DialogTools::Vec2ValueSlider::refresh(HWND dialog)
{
    const float values[2] = {target->x, target->y};
    showSliders(sliders, 2, dialog, values);
    writeText();
}

bool DialogTools::Vec2ValueSlider::handleMessage(HWND dialog, WPARAM wParam, UINT message, LPARAM lParam)
{
    bool changed, released;
    dispatchSliders(sliders, 2, dialog, wParam, message, lParam, changed, released);
    // Both components are stored even if one trackbar moved, so the other takes the number of its
    // position. With 0 to 1 in 10 steps, a y of 0.55 is shown at position 5 and becomes 0.5 when x
    // is moved.
    if (changed) {
        target->x = sliders[0].value;
        target->y = sliders[1].value;
        writeText();
    }
    return report(live != 0, changed, released);
}

void DialogTools::Vec2ValueSlider::writeText()
{
    const float values[2] = {target->x, target->y};
    // attach, refresh and handleMessage put the same dialog into both sliders, so the first one's
    // handle serves; one of them must have run before.
    writeValues(sliders[0].dialog, textId, decimals, 2, values);
}

DialogTools::Vec3ValueSlider::Vec3ValueSlider() : target(nullptr), textId(0), decimals(0), live(0), sliders()
{
}

void DialogTools::Vec3ValueSlider::init(int steps, const int (&trackbarIds)[3], vec3d* value, int text,
                                        int places, float minimum, float maximum, bool isLive)
{
    for (int i = 0; i < 3; ++i)
        initSlider(sliders[i], steps, trackbarIds[i], minimum, maximum);
    target = value;
    textId = text;
    decimals = places;
    live = isLive ? 1 : 0;
}

void DialogTools::Vec3ValueSlider::attach(HWND dialog)
{
    // The ranges are set on all three trackbars before refresh positions any of them.
    attachSliders(sliders, 3, dialog);
    refresh(dialog);
}

void DialogTools::Vec3ValueSlider::refresh(HWND dialog)
{
    // The shared helpers take consecutive floats, so the components are gathered in trackbar
    // order: x, y, z.
    const float values[3] = {target->x, target->y, target->z};
    showSliders(sliders, 3, dialog, values);
    writeText();
}

bool DialogTools::Vec3ValueSlider::handleMessage(HWND dialog, WPARAM wParam, UINT message, LPARAM lParam)
{
    bool changed, released;
    dispatchSliders(sliders, 3, dialog, wParam, message, lParam, changed, released);
    // As with two floats, all three components are rewritten from their trackbar positions, not
    // just the moved one.
    if (changed) {
        target->x = sliders[0].value;
        target->y = sliders[1].value;
        target->z = sliders[2].value;
        writeText();
    }
    // One message cannot set both flags for a trackbar: changes come with WM_NOTIFY, releases with
    // a scroll message. A live editor therefore answers false when the thumb is let go.
    return report(live != 0, changed, released);
}

void DialogTools::Vec3ValueSlider::writeText()
{
    const float values[3] = {target->x, target->y, target->z};
    writeValues(sliders[0].dialog, textId, decimals, 3, values);
}

// The dialog registry: creating getters, deferred deletion, centring and close-all.
#include "dialogs/Dialog.h"

#include "dialogs/Performance.h"
#include "dialogs/ResolutionChanged.h"

#include "base/GlobalSettings.h"

#include <new>

Dialog* dialog = nullptr;

namespace {

// Deletes the dialog when its bit is set in mask; the bit is cleared.
template<class T>
void dropMarked(T*& object, uint32_t bit, uint32_t& mask)
{
    if (!(mask & bit))
        return;
    mask &= ~bit;
    delete object;
    object = nullptr;
}

} // namespace

Dialog::Dialog() : performance(nullptr), resolutionChanged(nullptr), destroyMask(0) {}

Dialog::~Dialog()
{
    delete performance;
    delete resolutionChanged;
}

void Dialog::closeAll()
{
    if (performance && performance->hwnd)
        performance->close();
}

void Dialog::update()
{
    dropMarked(performance, performanceBit, destroyMask);
    dropMarked(resolutionChanged, resolutionChangedBit, destroyMask);
}

void Dialog::centreAll()
{
    if (performance && performance->hwnd)
        performance->centreOnWindow();
    if (resolutionChanged && resolutionChanged->hwnd)
        resolutionChanged->centreOnWindow();
}

Dialog::Performance* Dialog::getPerformance() const
{
    return performance && performance->hwnd ? performance : nullptr;
}

Dialog::Performance* Dialog::createPerformance()
{
    // A closed dialog waiting for its deletion is not opened again.
    dropMarked(performance, performanceBit, destroyMask);
    // The dialog edits the global settings.
    if (!performance && globalSettings)
        performance = new (std::nothrow) Performance();
    return performance;
}

Dialog::ResolutionChanged* Dialog::createResolutionChanged()
{
    dropMarked(resolutionChanged, resolutionChangedBit, destroyMask);
    if (!resolutionChanged)
        resolutionChanged = new (std::nothrow) ResolutionChanged();
    return resolutionChanged;
}

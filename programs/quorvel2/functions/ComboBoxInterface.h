// What a combo box popup asks of its client: where to stand, the entries of each list and the
// user's choices.
#pragma once

#include "core/BoundingBox.h"
#include "core/String.h"

template<class T> class ArrayHeap;

class ComboBoxInterface
{
public:
    virtual ~ComboBoxInterface() = default;
    // The box of the object beside which the popup stands (empty when there is none).
    virtual void getBounds(bbox3d& box) = 0;
    // The entries of list listIndex, in order, and the entry to select (left 0 for the first).
    virtual void fill(ArrayHeap<String>& entries, int& selected, int listIndex) = 0;
    // The user chose entry index (its text) in list listIndex; refill comes in as -1 and may
    // name another list to be filled again.
    virtual void onSelect(int index, const String& text, int listIndex, int& refill) = 0;
};

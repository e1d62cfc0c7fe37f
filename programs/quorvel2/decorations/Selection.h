// The editor's selection mark in a list of package parts (shapes of a mesh, lights of a
// package): at most one element carries selected.
#pragma once

#include "core/SCList.h"

namespace Selection
{
    template<class T>
    T* getSelected(SCList<T>& list)
    {
        for (typename SCList<T>::Node* n = list.getHead(); n; n = n->next)
            if (n->element->selected)
                return n->element;
        return nullptr;
    }

    // The mark moves to the next element, from the last to the first; nothing without a mark.
    template<class T>
    void selectNext(SCList<T>& list)
    {
        for (typename SCList<T>::Node* n = list.getHead(); n; n = n->next) {
            if (!n->element->selected)
                continue;
            n->element->selected = 0;
            (n->next ? n->next : list.getHead())->element->selected = 1;
            return;
        }
    }

    // Deletes the marked element (after beforeDelete on it) and marks the next, or the first
    // when it was the last; nothing without a mark.
    template<class T, class BeforeDelete>
    void deleteSelected(SCList<T>& list, BeforeDelete beforeDelete)
    {
        for (typename SCList<T>::Node* n = list.getHead(); n; n = n->next) {
            if (!n->element->selected)
                continue;
            typename SCList<T>::Node* next = n->next;
            beforeDelete(*n->element);
            n->remove(true);
            typename SCList<T>::Node* chosen = next ? next : list.getHead();
            if (chosen)
                chosen->element->selected = 1;
            return;
        }
    }
}

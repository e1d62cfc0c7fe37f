// Releasing COM interfaces held in pointers.
#pragma once

// Releases the interface when there is one and clears the pointer.
template <class T>
void releaseCom(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

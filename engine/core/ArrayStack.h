// Fixed array of N elements kept inside its owner (no heap block).
#pragma once

#include "core/Array.h"

template<class T, int N>
class ArrayStack final : public Array<T>
{
public:
    ArrayStack() : items() {}

    // No bounds check.
    T* at(int index) override { return items + index; }
    T* getData() override { return items; }
    int getCount() override { return N; }
    // The storage cannot be handed over: the address of element 0.
    T* detach() override { return items; }

    const T* at(int index) const { return items + index; }
    const T* getData() const { return items; }
    int getCount() const { return N; }

private:
    T items[N];
};

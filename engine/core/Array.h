// Abstract indexed array: the common face of ArrayHeap, DynArray and ArrayStack.
#pragma once

template<class T>
class Array
{
public:
    // Address of element index (ArrayHeap and ArrayStack check nothing; DynArray grows first).
    virtual T* at(int index) = 0;
    // Address of the first element.
    virtual T* getData() = 0;
    // The implementation's element count (a DynArray answers its capacity).
    virtual int getCount() = 0;
    // Hands the element block to the caller and forgets it.
    virtual T* detach() = 0;

protected:
    Array() {}
    Array(const Array&) {}
    Array& operator=(const Array&) { return *this; }
    ~Array() {}
};

// Fixed-size array on the heap. Elements of class type are constructed with the block and
// destroyed with it; plain types are left unset. A detached block comes from malloc: the
// caller destroys its elements (class types) and frees it with free().
#pragma once

#include "core/Array.h"
#include "core/ArrayBlock.h"

template<class T>
class ArrayHeap final : public Array<T>
{
public:
    ArrayHeap() : data(nullptr), count(0) {}
    // n elements; empty when n <= 0 or out of memory.
    explicit ArrayHeap(int n) : data(nullptr), count(0) { resize(n); }
    ~ArrayHeap() { freeData(); }
    ArrayHeap(const ArrayHeap&) = delete;
    ArrayHeap& operator=(const ArrayHeap&) = delete;

    // No bounds check.
    T* at(int index) override { return data + index; }
    T* getData() override { return data; }
    int getCount() override { return count; }
    // The block (null when empty); the array becomes empty.
    T* detach() override
    {
        T* block = data;
        data = nullptr;
        count = 0;
        return block;
    }

    const T* at(int index) const { return data + index; }
    const T* getData() const { return data; }
    int getCount() const { return count; }

    // n <= 0 frees the block. Else a new block of n elements receives the first
    // min(count, n) elements (moved, so texts and lists survive). False and unchanged when
    // out of memory.
    bool resize(int n)
    {
        if (n <= 0) {
            freeData();
            return true;
        }
        if (n == count)
            return true;
        T* block = ArrayBlock::allocateRaw<T>(n);
        if (!block)
            return false;
        int kept = count < n ? count : n;
        ArrayBlock::relocate(block, data, kept);
        ArrayBlock::construct(block, kept, n, false);
        if (data) {
            ArrayBlock::destroy(data, kept, count);
            free(data);
        }
        data = block;
        count = n;
        return true;
    }

    // Destroys the elements and frees the block; empty afterwards.
    void freeData()
    {
        if (data) {
            ArrayBlock::destroy(data, 0, count);
            free(data);
        }
        data = nullptr;
        count = 0;
    }

    // Frees the block without destroying anything (plain types only); empty afterwards.
    void freeRawData()
    {
        free(data);
        data = nullptr;
        count = 0;
    }

    // Fills the array with count values drawn with rand() without repetition from
    // [first, last); values repeat only when count exceeds the range. Nothing when count
    // <= 0, the range is empty or out of memory. Defined for int only.
    void fillRandomSelection(int first, int last, int count);

private:
    T* data;
    int count;
};

template<> void ArrayHeap<int>::fillRandomSelection(int first, int last, int count);

// Growable array: grows in whole steps of elements and never shrinks. getCount answers the
// capacity; users keep their own count of filled elements. New elements are constructed
// (class types) or zeroed (plain types).
//
// When a growth fails (out of memory, impossible size) at() answers null and nothing is
// written: the array keeps its block, and a caller that can meet such a failure checks the
// pointer. A detached block comes from malloc: the caller destroys its elements (class
// types) and frees it with free().
#pragma once

#include "core/Array.h"
#include "core/ArrayBlock.h"

#include <stdlib.h>

template<class T>
class DynArray final : public Array<T>
{
public:
    // Empty, growing by step elements (at least 1). The element type decides how elements
    // move on growth (plain types as bytes, class types one by one), so the copy flag of
    // callers that ask for element-wise moves is taken and needs no storage.
    explicit DynArray(int step = 16, bool /*copyElements*/ = false)
        : step(step > 0 ? step : 1), blocks(0), capacity(0), data(nullptr)
    {
    }
    // Same step and capacity as other, with a copy of its elements; empty when out of memory.
    DynArray(const DynArray& other)
        : Array<T>(), step(other.step), blocks(0), capacity(0), data(nullptr)
    {
        T* block = ArrayBlock::allocateRaw<T>(other.capacity);
        if (!block)
            return;
        ArrayBlock::construct(block, 0, other.capacity, true);
        ArrayBlock::copy(block, other.data, other.capacity);
        data = block;
        blocks = other.blocks;
        capacity = other.capacity;
    }
    DynArray& operator=(const DynArray&) = delete;
    ~DynArray() { freeData(); }

    // Grows to hold index, then the address of element index; null for a negative index or
    // when the growth failed.
    T* at(int index) override
    {
        if (index < capacity && index >= 0)
            return data + index;
        if (index < 0 || !ensureSize(index + 1))
            return nullptr;
        return data + index;
    }
    T* getData() override { return data; }
    // The capacity.
    int getCount() override { return capacity; }
    // The block (null when none); capacity 0 afterwards, and a later at() allocates anew.
    T* detach() override
    {
        T* block = data;
        data = nullptr;
        blocks = 0;
        capacity = 0;
        return block;
    }

    const T* getData() const { return data; }
    int getCount() const { return capacity; }
    int getStep() const { return step; }

    // Grows until at least n elements fit; false when the growth failed.
    bool ensureSize(int n)
    {
        if (capacity >= n)
            return true;
        return grow(blockCount(n));
    }

    // Number of steps that hold n elements: ceil(n / step).
    int blockCount(int n) const
    {
        if (n <= 0)
            return 0;
        return int((int64_t(n) + step - 1) / step);
    }

    // A block of b steps receives the first min(capacity, b * step) elements; the old block
    // is freed. False (and the array unchanged) when out of memory or b * step overflows.
    bool grow(int b)
    {
        int64_t wanted = int64_t(b) * step;
        if (b <= 0 || wanted > 0x7fffffff)
            return false;
        int newCapacity = int(wanted);
        T* block = ArrayBlock::allocateRaw<T>(newCapacity);
        if (!block)
            return false;
        int kept = capacity < newCapacity ? capacity : newCapacity;
        ArrayBlock::relocate(block, data, kept);
        ArrayBlock::construct(block, kept, newCapacity, true);
        if (data) {
            ArrayBlock::destroy(data, kept, capacity);
            free(data);
        }
        data = block;
        blocks = b;
        capacity = newCapacity;
        return true;
    }

    // Copies n elements of source into the start of the block, growing first; false when
    // the growth failed.
    bool copyData(const T* source, int n)
    {
        if (n <= 0)
            return true;
        if (!ensureSize(n))
            return false;
        ArrayBlock::copy(data, source, n);
        return true;
    }

    // Destroys the elements and frees the block; capacity 0.
    void freeData()
    {
        if (data) {
            ArrayBlock::destroy(data, 0, capacity);
            free(data);
        }
        data = nullptr;
        blocks = 0;
        capacity = 0;
    }

    // Sorts the first min(count, capacity) elements; compare receives context first, then
    // the addresses of two elements, and answers <0, 0 or >0 (qsort_s order).
    void sort(int count, int (*compare)(void* context, const void* a, const void* b), void* context)
    {
        int n = count < capacity ? count : capacity;
        if (n > 1 && data)
            qsort_s(data, size_t(n), sizeof(T), compare, context);
    }

private:
    int step;
    int blocks;
    int capacity;
    T* data;
};

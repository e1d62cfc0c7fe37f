// Raw element blocks shared by the arrays: malloc'ed storage, elements built in place,
// sizes checked against overflow.
#pragma once

#include <new>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <type_traits>
#include <utility>

namespace ArrayBlock
{
    // Block for n elements, nothing constructed; null for n <= 0, a size over 2 GB or
    // out of memory.
    template<class T>
    T* allocateRaw(int n)
    {
        if (n <= 0)
            return nullptr;
        uint64_t bytes = uint64_t(unsigned(n)) * sizeof(T);
        if (bytes > 0x7fffffffu)
            return nullptr;
        return static_cast<T*>(malloc(size_t(bytes)));
    }

    // Constructs elements [from, to) with their default constructor; plain types are zeroed
    // when zero is set and left as they are otherwise.
    template<class T>
    void construct(T* block, int from, int to, bool zero)
    {
        if (from >= to)
            return;
        if (std::is_trivially_default_constructible<T>::value) {
            if (zero)
                memset(static_cast<void*>(block + from), 0, size_t(to - from) * sizeof(T));
        } else {
            for (int i = from; i < to; ++i)
                new (block + i) T();
        }
    }

    // Destroys elements [from, to) (nothing for plain types).
    template<class T>
    void destroy(T* block, int from, int to)
    {
        if (!std::is_trivially_destructible<T>::value)
            for (int i = from; i < to; ++i)
                block[i].~T();
    }

    // Moves n elements into raw storage; the sources are left destroyed.
    template<class T>
    void relocate(T* target, T* source, int n)
    {
        if (n <= 0)
            return;
        if (std::is_trivially_copyable<T>::value) {
            memcpy(static_cast<void*>(target), static_cast<const void*>(source), size_t(n) * sizeof(T));
        } else {
            for (int i = 0; i < n; ++i) {
                new (target + i) T(std::move(source[i]));
                source[i].~T();
            }
        }
    }

    // Copies n elements over constructed ones: raw bytes for plain types, else assignment.
    template<class T>
    void copy(T* target, const T* source, int n)
    {
        if (n <= 0)
            return;
        if (std::is_trivially_copyable<T>::value) {
            memmove(static_cast<void*>(target), static_cast<const void*>(source), size_t(n) * sizeof(T));
        } else {
            for (int i = 0; i < n; ++i)
                target[i] = source[i];
        }
    }
}

// Object pool handed out in blocks of N, as a base of the pooled class itself:
// class Sound2D : public SoundInterface, public MemoryFactory<Sound2D, 16>.
// T must be default-constructible and derive publicly from MemoryFactory<T, N>. Objects
// made by their user (not by acquire) are not pooled, and release ignores them.
#pragma once

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "core/SCList.h"

template<class T, int N>
class MemoryFactory
{
public:
    // An object from the free stack, growing by a block of N when it is empty; null when
    // out of memory. The owner then sets the object up.
    static T* acquire();
    // Pushes a pooled object back onto the free stack; objects not pooled are ignored.
    static void release(T* object);
    // Frees the blocks with no object in use and rebuilds the free stack from the rest.
    static void collect();
    // Destroys every block with its objects and empties the free stack.
    static void freeAll();

    // Number of blocks held.
    static int getBlockCount() { return *pool().blocks.getCountRef(); }
    // Entries of the free stack (number of blocks x N).
    static int getFreeStackSize() { return pool().freeStack.getCount(); }
    // Objects ready on the free stack.
    static int getFreeCount() { return pool().top; }

    bool isPooled() const { return poolNode != nullptr; }
    bool isInUse() const { return inUse; }

protected:
    MemoryFactory() : poolNode(nullptr), inUse(false) {}
    MemoryFactory(const MemoryFactory&) : poolNode(nullptr), inUse(false) {}
    MemoryFactory& operator=(const MemoryFactory&) { return *this; }
    ~MemoryFactory() {}

private:
    struct Block
    {
        T objects[N];
        int inUseCount = 0;
    };
    typedef typename SCList<Block>::Node BlockNode;

    struct Pool
    {
        SCList<Block> blocks;
        ArrayHeap<T*> freeStack;
        int top = 0;
    };

    static Pool& pool()
    {
        static Pool instance;
        return instance;
    }
    static MemoryFactory& part(T* object) { return *static_cast<MemoryFactory*>(object); }
    static bool addBlock();

    BlockNode* poolNode;
    bool inUse;
};

template<class T, int N>
bool MemoryFactory<T, N>::addBlock()
{
    Pool& p = pool();
    setTracePosition(L"core/MemoryFactory.h", __LINE__);
    Block* block = new (std::nothrow) Block;
    if (!block)
        return false;
    BlockNode* node = p.blocks.append(block);
    if (!node) {
        delete block;
        return false;
    }
    setTracePosition(L"core/MemoryFactory.h", __LINE__);
    int blockCount = *p.blocks.getCountRef();
    if (!p.freeStack.resize(blockCount * N)) {
        node->remove(true);
        return false;
    }
    for (int i = 0; i < N; ++i) {
        part(&block->objects[i]).poolNode = node;
        *p.freeStack.at(i) = &block->objects[i];
    }
    p.top = N;
    return true;
}

template<class T, int N>
T* MemoryFactory<T, N>::acquire()
{
    Pool& p = pool();
    if (p.top < 1 && !addBlock())
        return nullptr;
    --p.top;
    T* object = *p.freeStack.at(p.top);
    MemoryFactory& m = part(object);
    m.poolNode->element->inUseCount++;
    m.inUse = true;
    return object;
}

template<class T, int N>
void MemoryFactory<T, N>::release(T* object)
{
    if (!object)
        return;
    MemoryFactory& m = part(object);
    if (!m.poolNode || !m.inUse)
        return;
    Pool& p = pool();
    *p.freeStack.at(p.top) = object;
    ++p.top;
    m.poolNode->element->inUseCount--;
    m.inUse = false;
}

template<class T, int N>
void MemoryFactory<T, N>::collect()
{
    Pool& p = pool();
    bool freed = false;
    BlockNode* node = p.blocks.getHead();
    while (node) {
        BlockNode* next = node->next;
        if (node->element->inUseCount <= 0) {
            node->remove(true);
            freed = true;
        }
        node = next;
    }
    if (!freed)
        return;
    int blockCount = *p.blocks.getCountRef();
    p.top = 0;
    // A failed shrink keeps the larger stack, which still holds every object.
    p.freeStack.resize(blockCount * N);
    for (node = p.blocks.getHead(); node; node = node->next)
        for (int i = 0; i < N; ++i) {
            T* object = &node->element->objects[i];
            if (!part(object).inUse)
                *p.freeStack.at(p.top++) = object;
        }
}

template<class T, int N>
void MemoryFactory<T, N>::freeAll()
{
    Pool& p = pool();
    p.blocks.deleteAll();
    p.freeStack.freeRawData();
    p.top = 0;
}

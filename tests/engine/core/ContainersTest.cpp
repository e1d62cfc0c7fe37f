// Tests of the containers: growth and ownership of the arrays, the owning list and the
// object pool.
#include "core/Array.h"
#include "core/ArrayHeap.h"
#include "core/ArrayStack.h"
#include "core/DynArray.h"
#include "core/MemoryFactory.h"
#include "core/SCList.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <set>
#include <stdlib.h>

namespace
{
    // Counts constructions and destructions of live objects.
    struct Counted
    {
        // Shared by all Counted objects, so a test calls reset() before it starts counting. The
        // two totals agree when each object built since then has also been destroyed; a leak
        // leaves destroyed too low, a double destruction makes it too high.
        static int constructed;
        static int destroyed;
        int value;
        // The default argument lets arrays and plain new build elements without being given a
        // value.
        explicit Counted(int v = 0) : value(v) { ++constructed; }
        Counted(const Counted& other) : value(other.value) { ++constructed; }
        // Assignment builds no object, so it leaves both counters alone.
        Counted& operator=(const Counted&) = default;
        ~Counted() { ++destroyed; }
        static void reset() { constructed = destroyed = 0; }
    };
    int Counted::constructed = 0;
    int Counted::destroyed = 0;

    // The elements compared are themselves int pointers and the sort passes the address of each
    // element, hence the two dereferences. The context is a counter of calls. The result is -1, 0
    // or 1 without subtracting, so extreme values cannot overflow: 3 against 5 gives -1, 5 against
    // 3 gives 1.
    int compareInts(void* context, const void* a, const void* b)
    {
        ++*static_cast<int*>(context);
        int x = **static_cast<int* const*>(a);
        int y = **static_cast<int* const*>(b);
        return x < y ? -1 : x > y;
    }

    // Any array through the abstract interface.
    int sumThroughArray(Array<int>& array, int n)
    {
        int sum = 0;
        // The result of at() is used unchecked, so n must be a count the array can serve.
        for (int i = 0; i < n; ++i)
            sum += *array.at(i);
        return sum;
    }
}

// With a step of 16, the first access allocates 16 elements, indexes up to 15 fit in them, and
// index 16 brings the capacity to 32. getCount() therefore reports capacity, not the number of
// elements written.
TEST(DynArray, GrowsInWholeStepsKeepingElements)
{
    DynArray<int> array(16);
    EXPECT_EQ(0, array.getCount());
    EXPECT_EQ(nullptr, array.getData());
    *array.at(0) = 100;
    EXPECT_EQ(16, array.getCount());
    for (int i = 1; i < 16; ++i)
        *array.at(i) = 100 + i;
    *array.at(16) = 116;
    EXPECT_EQ(32, array.getCount());
    // Reads through getData(), so the check itself cannot cause growth.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(100 + i, array.getData()[i]);
    // New elements of plain types start at zero.
    EXPECT_EQ(0, array.getData()[17]);
    // Index 31 is the last element of the second step, so the zeroing must reach the end of the
    // block.
    EXPECT_EQ(0, array.getData()[31]);
}

// The capacity is (index / step + 1) * step. Index 9 with step 4 gives (2 + 1) * 4 = 12, and index
// 100 with step 3 gives 34 * 3 = 102. The rows for 31 and 32 sit on either side of a step
// boundary.
TEST(DynArray, CapacityIsWholeStepsAboveIndex)
{
    const struct { int step; int index; int capacity; } cases[] = {
        {32, 0, 32}, {32, 31, 32}, {32, 32, 64}, {4, 9, 12}, {1, 0, 1}, {4096, 5000, 8192}, {3, 100, 102},
    };
    for (const auto& c : cases) {
        DynArray<char> array(c.step);
        ASSERT_NE(nullptr, array.at(c.index));
        // The step and index are added to the message because a failure in the loop would not
        // otherwise tell which row caused it.
        EXPECT_EQ(c.capacity, array.getCount()) << c.step << " " << c.index;
        // blockCount() takes a number of elements, hence index + 1, and rounds up to whole steps:
        // 10 elements in steps of 4 need (9 + 4) / 4 = 3.
        EXPECT_EQ((c.index + c.step) / c.step, array.blockCount(c.index + 1));
    }
}

TEST(DynArray, DetachHandsOverBlockAndStartsAnew)
{
    DynArray<int> array(8);
    *array.at(3) = 7;
    // From here the block belongs to the test, and the array is back in its state before the first
    // access, with its step of 8 still in force.
    int* block = array.detach();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(7, block[3]);
    EXPECT_EQ(0, array.getCount());
    EXPECT_EQ(nullptr, array.getData());
    *array.at(0) = 1;
    EXPECT_EQ(8, array.getCount());
    EXPECT_NE(nullptr, array.getData());
    // The detached block is released with free(), not delete[]; the array no longer knows it and
    // will not release it.
    free(block);
}

// The loop runs to i <= n so that the terminator is copied too. The text has 12 characters, so 13
// units are written and the array grows to 16. The block then passes from the array to the string,
// and the test frees nothing itself.
TEST(DynArray, DetachedTextBecomesAdoptedString)
{
    DynArray<wchar_t> units(4);
    const wchar_t text[] = L"adopted text";
    int n = countWideChars(text);
    for (int i = 0; i <= n; ++i)
        *units.at(i) = text[i];
    String adopted(units.detach(), n, false, true);
    EXPECT_STREQ(text, adopted.getText());
}

// Index 0x7ffffffe lies in step 2047 counted from zero, so it needs 2048 steps of 2^20 elements.
// That is 2^31, one more than an int can hold. A failed request must leave the pointer, the
// capacity and the stored 42 as they were.
TEST(DynArray, FailedGrowthAnswersNullAndKeepsBlock)
{
    DynArray<int> array(1 << 20);
    *array.at(5) = 42;
    int* before = array.getData();
    // 2^31 elements cannot be allocated: at() writes nothing and answers null.
    EXPECT_EQ(nullptr, array.at(0x7ffffffe));
    // A direct call to grow() reports failure with false, where at() answers null.
    EXPECT_FALSE(array.grow(0x7ff));
    EXPECT_EQ(before, array.getData());
    EXPECT_EQ(1 << 20, array.getCount());
    EXPECT_EQ(42, *array.at(5));
    // A negative index is answered with null as well, so callers with a doubtful index must test
    // the result before using it.
    EXPECT_EQ(nullptr, array.at(-1));
}

// Filling nine strings in steps of two makes the array grow at indexes 0, 2, 4, 6 and 8, which
// ends at a capacity of 10. Each growth must carry over the texts already set.
TEST(DynArray, ClassElementsSurviveGrowthAndCopy)
{
    DynArray<String> texts(2, true);
    for (int i = 0; i < 9; ++i)
        texts.at(i)->setInt(i * 11);
    EXPECT_EQ(10, texts.getCount());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i * 11, texts.at(i)->toInt());

    DynArray<String> copy(texts);
    EXPECT_EQ(10, copy.getCount());
    // Changing the source after the copy shows that the two arrays do not share their strings: the
    // copy still holds "0".
    texts.at(0)->setText(L"changed");
    EXPECT_STREQ(L"0", copy.at(0)->getText());
    EXPECT_STREQ(L"88", copy.at(8)->getText());
}

// Growth may build and destroy objects of its own, so the test compares the two totals instead of
// expecting fixed numbers. The inner scope ends the array's life before they are compared.
TEST(DynArray, DestroysElementsOnce)
{
    Counted::reset();
    {
        DynArray<Counted> array(4, true);
        array.at(9)->value = 9;
        // Index 0 already lies within the 12 elements made for index 9, so this access must not
        // disturb the 9 stored there.
        array.at(0)->value = 1;
        EXPECT_EQ(12, array.getCount());
        EXPECT_EQ(9, array.at(9)->value);
    }
    EXPECT_EQ(Counted::constructed, Counted::destroyed);
}

TEST(DynArray, CopyDataGrowsAndCopies)
{
    DynArray<int> array(4);
    const int source[] = {5, 6, 7, 8, 9};
    // Five elements in steps of four need a capacity of 8. The assertion stops the test on
    // failure, since the loop below would otherwise read a block that may not be there.
    ASSERT_TRUE(array.copyData(source, 5));
    EXPECT_EQ(8, array.getCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(source[i], array.getData()[i]);
}

// Sorting moves the pointers in the array while the values array keeps its order, so the expected
// numbers are read through the pointers.
TEST(DynArray, SortOrdersPointersWithContext)
{
    int values[] = {5, 3, 9, 1, 7};
    DynArray<int*> array(5);
    for (int i = 0; i < 5; ++i)
        *array.at(i) = &values[i];
    int calls = 0;
    array.sort(5, compareInts, &calls);
    // The exact number of comparisons depends on the algorithm; a count above zero is enough to
    // show that the context reached the callback.
    EXPECT_GT(calls, 0);
    const int expected[] = {1, 3, 5, 7, 9};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], *array.getData()[i]);
    // A count beyond the capacity is limited to it.
    array.sort(1000, compareInts, &calls);
    // The array has five elements, so only those take part although 1000 were asked for, and the
    // largest stays last.
    EXPECT_EQ(9, *array.getData()[4]);
}

// A size of zero or below gives a usable empty array with no block, not an error.
TEST(ArrayHeap, EmptyConstructionHasNoBlock)
{
    ArrayHeap<int> none(0);
    EXPECT_EQ(0, none.getCount());
    EXPECT_EQ(nullptr, none.getData());
    ArrayHeap<int> negative(-3);
    EXPECT_EQ(0, negative.getCount());
}

TEST(ArrayHeap, ResizeToZeroFreesBlock)
{
    ArrayHeap<int> array(5);
    EXPECT_EQ(5, array.getCount());
    // Resizing to zero leaves the same state as constructing with zero: no elements and a null
    // data pointer.
    array.resize(0);
    EXPECT_EQ(0, array.getCount());
    EXPECT_EQ(nullptr, array.getData());
}

// Unlike DynArray, the count here is exactly the size asked for: 3, then 6, then 2. Elements below
// both the old and the new size keep their values.
TEST(ArrayHeap, ResizeKeepsCommonPart)
{
    ArrayHeap<int> array(3);
    for (int i = 0; i < 3; ++i)
        *array.at(i) = i + 1;
    ASSERT_TRUE(array.resize(6));
    EXPECT_EQ(6, array.getCount());
    EXPECT_EQ(1, *array.at(0));
    EXPECT_EQ(3, *array.at(2));
    ASSERT_TRUE(array.resize(2));
    EXPECT_EQ(2, *array.at(1));
}

TEST(ArrayHeap, ResizeOfStringsKeepsTexts)
{
    ArrayHeap<String> texts(3);
    texts.at(0)->setText(L"zero");
    texts.at(1)->setText(L"one");
    texts.at(2)->setText(L"two");
    // Shrinking drops "two" and must leave the remaining strings intact. Growing to four
    // afterwards adds newly built strings, which is why index 3 is empty.
    ASSERT_TRUE(texts.resize(2));
    EXPECT_STREQ(L"zero", texts.at(0)->getText());
    EXPECT_STREQ(L"one", texts.at(1)->getText());
    ASSERT_TRUE(texts.resize(4));
    EXPECT_STREQ(L"zero", texts.at(0)->getText());
    EXPECT_STREQ(L"one", texts.at(1)->getText());
    EXPECT_TRUE(texts.at(3)->isEmpty());
}

TEST(ArrayHeap, ClassElementsAreBuiltAndDestroyedWithBlock)
{
    Counted::reset();
    {
        ArrayHeap<Counted> array(4);
        // All elements are built together with the block, before any access.
        EXPECT_EQ(4, Counted::constructed);
        array.at(1)->value = 5;
        // Growing and then shrinking both have to preserve the value at index 1, whatever objects
        // are built and destroyed on the way.
        array.resize(7);
        EXPECT_EQ(5, array.at(1)->value);
        array.resize(2);
        EXPECT_EQ(5, array.at(1)->value);
    }
    EXPECT_EQ(Counted::constructed, Counted::destroyed);
}

TEST(ArrayHeap, DetachHandsOverBlock)
{
    ArrayHeap<int> array(3);
    *array.at(2) = 9;
    int* block = array.detach();
    EXPECT_EQ(0, array.getCount());
    EXPECT_EQ(nullptr, array.getData());
    EXPECT_EQ(9, block[2]);
    // As with DynArray, the detached block belongs to the caller and is released with free().
    free(block);
}

TEST(ArrayHeap, FillRandomSelectionDrawsWithoutRepetition)
{
    // Fixes the C library's random sequence, so draws taken from rand() repeat from run to run.
    srand(7);
    ArrayHeap<int> selection;
    // The upper bound is excluded: 10 to 29 are 20 values, and 20 are drawn, so each must appear
    // exactly once. A single repetition would make the set smaller than 20.
    selection.fillRandomSelection(10, 30, 20);
    ASSERT_EQ(20, selection.getCount());
    std::set<int> seen;
    for (int i = 0; i < 20; ++i) {
        int v = *selection.at(i);
        EXPECT_GE(v, 10);
        EXPECT_LT(v, 30);
        seen.insert(v);
    }
    EXPECT_EQ(20u, seen.size());
}

// Ten draws from four values take two full passes and part of a third. Indexes 0 to 3 and 4 to 7
// each hold all four values; indexes 8 and 9 hold two different ones. A value may return only once
// a new pass has begun.
TEST(ArrayHeap, FillRandomSelectionRepeatsOnlyAcrossPasses)
{
    ArrayHeap<int> selection;
    selection.fillRandomSelection(0, 4, 10);
    ASSERT_EQ(10, selection.getCount());
    for (int pass = 0; pass < 2; ++pass) {
        std::set<int> seen(selection.getData() + pass * 4, selection.getData() + pass * 4 + 4);
        EXPECT_EQ(4u, seen.size());
    }
    std::set<int> last(selection.getData() + 8, selection.getData() + 10);
    EXPECT_EQ(2u, last.size());
}

// A count of zero, or an empty range such as 5 to 5, leaves the array at its two elements instead
// of resizing it.
TEST(ArrayHeap, FillRandomSelectionIgnoresNothingToDraw)
{
    ArrayHeap<int> selection(2);
    selection.fillRandomSelection(0, 10, 0);
    EXPECT_EQ(2, selection.getCount());
    selection.fillRandomSelection(5, 5, 3);
    EXPECT_EQ(2, selection.getCount());
}

TEST(ArrayStack, ElementsLiveInside)
{
    ArrayStack<short, 6> array;
    EXPECT_EQ(6, array.getCount());
    EXPECT_EQ(0, *array.at(5));
    *array.at(2) = 3;
    // The elements are part of the array object, so detach() has no block to hand over and returns
    // the same address as getData(). The caller must not free it, and it is valid only as long as
    // the array.
    EXPECT_EQ(array.getData(), array.detach());
    EXPECT_EQ(3, array.getData()[2]);
}

TEST(Array, AllKindsServeThroughBaseInterface)
{
    ArrayHeap<int> heap(3);
    // A step of two for three elements gives a capacity of four, which the base reference reports
    // at the end even though only three elements were written.
    DynArray<int> dyn(2);
    ArrayStack<int, 3> stack;
    for (int i = 0; i < 3; ++i) {
        *heap.at(i) = i;
        *dyn.at(i) = i * 10;
        *stack.at(i) = i * 100;
    }
    EXPECT_EQ(3, sumThroughArray(heap, 3));
    EXPECT_EQ(30, sumThroughArray(dyn, 3));
    EXPECT_EQ(300, sumThroughArray(stack, 3));
    Array<int>& base = dyn;
    EXPECT_EQ(4, base.getCount());
}

// The sole node is both head and tail and has no neighbours. It also points back to its list, so
// it can be removed without naming the list.
TEST(SCList, AppendToEmptyListMakesHeadAndTail)
{
    SCList<int> list;
    int a = 1;
    SCList<int>::Node* node = list.append(&a);
    EXPECT_EQ(node, list.getHead());
    EXPECT_EQ(node, list.getTail());
    EXPECT_EQ(nullptr, node->next);
    EXPECT_EQ(nullptr, node->previous);
    EXPECT_EQ(&list, node->list);
    EXPECT_EQ(1, *list.getCountRef());
    // The element is a local variable, so false is passed to keep remove() from deleting it; the
    // pointer comes back to the caller instead.
    EXPECT_EQ(&a, node->remove(false));
    EXPECT_EQ(nullptr, list.getHead());
    EXPECT_EQ(nullptr, list.getTail());
    EXPECT_EQ(0, *list.getCountRef());
}

// Walking the list forwards and then backwards checks both chains of links. After 1, 2, a
// prepended 0 and an appended 3, the order is 0, 1, 2, 3.
TEST(SCList, KeepsOrderOfAppendAndPrepend)
{
    SCList<int> list;
    int v[4] = {0, 1, 2, 3};
    list.append(&v[1]);
    list.append(&v[2]);
    list.prepend(&v[0]);
    list.append(&v[3]);
    int expected = 0;
    for (SCList<int>::Node* n = list.getHead(); n; n = n->next)
        EXPECT_EQ(expected++, *n->element);
    EXPECT_EQ(4, expected);
    expected = 3;
    for (SCList<int>::Node* n = list.getTail(); n; n = n->previous)
        EXPECT_EQ(expected--, *n->element);
    // The list deletes what it still holds when it is destroyed. These elements are on the stack,
    // so they must leave the list first.
    list.clear(false);
}

// Positions 0, 1 and 2 are the head, the middle and the tail, each of which needs different links
// repaired.
TEST(SCList, UnlinkFromEveryPositionKeepsLinks)
{
    for (int position = 0; position < 3; ++position) {
        SCList<int> list;
        int v[3] = {0, 1, 2};
        SCList<int>::Node* nodes[3];
        for (int i = 0; i < 3; ++i)
            nodes[i] = list.append(&v[i]);
        EXPECT_EQ(&v[position], nodes[position]->unlink());
        EXPECT_EQ(2, *list.getCountRef());
        int seen = 0;
        SCList<int>::Node* last = nullptr;
        for (SCList<int>::Node* n = list.getHead(); n; n = n->next) {
            EXPECT_NE(position, *n->element);
            // The previous link must name the node just visited, and be null at the head; the last
            // node visited must then be the tail.
            EXPECT_EQ(last, n->previous);
            last = n;
            ++seen;
        }
        EXPECT_EQ(2, seen);
        EXPECT_EQ(last, list.getTail());
        list.clear(false);
    }
}

TEST(SCList, DeletesOwnedElements)
{
    Counted::reset();
    {
        SCList<Counted> list;
        for (int i = 0; i < 5; ++i)
            list.append(new Counted(i));
        SCList<Counted>::Node* second = list.getHead()->next;
        // With true the element is deleted, so there is nothing to return and the answer is null.
        EXPECT_EQ(nullptr, second->remove(true));
        EXPECT_EQ(1, Counted::destroyed);
        // With false the ownership passes to the test, which deletes the object itself below. One
        // removed, one kept and three still listed account for the five.
        Counted* kept = list.getHead()->remove(false);
        EXPECT_EQ(0, kept->value);
        EXPECT_EQ(1, Counted::destroyed);
        delete kept;
        EXPECT_EQ(3, *list.getCountRef());
    }
    // The destructor deleted the three left.
    EXPECT_EQ(5, Counted::destroyed);
}

TEST(SCList, ClearWithoutDeletionKeepsElements)
{
    Counted::reset();
    Counted items[3];
    SCList<Counted> list;
    for (Counted& item : items)
        list.append(&item);
    // The items are automatic objects, so the list must give them up before its destructor runs.
    list.clear(false);
    EXPECT_EQ(0, Counted::destroyed);
    EXPECT_EQ(0, *list.getCountRef());
    EXPECT_EQ(nullptr, list.getHead());
    EXPECT_EQ(nullptr, list.getTail());
}

TEST(SCList, DeleteAllAndFreeAllEmptyTheList)
{
    Counted::reset();
    SCList<Counted> list;
    list.append(new Counted);
    list.append(new Counted);
    list.deleteAll();
    EXPECT_EQ(2, Counted::destroyed);
    EXPECT_EQ(0, *list.getCountRef());

    struct Record { int a, b; };
    SCList<Record> records;
    // Emptying a list that holds nothing must leave it ready for the appends that follow.
    records.freeAll();
    records.append(new Record{1, 2});
    records.append(new Record{3, 4});
    records.freeAll();
    EXPECT_EQ(0, *records.getCountRef());
    EXPECT_EQ(nullptr, records.getHead());
}

namespace
{
    // The pool takes its element type and its block size of 16 as template arguments, and the
    // counts expected below follow from that 16.
    struct Pooled : public MemoryFactory<Pooled, 16>
    {
        int payload = 0;
    };
}

// The pool is static and outlives a single test. Emptying it before and after each one lets the
// tests expect exact block and free counts.
class MemoryFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override { MemoryFactory<Pooled, 16>::freeAll(); }
    void TearDown() override { MemoryFactory<Pooled, 16>::freeAll(); }
    typedef MemoryFactory<Pooled, 16> Pool;
};

// The seventeenth object no longer fits in the first block of 16. Two blocks make 32 slots, of
// which 32 - 17 = 15 stay free.
TEST_F(MemoryFactoryTest, SeventeenObjectsNeedTwoBlocks)
{
    Pooled* objects[17];
    for (Pooled*& object : objects) {
        object = Pool::acquire();
        ASSERT_NE(nullptr, object);
        EXPECT_TRUE(object->isPooled());
        EXPECT_TRUE(object->isInUse());
    }
    EXPECT_EQ(2, Pool::getBlockCount());
    EXPECT_EQ(32, Pool::getFreeStackSize());
    EXPECT_EQ(15, Pool::getFreeCount());
    // A set drops duplicates, so 17 entries prove that no object was handed out twice.
    std::set<Pooled*> distinct(objects, objects + 17);
    EXPECT_EQ(17u, distinct.size());
}

TEST_F(MemoryFactoryTest, ReleasedObjectIsHandedOutAgain)
{
    Pooled* a = Pool::acquire();
    Pool::release(a);
    // The released object stays in its block, which is why it can still be asked for its state.
    EXPECT_FALSE(a->isInUse());
    EXPECT_EQ(16, Pool::getFreeCount());
    // A second release of the same object is ignored.
    Pool::release(a);
    EXPECT_EQ(16, Pool::getFreeCount());
    // The object released last is the next one handed out.
    EXPECT_EQ(a, Pool::acquire());
}

// An object made outside the pool, and a null pointer, are ignored on release: neither enters the
// free stack nor causes a block to be allocated.
TEST_F(MemoryFactoryTest, ObjectsMadeByTheirUserAreNotPooled)
{
    Pooled own;
    EXPECT_FALSE(own.isPooled());
    Pool::release(&own);
    Pool::release(nullptr);
    EXPECT_EQ(0, Pool::getFreeCount());
    EXPECT_EQ(0, Pool::getBlockCount());
}

TEST_F(MemoryFactoryTest, CollectFreesOnlyIdleBlocks)
{
    Pooled* objects[20];
    for (Pooled*& object : objects)
        object = Pool::acquire();
    // Give back the whole first block and two of the second.
    for (int i = 0; i < 16; ++i)
        Pool::release(objects[i]);
    Pool::release(objects[16]);
    Pool::release(objects[17]);
    // Twenty objects fill one block and use four slots of the next. After the releases the first
    // block is idle, while the second has two objects in use and 14 free. Only the first can go,
    // and its 16 entries must leave the free stack with it.
    Pool::collect();
    EXPECT_EQ(1, Pool::getBlockCount());
    EXPECT_EQ(16, Pool::getFreeStackSize());
    EXPECT_EQ(14, Pool::getFreeCount());
    // Objects still in use keep working; the free ones are handed out before a new block.
    objects[18]->payload = 5;
    objects[19]->payload = 6;
    // Fourteen calls use up exactly the free slots of the remaining block. None may return an
    // object still in use, and the next call has to allocate a block.
    for (int i = 0; i < 14; ++i) {
        Pooled* again = Pool::acquire();
        EXPECT_NE(objects[18], again);
        EXPECT_NE(objects[19], again);
    }
    EXPECT_EQ(1, Pool::getBlockCount());
    Pool::acquire();
    EXPECT_EQ(2, Pool::getBlockCount());
}

TEST_F(MemoryFactoryTest, CollectWithEverythingIdleEmptiesPool)
{
    Pooled* a = Pool::acquire();
    Pooled* b = Pool::acquire();
    // Both objects come from one block and are still in use, so this first collection must keep
    // it.
    Pool::collect();
    EXPECT_EQ(1, Pool::getBlockCount());
    Pool::release(a);
    Pool::release(b);
    Pool::collect();
    EXPECT_EQ(0, Pool::getBlockCount());
    EXPECT_EQ(0, Pool::getFreeStackSize());
    EXPECT_EQ(0, Pool::getFreeCount());
    // An emptied pool starts again with a new block on the next request.
    EXPECT_NE(nullptr, Pool::acquire());
}

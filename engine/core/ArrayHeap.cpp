// ArrayHeap<int>: random selections without repetition.
#include "core/ArrayHeap.h"

#include <stdlib.h>

// Draws from a scratch copy of the whole range that is refilled for each pass, so a value can
// recur only in a later pass.
template<>
void ArrayHeap<int>::fillRandomSelection(int first, int last, int wanted)
{
    if (wanted <= 0 || last <= first)
        return;
    int64_t rangeSize = int64_t(last) - first;
    if (rangeSize > 0x7fffffff)
        return;
    int range = int(rangeSize);
    ArrayHeap<int> scratch(range);
    if (scratch.getCount() != range || !resize(wanted))
        return;
    int written = 0;
    while (written < wanted) {
        for (int k = 0; k < range; ++k)
            scratch.data[k] = first + k;
        int left = range;
        int pass = wanted - written < range ? wanted - written : range;
        for (int j = 0; j < pass; ++j) {
            // The last remaining value fills the drawn slot: from 5, 6, 7 with k = 0, 5 is written
            // and 7, 6 remain.
            int k = rand() % left;
            data[written++] = scratch.data[k];
            scratch.data[k] = scratch.data[left - 1];
            --left;
        }
    }
}

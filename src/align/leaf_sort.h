// The order of the leaf slots by score: a quicksort, greatest key first, that
// partitions each range on its first entry. Its order among equal keys is
// the one the program has always formed alignments in, so it is kept exactly;
// runs of equal keys are handled in one step each, so that many equal scores
// cost linear time instead of quadratic.
#pragma once

namespace kv17 {

// Sorts order[0 .. n-1] together with key[0 .. n-1] (key[k] is the key of
// order[k]) into descending key order, giving exactly the permutation of the
// first-entry partition scheme: x = key[first]; j walks down past keys < x, i
// walks up past keys >= x (while i < j), entries i and j swap until they
// meet; then first and j swap and both sides are sorted the same way.
// The keys end in descending order; where 0 and -0 are among equal keys,
// which of them ends where is left open.
// REQUIRES: no key is a NaN (callers map NaN to minus infinity).
void sort_by_key_descending(int* order, double* key, int n);

// The same for the marked entries alone: an entry of order is marked when
// it is negative (the caller's own encoding, ~slot say), and only the order
// of the marked entries among themselves is wanted. Every two marked entries
// end in the order sort_by_key_descending gives them; a range of the
// partitions holding fewer than two of them may be left as it is (its
// entries, and their keys, anywhere within it). The partitions that are made
// are those sort_by_key_descending makes.
// REQUIRES: as sort_by_key_descending.
void sort_marked_by_key_descending(int* order, double* key, int n);

// Frees the tables sort_by_key_descending has grown on this thread (it makes
// them again when it next runs).
void release_leaf_sort_tables();

}  // namespace kv17

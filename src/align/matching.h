// Plain matching, and the matching of a cycle's drivers against their
// targets (plain, or by bracket or XML-style matching: align/bracket_matching.h,
// align/xml_matching.h), which fills the hit structure.
#pragma once

#include "ground/run_context.h"

namespace kv17 {

struct run_context;

class sequence;

// Matches the drivers of the cycle (the current New pattern in cycle 1, else
// every member of run.driving_alignments) against their targets, filling the
// hit structure, then sorts its leaves by CD. True when there is at least one
// leaf. REQUIRES: reset_hit_structure has started the cycle.
bool find_hit_sequences(run_context& c);

// Lists, for every symbol the columns of the drivers hold, the columns of
// the retained alignments that hold it, so that each of those drivers marks
// the target columns sharing a symbol with it once, and a pair of symbols
// is then told by that mark. The lists stand until the next call or
// forget_target_columns; a driver or an alignment not listed is matched as
// without them. REQUIRES: the retained alignments and the drivers do not
// change while the lists stand.
void list_target_columns(group& drivers);
void forget_target_columns();

// Matches driving against every Old pattern, then against every retained
// alignment not yet matched as a driver in this cycle. Ends the run when a
// pattern has kMaxColumns symbols or more.
void match_driving_pattern(sequence& driving);

// Matches one pair: by bracket structure when brackets are recognised and
// both patterns start with one, else symbol by symbol: a hit for every pair
// of matching symbols (the driving New pattern only within the current
// window; a pattern against itself only below the diagonal; under
// ID_C_SYMBOL_CONSTRAINT only pairs of unequal status).
void compare_patterns(sequence& driving, sequence& target);

}  // namespace kv17

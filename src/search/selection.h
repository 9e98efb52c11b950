// Selection of the alignments of a cycle per New symbol, and purging.
#pragma once

namespace kv17 {

class compound;
class sequence;

void allocate_selection_table();
void make_selection();
void purge_al_constrs();
void sort_by_cd(compound& g);
void sort_by_id(compound& g);
int count_new_patterns(sequence& alignment);

void reset_selection_state();

}  // namespace kv17

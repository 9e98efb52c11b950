// The scores of an alignment: NSC, EC, CR, CD and absolute P.
#pragma once

namespace kv17 {

class sequence;

// Sets NSC, EC, CR, CD and absolute P of the alignment from its columns and
// rows (a division by zero gives an infinity or not-a-number).
void score_alignment(sequence& alignment);

// ", FULL_A" ... ", PARTIAL" for categories 1 to 4, "NULL_VALUE" otherwise.
const char* category_name(int category);

// Writes first_label and the five scores ("%s%1.2f...%1.12g"), the category
// name and "\n\n".
void write_score_line(const char* first_label, sequence& alignment);

}  // namespace kv17

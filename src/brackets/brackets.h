// Bracket symbols "<" ">" and XML-style tags in patterns and alignments.
#pragma once

namespace kv17 {

class group;
class sequence;

// Pairs the brackets of s (sets bracket_partner); true when they balance.
bool check_brackets(sequence& s);
// Ends the run when a pattern of the group does not balance.
void check_group_brackets(group& g);
bool check_xml_brackets(sequence& pattern);
bool check_corpus_xml_brackets();

}  // namespace kv17

// Bracket symbols "<" ">" and XML-style tags in patterns and alignments.
#pragma once

namespace kv17 {

class group;
class sequence;

// Pairs the brackets of s (sets bracket_partner); true when they balance.
bool check_brackets(sequence& s);
// Ends the run when a pattern of the group does not balance.
void check_group_brackets(group& g);
// Checks the XML-style tags of pattern: each well formed, and each opening
// tag closed by the tag of its name in nesting order; reports every fault.
// True when there was none. Under RECOGNISE_XML_BRACKETS a pattern with tags
// must begin and end with one, or the run ends.
bool check_xml_brackets(sequence& pattern);
// Under RECOGNISE_XML_BRACKETS, checks every New and then every Old pattern;
// true when all passed (always true with the setting OFF).
bool check_corpus_xml_brackets();

}  // namespace kv17

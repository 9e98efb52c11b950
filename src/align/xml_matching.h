// XML-style matching: the tags of one pair matched in order, then the
// symbols between them.
#pragma once

namespace kv17 {

class sequence;

// XML-style matching of one pair: matches tags greedily in order, then the
// symbols between each two matched tags, and adds every hit found.
void compare_patterns_with_xml_brackets(sequence& driving, sequence& target);

}  // namespace kv17

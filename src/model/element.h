// The class tree every object of a run is built from: elements, and compounds
// that hold ordered lists of elements with one cursor, positions and an
// identifier. Groups are the plain lists of the run.
#pragma once

#include <cstddef>

#include "model/block_pool.h"
#include "model/model_state.h"

namespace kv17 {

class compound;
class group;
class symbol;

// Modes of element::write: the corpus notation, and the same with every
// frequency other than 1 written after its element as "*n".
constexpr int kWritePlain = 0;
constexpr int kWriteFrequencies = 3;

// Root of the class tree.
class element {
 public:
  int frequency = 1;

  element() = default;
  element(const element&) = delete;
  element& operator=(const element&) = delete;
  virtual ~element() = default;

  virtual element* clone() { return nullptr; }
  virtual bool is_symbol() const { return false; }
  virtual int symbol_count() { return 0; }
  virtual double total_cost() { return 0.0; }
  virtual void collect_symbols_into(group& target) { (void)target; }
  virtual void write(int mode) { (void)mode; }
  virtual void set_cost(double cost) { (void)cost; }

  // Down-casts without RTTI lookups in hot paths.
  virtual compound* as_compound() { return nullptr; }
  virtual symbol* as_symbol() { return nullptr; }
};

// One membership of a child in a compound's list.
struct el_pos {
  element* child = nullptr;
  compound* owner = nullptr;
  int int_pos = -1;
  el_pos* next = nullptr;

  static void* operator new(std::size_t) { return block_pool<sizeof(el_pos)>::allocate(); }
  static void operator delete(void* p) { block_pool<sizeof(el_pos)>::release(p); }
};

// An ordered list of children with one cursor. Abstract: concrete lists are
// groups, sequences and hit nodes.
class compound : public element {
 public:
  el_pos* children = nullptr;
  el_pos* cursor = nullptr;
  int count = 0;
  int identifier = 0;

  compound() = default;
  ~compound() override;

  compound* as_compound() override { return this; }

  int symbol_count() override;
  double total_cost() override;
  void collect_symbols_into(group& target) override;
  virtual void write_id() = 0;

  // Walking. first, next, last and child_at move the one cursor (next from
  // an empty cursor starts at the first child); next_from moves the caller's
  // own cursor instead, so that several walks of one list can go on at once.
  // Each gives none past the end.
  element* first() {
    cursor = children;
    return cursor ? cursor->child : nullptr;
  }
  element* next() {
    cursor = cursor ? cursor->next : children;
    return cursor ? cursor->child : nullptr;
  }
  element* next_from(el_pos*& walk_cursor) const {
    walk_cursor = walk_cursor ? walk_cursor->next : children;
    return walk_cursor ? walk_cursor->child : nullptr;
  }
  element* last();
  element* child_at(int n);

  // Changing the list. A group or sequence deletes its children with itself;
  // a list that only refers to its members is cleared before it is deleted.
  void append(element* child) {  // none is passed over
    if (!child) return;
    el_pos* node = new el_pos;
    node->child = child;
    node->owner = this;
    if (!children) {
      children = node;
      node->int_pos = 0;
    } else {
      tail_->next = node;
      node->int_pos = tail_->int_pos + 1;
    }
    tail_ = node;
    count = node->int_pos + 1;
  }
  // Insert new_child before child2 / after child1; ends the run when the
  // other child is not in the list or the two are the same.
  void precede(element* new_child, element* child2);
  void follow(element* child1, element* new_child);
  // Takes child out of the list (not deleting it); ends the run when it is
  // not there.
  void extract_child(element* child);
  // Moves every child of other to the end of this list, in order.
  void take_all_from(compound& other);
  // Empties the list without deleting the children.
  void clear();
  // Orders a list of symbols by text (equal texts keep their order); ends the
  // run on another kind of child or 1000 children or more.
  void sort_by_name();

  // Looking up (the cursor is not moved). The first three end the run when
  // the child or position is not in the list (position -1 gives none).
  int get_int_pos_by_child(element* child) const;
  el_pos* get_el_pos_by_child(element* child) const;
  el_pos* get_el_pos_by_int_pos(int pos) const;
  bool this_is_last_child(element* child) const;
  // The first child that is a symbol of s's text, or none (moves the cursor).
  element* find_by_name(symbol* s);

  // Numbers the children from 0 again.
  void renumber();
  // Counts the children by walking (moves the cursor) and stores the count.
  int count_children();

  // Appends a clone of every child of source and takes its frequency.
  void copy_compound(compound& source);

  bool has_children() const { return children != nullptr; }
  // True when child is the last child: this_is_last_child without a walk,
  // for a child known to be in the list (which holds each child once).
  bool ends_with(const element* child) const { return tail_ && tail_->child == child; }

 protected:
  // Writes open, the children separated by blanks in the given mode, close
  // and (under kWriteFrequencies) the frequency when it is not 1, wrapped.
  // Moves the cursor to the end.
  void write_children(const char* open, const char* close, int mode);

  // Deletes every child (and, without recursion, every compound below it)
  // and frees the nodes. Used by the destructors of the owning lists.
  void delete_children();

 private:
  el_pos* tail_ = nullptr;
  void renumber_from(el_pos* start, int pos);
};

// A plain list, written between "[" and "]" in the corpus.
class group : public compound {
 public:
  group();
  ~group() override;
  element* clone() override;
  void write(int mode) override;
  void write_id() override;
};

// A compound with the four scores of an alignment or a hit sequence.
class scored_compound : public compound {
 public:
  double NSC = 0.0;
  double EC = 0.0;
  double CR = 0.0;
  double CD = 0.0;
  void set_cost(double cost) override { EC = cost; }
};

// The identifier of a new hit node (hit nodes are numbered apart from lists).
inline int next_hit_node_identifier() {
  return identifiers().hit_node++;
}

// Restarts every identifier counter at 1 (start-up state).
void reset_identifier_counters();

// Writes text as write_wrapped continuing the line does, then "*frequency"
// the same way when frequency is not 1 (gathered with the rest of a
// compound's text while one is being written).
void write_notation(const char* text, std::size_t length, int frequency);

// Restarts the wrapped column, writes e in the given mode, then a blank line,
// and flushes the report.
void write_symbols_line(element& e, int mode);

}  // namespace kv17

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {
class Term_;
class Symbol;
class DpllSolver;
namespace dpll {
class Clause;
}
}  // namespace drvk

namespace drvk::itp {

// The record of interpolation groups: per group the input clauses it made,
// the SAT variables (atoms) of those clauses and how often each symbol
// occurs in the group's atoms. Once the A groups are chosen it answers which
// side a clause, an atom, a term or a symbol belongs to.
//
// Set `dpll` right after construction; the classifier reads its variable and
// term tables but never changes them. Every change of the groups makes the
// side sets stale until the next set_A_groups or set_frontier. Changes made
// while a backtrack point is open are undone by the matching pop.
class AtomClassifier {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  struct Group {
    hsh::HashSet<int> atoms;
    // Additions of each atom still in force; the atom leaves at 0.
    hsh::HashMap<int, std::uint32_t> additions;
    hsh::HashSet<const dpll::Clause*> clauses;
    hsh::HashMap<const Symbol*, std::uint32_t> symbols;
  };

  AtomClassifier() = default;
  AtomClassifier(const AtomClassifier&) = delete;
  AtomClassifier& operator=(const AtomClassifier&) = delete;
  // Releases the clause references of every group.
  ~AtomClassifier();

  // ---- groups and atoms ----
  int new_group_index();
  std::size_t num_groups() const { return groups_.size(); }
  const Group& get_group(std::size_t g) const { return groups_[g]; }
  void reset_group(int g);
  // A negative group means `current_group`; throws `error` when that is -1
  // too. A group beyond the last is created with the ones before it.
  void add_atom(int var, int group) { do_add_atom(var, group, false); }
  // As add_atom, but survives the pop of the open backtrack point.
  void pre_add_atom(int var, int group) { do_add_atom(var, group, true); }
  void add_atom_to_same_groups(int var, int ref_var);
  void add_btpoint_atom(int var);
  bool is_btpoint_atom(int var) const {
    return btpoint_atoms_.find(var) != btpoint_atoms_.end();
  }
  const hsh::HashSet<int>& get_btpoint_atoms() const { return btpoint_atoms_; }
  // The variables assumed by the last check. They belong to no group, yet
  // they are no interface equalities: no proof step on one is raised or
  // read as an ie-local subproof.
  void set_assumed_atoms(const std::vector<int>& vars) {
    assumed_atoms_.clear();
    for (int v : vars) assumed_atoms_.insert(v);
  }
  bool is_assumed_atom(int var) const {
    return assumed_atoms_.find(var) != assumed_atoms_.end();
  }
  void add_temporary_A_atom(int var) { temporary_A_atoms_.insert(var); }
  void add_temporary_B_atom(int var) { temporary_B_atoms_.insert(var); }
  void clear_temporary_atoms();
  bool has_atom(int var) const;
  bool has_atom(const Term_* t) const;
  bool has_atom(int var, int group) const;
  // Takes one reference on `c` when it is new to the group.
  void add_clause(const dpll::Clause* c, int group);
  // Forgets the side sets; with `clauses`, drops the clauses that only this
  // classifier still holds.
  void gc(bool clauses);

  // ---- partition ----
  // Throws `error` "Invalid interpolation group" for an index that is no
  // group; nothing changes then. Ignoring it would answer for another
  // partition than the one asked for, as if it succeeded.
  void set_A_groups(const std::vector<int>& groups);
  // Groups 0 to k form A; missing groups are created.
  void set_frontier(int k);
  void build_symbols_sets();
  bool symbols_sets_built() const { return symbols_sets_built_; }
  bool is_A_group(int g) const { return A_groups_.find(g) != A_groups_.end(); }
  // The A groups and the others, ascending.
  std::vector<int> get_A_groups(bool A) const {
    std::vector<int> out;
    for (std::size_t g = 0; g < groups_.size(); ++g)
      if (is_A_group(static_cast<int>(g)) == A)
        out.push_back(static_cast<int>(g));
    return out;
  }

  // ---- queries ----
  bool is_of_A(const dpll::Clause* c) const;
  bool is_of_B(const dpll::Clause* c) const;
  bool atom_is_of_A(int var) const;
  bool atom_is_of_B(int var) const;
  // The side bits of a built variable: 1 for A, 2 for B.
  std::uint8_t atom_side_bits(int var) const {
    return static_cast<std::size_t>(var) < atom_sides_.size() ? atom_sides_[var]
                                                              : 0;
  }
  bool in_temporary_A(int var) const {
    return temporary_A_atoms_.find(var) != temporary_A_atoms_.end();
  }
  bool in_temporary_B(int var) const {
    return temporary_B_atoms_.find(var) != temporary_B_atoms_.end();
  }
  // An atom of some A group (`A` true) or of some other group.
  bool atom_in_groups(int var, bool A) const;
  bool symbol_is_common(const Symbol* s, bool strict) const;
  bool term_is_A_pure(const Term_* t) const {
    return term_is_pure(t, A_symbols_);
  }
  bool term_is_B_pure(const Term_* t) const {
    return term_is_pure(t, B_symbols_);
  }
  bool term_is_AB_mixed(const Term_* t) const {
    return !term_is_A_pure(t) && !term_is_B_pure(t);
  }
  // 1 when B-pure, else 0 when A-pure, else 2.
  int get_term_status(const Term_* t) const;
  // Pure in no more than one group's symbols, unless it is a group atom.
  bool term_is_mixed(const Term_* t) const;
  // The ascending groups whose symbols `t` is pure in.
  std::vector<int> get_compatible_groups(const Term_* t, bool strict) const;
  bool are_compatible(const Term_* a, const Term_* b, bool strict) const;
  // Every head symbol of `t`'s sub-terms; valid until the next call.
  const hsh::HashSet<const Symbol*>& get_term_symbols(const Term_* t) const;
  void update_symbols(unsigned long group, int var, bool add);

  void push_backtrack_point();
  void pop_backtrack_point();
  void debug_dump() const;

  // Group of add_atom, pre_add_atom and add_clause given a negative group.
  int current_group = -1;
  DpllSolver* dpll = nullptr;

 private:
  // PRE_ATOM: an early addition, undone only when the engine popped the
  // variable too.
  enum CellKind : std::uint8_t {
    MARK,
    NEW_GROUP,
    BTPOINT_ATOM,
    ATOM,
    PRE_ATOM,
    CLAUSE
  };
  struct UndoCell {
    union {
      std::int64_t atom;
      const dpll::Clause* clause;
    };
    std::int32_t group;
    CellKind kind;
    // The addition made the clause new to its group.
    bool fresh;
    // The atom's term when it was added: the engine pops its variables
    // before the classifier, so the undo cannot ask for it.
    const Term_* term = nullptr;
  };
  void remove_addition(const UndoCell& cell);
  void update_term_symbols(unsigned long group, const Term_* t, bool add);

  void do_add_atom(int var, int group, bool pre);
  int resolve_group(int group) const;
  void grow_to(int group);
  const Term_* atom_term(int var) const;
  // Walks `t` against the set, interpreted symbols exempt.
  bool term_is_pure(const Term_* t,
                    const hsh::HashSet<const Symbol*>& set) const;
  bool term_is_pure(const Term_* t, const Group& g, bool strict) const;
  template <class Member>
  bool pure_walk(const Term_* t, bool strict, Member&& member) const;

  std::vector<Group> groups_;
  hsh::HashSet<int> btpoint_atoms_;
  hsh::HashSet<int> assumed_atoms_;
  hsh::HashSet<int> temporary_A_atoms_;
  hsh::HashSet<int> temporary_B_atoms_;
  hsh::HashSet<int> A_groups_;
  bool symbols_sets_built_ = false;
  hsh::HashSet<const Symbol*> A_symbols_;
  hsh::HashSet<const Symbol*> B_symbols_;
  std::vector<std::uint8_t> atom_sides_;
  mutable std::vector<const Term_*> term_stack_;
  mutable hsh::HashSet<const Symbol*> term_symbols_;
  // Scratch marks by term id, all clear between calls.
  mutable std::vector<std::uint8_t> visit_marks_;
  mutable std::vector<std::uint64_t> marked_;
  std::vector<UndoCell> trail_;
};

}  // namespace drvk::itp

// The theory atom classifier, declared over this one.
#include "engine/proofs/tclassifier.h"

#pragma once

#include <vector>

namespace drvk {
class Term_;
}

namespace drvk::itp {

// Interpolation groups of atoms (signed group numbers).
class AtomClassifier {
 public:
  virtual ~AtomClassifier() = default;
  virtual void add_atom(int var, int group) = 0;
  // Puts `var` in every group of `ref_var`.
  virtual void add_atom_to_same_groups(int var, int ref_var) = 0;
  // The ascending groups an atom may belong to.
  virtual std::vector<int> get_compatible_groups(const Term_* atom,
                                                 bool flag) const = 0;
  virtual bool are_compatible(const Term_* a, const Term_* b,
                              bool flag) const = 0;
  // 0 A-local, 1 B-local, other values shared or mixed.
  virtual int get_term_status(const Term_* t) const = 0;
};

// The two-sided view of one interpolation.
class TheoryAtomClassifier {
 public:
  enum Status {
    A_LOCAL = 0,
    B_LOCAL = 1,
    AB_COMMON = 2,
    AB_MIXED = 3,
    UNKNOWN = 4
  };

  virtual ~TheoryAtomClassifier() = default;
  // The status of a term from its symbols; with `interpreted` false the
  // interpreted symbols are skipped.
  virtual Status classify(const Term_* t, bool interpreted) = 0;
  virtual Status classify_atom(const Term_* atom) = 0;
  virtual void add_atom(int var) = 0;
  virtual void add_A_atom(const Term_* atom) = 0;
  virtual void add_B_atom(const Term_* atom) = 0;

  static bool is_A_colorable(Status s) {
    return s == A_LOCAL || s == AB_COMMON;
  }
  static bool is_B_colorable(Status s) {
    return s == B_LOCAL || s == AB_COMMON;
  }
};

}  // namespace drvk::itp

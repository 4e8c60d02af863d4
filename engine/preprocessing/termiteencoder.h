#pragma once

#include <cstdint>
#include <vector>

#include "engine/preprocessing/constraintencoder.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/symboltag.h"
#include "engine/terms/term.h"

namespace drvk {

class TermManager;
class TerminationTest;

// Keeps a term if-then-else and adds its two defining clauses; also owns
// the term-ite simplifications run before encoding.
class TermIteEncoder : public ConstraintEncoder::enc_fun {
 public:
  TermIteEncoder(TermManager* mgr, bool minimize, int call_limit, bool basic)
      : mgr_(mgr),
        minimize_(minimize),
        call_limit_(call_limit),
        basic_(basic) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::ITE; }
  bool operator()(TermManager* mgr, const Term_* t, const Term_*& result,
                  std::vector<const Term_*>& constraints,
                  ConstraintEncoder::TermSet& added) override;
  void set_termination_test(const TerminationTest* test) { test_ = test; }
  const Term_* simplify(const Term_* t);
  // The visitor's call-back, by mode.
  int visit(const Term_* t, bool pre);

 private:
  struct SimpleConvKey {
    const Symbol* sym;
    const Term_* left;
    const Term_* right;
    bool operator==(const SimpleConvKey&) const = default;
  };
  struct hash_eq {
    std::size_t operator()(const SimpleConvKey& k) const {
      return (k.left->get_id() << 32) + k.right->get_id() + k.sym->get_id();
    }
  };

  const Term_* aggressively_simplify(const Term_* t, int& count, bool& changed);
  const Term_* do_basic_simplifications(const Term_* t);
  const Term_* do_trivial_ite_simplifications(const Term_* t);
  const Term_* do_simplify_special_case(const Term_* t);
  bool can_use_simple_conversion(const Term_* t) const;
  const Term_* do_simple_conversion(const Term_* t);
  const Term_* do_simple_conversion(const Term_* t, const Term_* l,
                                    const Term_* r);
  const Term_* make_bool_ite(const Term_* c, const Term_* a, const Term_* b);
  int visit_simpl_1(const Term_* t, bool pre);
  void keep_basic(const Term_* t, const Term_* r);
  int visit_simpl_2(const Term_* t, bool pre);
  bool is_connective(const Symbol* s) const;
  bool is_sum(const Term_* t) const;
  bool is_linear_atom(const Term_* t) const;
  void check_termination() const;

  TermManager* mgr_;
  const TerminationTest* test_ = nullptr;
  bool minimize_;
  int call_limit_;
  std::uint64_t calls_ = 0;
  // Results of the basic walk that differ from their term.
  hsh::HashMap<const Term_*, const Term_*> basic_cache_;
  hsh::HashMap<const Term_*, const Term_*> conv_cache_;
  hsh::HashSet<const Term_*> path_;
  hsh::HashSet<const Term_*> fixed_;
  hsh::HashMap<SimpleConvKey, const Term_*, hash_eq> memo_;
  bool basic_;
  int mode_ = 0;
  // Marks of the basic walk, cleared after each: a fresh vector per
  // formula would cost the size of the whole term bank.
  std::vector<bool> marks_;
  std::vector<const Term_*> side_constraints_;
  std::vector<const Term_*> args_;
  // Sums whose cached result is a sum over the same summands grouped or
  // ordered otherwise, so of the same linear form.
  hsh::HashSet<const Term_*> regrouped_;
};

}  // namespace drvk

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/preprocessing/freshsymboltable.h"
#include "engine/preprocessing/rewritestack.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/symboltag.h"
#include "engine/terms/term.h"
#include "engine/terms/termvisitor.h"
#include "engine/utils/exception.h"
#include "engine/utils/numbers.h"

namespace drvk {

class TermManager;
class TerminationTest;
class TermIteEncoder;
namespace itp {
class AtomClassifier;
}

// Removes from a formula the operators that no theory solver takes as they
// stand: each is kept and tied down by defining constraints, or replaced by
// a fresh term, through a table of encoders keyed by symbol tag. The
// constraints are conjoined to the formula.
class ConstraintEncoder {
 public:
  struct config {
    bool interpolation_ite_elimination = false;
    bool ite_simplification = false;
    bool ite_minimization = false;
    int ite_minimization_call_limit = 0;
    bool bv_div_by_zero_uf = false;
    bool fp_minmax_zero_uf = false;
    bool times_zero_line = false;
    bool na_div_by_zero_uf = false;
    bool fp_to_bv_overflow_uf = false;
  };

  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  using TermSet = hsh::HashSet<const Term_*>;

  // One encoder. The caller sets `result` to null; the encoder may set it
  // to a term that replaces `t` everywhere, appends the defining
  // constraints and records the fresh constants it makes in `added`. Its
  // answer asks that `t` be replaced by a fresh constant when encoded terms
  // are eliminated for interpolation.
  class enc_fun {
   public:
    virtual ~enc_fun() = default;
    virtual SymbolTag::tag get_tag() const = 0;
    virtual bool operator()(TermManager* mgr, const Term_* t,
                            const Term_*& result,
                            std::vector<const Term_*>& constraints,
                            TermSet& added) = 0;
  };

  // Runs its members in order on the current term (the result of one
  // becomes the term of the next); stops at the first that answers true
  // unless `run_all`.
  class chain_enc : public enc_fun {
   public:
    chain_enc(SymbolTag::tag tag, bool run_all)
        : tag_(tag), run_all_(run_all) {}
    ~chain_enc() override;
    void add(enc_fun* e) { members_.push_back(e); }
    SymbolTag::tag get_tag() const override { return tag_; }
    bool operator()(TermManager* mgr, const Term_* t, const Term_*& result,
                    std::vector<const Term_*>& constraints,
                    TermSet& added) override;

   private:
    SymbolTag::tag tag_;
    bool run_all_;
    std::vector<enc_fun*> members_;
  };

  ConstraintEncoder(TermManager* mgr, const config& cfg, RewriteStack* stack);
  ~ConstraintEncoder();
  ConstraintEncoder(const ConstraintEncoder&) = delete;
  ConstraintEncoder& operator=(const ConstraintEncoder&) = delete;

  // The encoded formula with its defining constraints conjoined.
  const Term_* operator()(const Term_* formula);
  // The encoded term; its constraints are appended to `out`. The replaced
  // terms stay, with their constraints beside them.
  const Term_* encode(const Term_* t, std::vector<const Term_*>* out);
  // As `encode`, with the replacements applied as in a formula: the form
  // of an assumed literal.
  const Term_* encode_assumption(const Term_* t,
                                 std::vector<const Term_*>* out);
  // The visitor's call-back.
  int visit(const Term_* t, bool pre);
  // The fresh constant that stands for `t` when encoded terms are
  // eliminated for interpolation.
  const Term_* make_constr_const(const Term_* t);
  // Forgets the encodings of the current level (called on every pop).
  void reset();
  const TermSet& get_added_constants() const { return added_; }
  // The classifier, not owned; `group` is its current interpolation group.
  void set_classifier(itp::AtomClassifier* classifier) {
    classifier_ = classifier;
  }
  void set_interpolation_group(int group) { group_ = group; }
  void set_termination_test(const TerminationTest* test);

 private:
  using TermMap = hsh::HashMap<const Term_*, const Term_*>;

  void add_encoder(enc_fun* e);
  const Term_* encode_term(const Term_* t, std::vector<const Term_*>* out,
                           bool replace);
  // Clears the state of one run.
  void start_run();
  // Substitutes the replacements into `f` and into the constraint list.
  const Term_* apply_replacements(const Term_* f);
  TermMap replaced_in(const Term_* c, const Term_* own,
                      const TermMap& images) const;
  const Term_* eliminate(const Term_* f, std::vector<const Term_*>* out,
                         std::size_t first);

  TermManager* mgr_;
  config config_;
  RewriteStack* stack_;
  const TerminationTest* test_ = nullptr;
  std::vector<const Term_*> constraints_;
  hsh::HashMap<const Term_*, const Term_*> replacements_;
  // By position in `constraints_`: the replaced term that the constraint
  // defines through the term itself, or null.
  std::vector<const Term_*> defining_;
  // The replaced terms in visiting order, outer before inner.
  std::vector<const Term_*> replaced_;
  hsh::HashMap<int, enc_fun*> encoders_;
  TermIteEncoder* ite_encoder_;
  itp::AtomClassifier* classifier_ = nullptr;
  int group_ = 0;
  TermSet added_;
  // Marks of the walks, cleared after each one.
  std::vector<bool> visited_;
  std::vector<const Term_*> eliminated_;
  FreshSymbolTable fresh_symbols_;
};

// The record of an encoded subterm and the term that replaced it.
class ConstrElimRewriteStep : public RewriteStep {
 public:
  ConstrElimRewriteStep(const Term_* src, const Term_* dst)
      : src_(src), dst_(dst) {}
  void undo() override {}
  const Term_* src() const override { return src_; }
  const Term_* dst() const override { return dst_; }
  RewriteStep* new_copy() const override {
    return new ConstrElimRewriteStep(src_, dst_);
  }
  void destroy() override { delete this; }
  bool is_adhoc() const override { return false; }

 private:
  const Term_* src_;
  const Term_* dst_;
};

}  // namespace drvk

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
  // The encoded term; its constraints are appended to `out`.
  const Term_* encode(const Term_* t, std::vector<const Term_*>* out);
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
  void add_encoder(enc_fun* e);
  const Term_* eliminate(const Term_* f, std::vector<const Term_*>* out,
                         std::size_t first);

  TermManager* mgr_;
  config config_;
  RewriteStack* stack_;
  const TerminationTest* test_ = nullptr;
  std::vector<const Term_*> constraints_;
  hsh::HashMap<const Term_*, const Term_*> replacements_;
  hsh::HashMap<int, enc_fun*> encoders_;
  TermIteEncoder* ite_encoder_;
  itp::AtomClassifier* classifier_ = nullptr;
  int group_ = 0;
  TermSet added_;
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
  int visit_simpl_2(const Term_* t, bool pre);
  bool is_connective(const Symbol* s) const;
  void check_termination() const;

  TermManager* mgr_;
  const TerminationTest* test_ = nullptr;
  bool minimize_;
  int call_limit_;
  std::uint64_t calls_ = 0;
  hsh::HashMap<const Term_*, const Term_*> basic_cache_;
  hsh::HashMap<const Term_*, const Term_*> conv_cache_;
  hsh::HashSet<const Term_*> path_;
  hsh::HashSet<const Term_*> fixed_;
  hsh::HashMap<SimpleConvKey, const Term_*, hash_eq> memo_;
  bool basic_;
  int mode_ = 0;
  std::vector<const Term_*> side_constraints_;
  std::vector<const Term_*> args_;
};

#define DRVK_DECLARE_ENCODER(Name)                                        \
  bool operator()(TermManager* mgr, const Term_* t, const Term_*& result, \
                  std::vector<const Term_*>& constraints,                 \
                  ConstraintEncoder::TermSet& added) override

// floor(x): t <= x < t + 1.
class FloorEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::FLOOR; }
  DRVK_DECLARE_ENCODER(FloorEncoder);
};

// x = y (mod m) through two fresh integers.
class IntModCongrEncoder : public ConstraintEncoder::enc_fun {
 public:
  explicit IntModCongrEncoder(FreshSymbolTable* names) : names_(names) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::INT_MOD_CONGR; }
  DRVK_DECLARE_ENCODER(IntModCongrEncoder);

 private:
  FreshSymbolTable* names_;
};

// a * ite(c, n1, n2) over numerals: one case per branch.
class TimesIteEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::TIMES; }
  DRVK_DECLARE_ENCODER(TimesIteEncoder);
};

// The signs of a non-linear product.
class TimesZeroLineEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::TIMES; }
  DRVK_DECLARE_ENCODER(TimesZeroLineEncoder);
};

// x / y: y * t = x unless y = 0.
class DivideEncoder : public ConstraintEncoder::enc_fun {
 public:
  DivideEncoder(bool div_by_zero_uf, FreshSymbolTable* names)
      : div_by_zero_uf_(div_by_zero_uf), names_(names) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::DIVIDE; }
  DRVK_DECLARE_ENCODER(DivideEncoder);

 private:
  bool div_by_zero_uf_;
  FreshSymbolTable* names_;
  const Symbol* div_by_zero_ = nullptr;
};

// pow(x, y): roots by their powers, other exponents through exp and log.
class PowEncoder : public ConstraintEncoder::enc_fun {
 public:
  explicit PowEncoder(FreshSymbolTable* names) : names_(names) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::POW; }
  DRVK_DECLARE_ENCODER(PowEncoder);

 private:
  FreshSymbolTable* names_;
};

// log(x): exp(t) = x for positive x.
class LogEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::LOG; }
  DRVK_DECLARE_ENCODER(LogEncoder);
};

// asin(x): sin(t) = x with t in [-pi/2, pi/2] for x in [-1, 1].
class ASinEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::ASIN; }
  DRVK_DECLARE_ENCODER(ASinEncoder);
};

// int2bv through the bit sums of t and of its negation.
class IntToBvEncoder : public ConstraintEncoder::enc_fun {
 public:
  explicit IntToBvEncoder(FreshSymbolTable* names) : names_(names) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::INT_TO_BV; }
  DRVK_DECLARE_ENCODER(IntToBvEncoder);

 private:
  FreshSymbolTable* names_;
};

// ubv2int and sbv2int as bit sums.
class IntFromBvEncoder : public ConstraintEncoder::enc_fun {
 public:
  explicit IntFromBvEncoder(SymbolTag::tag tag) : tag_(tag) {}
  SymbolTag::tag get_tag() const override { return tag_; }
  DRVK_DECLARE_ENCODER(IntFromBvEncoder);

 private:
  SymbolTag::tag tag_;
};

// Division and remainder by zero as an uninterpreted function per width.
class BvDivEncoder : public ConstraintEncoder::enc_fun {
 public:
  BvDivEncoder(SymbolTag::tag tag, FreshSymbolTable* names)
      : tag_(tag), names_(names) {}
  SymbolTag::tag get_tag() const override { return tag_; }
  DRVK_DECLARE_ENCODER(BvDivEncoder);

 private:
  SymbolTag::tag tag_;
  FreshSymbolTable* names_;
  hsh::HashMap<std::uint64_t, const Symbol*> functions_;
};

// fp.min / fp.max of two zeros of opposite sign as an uninterpreted
// function per format.
class FpMinMaxEncoder : public ConstraintEncoder::enc_fun {
 public:
  FpMinMaxEncoder(SymbolTag::tag tag, FreshSymbolTable* names)
      : tag_(tag), names_(names) {}
  SymbolTag::tag get_tag() const override { return tag_; }
  DRVK_DECLARE_ENCODER(FpMinMaxEncoder);

 private:
  SymbolTag::tag tag_;
  FreshSymbolTable* names_;
};

// fp.to_sbv / fp.to_ubv out of range as an uninterpreted function.
class FpToBvEncoder : public ConstraintEncoder::enc_fun {
 public:
  FpToBvEncoder(SymbolTag::tag tag, FreshSymbolTable* names)
      : tag_(tag), names_(names) {}
  SymbolTag::tag get_tag() const override { return tag_; }
  DRVK_DECLARE_ENCODER(FpToBvEncoder);

 private:
  SymbolTag::tag tag_;
  FreshSymbolTable* names_;
};

#undef DRVK_DECLARE_ENCODER

}  // namespace drvk

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/preprocessing/rewritestack.h"
#include "engine/preprocessing/termnormalizer.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/utils/entryat.h"
#include "engine/utils/tablereset.h"

namespace drvk {

class TermManager;

// Equips `normalizer` with the preprocessing rewrite rules chosen by the
// bits of "preprocessor.simplification" (2 bit-vector, 4 array, 8 global,
// 16 arithmetic, 32 pseudo-Boolean rules), in their priority order. The
// normaliser owns the rules. `stack` (may be null) receives the steps of the
// rules that remove terms.
void register_preprocessing_normalizations(Configuration* config,
                                           TermNormalizer* normalizer,
                                           RewriteStack* stack);

// ---- Generated bit-vector preprocessing rules ----

// A rule of the table in normalizer_bvrules.def. The rules valid only under
// the hardware semantics of division by zero keep the bit-vector settings
// (null: always apply).
#define BV_RULE(name, head, mode0, kind, op, sig)                             \
  class name : public TermNormalizer::norm_fun {                              \
   public:                                                                    \
    explicit name(const Configuration::Theory::Bv* bv = nullptr) : bv_(bv) {} \
    SymbolTag::tag get_applicant() const override { return SymbolTag::head; } \
    bool operator()(TermManager* mgr, const Term_* t,                         \
                    const Term_** out) const override;                        \
    std::string get_signature() const override { return sig; }                \
    TermNormalizer::norm_group get_group() const override { return 2; }       \
                                                                              \
   private:                                                                   \
    const Configuration::Theory::Bv* bv_;                                     \
  };
#include "engine/preprocessing/normalizer_bvrules.def"
#undef BV_RULE

namespace norm {

// ---- Array rules ----

class RewriteRule_array : public TermNormalizer::norm_fun {
 protected:
  mutable std::vector<const Term_*> indices_;
  mutable std::vector<const Term_*> kept_;
};

// (= (store (store a i x) i y) b) with the overwritten store dropped;
// (= (store a i x) (store a i y)) -> (= x y).
class RewriteRule_array_write_eq : public RewriteRule_array {
 public:
  SymbolTag::tag get_applicant() const override { return SymbolTag::EQ; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(store (store a i v) ...) >> (store a i v)";
  }
  TermNormalizer::norm_group get_group() const override { return 3; }
};

// Store chains in the branches of a term if-then-else.
class RewriteRule_array_write_ite : public RewriteRule_array {
 public:
  SymbolTag::tag get_applicant() const override { return SymbolTag::ITE; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(store (store a i v) ...) >> (store a i v)";
  }
};

// Store chains among the arguments of an uninterpreted function.
class RewriteRule_array_write_uf : public RewriteRule_array {
 public:
  SymbolTag::tag get_applicant() const override { return SymbolTag::UNKNOWN; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(store (store a i v) ...) >> (store a i v)";
  }

 private:
  mutable std::vector<const Term_*> args_;
};

// A read through the stores and if-then-else terms of its array, where the
// indices decide it; each rewritten read is recorded on the stack.
class RewriteRule_array_read : public RewriteRule_array {
 public:
  explicit RewriteRule_array_read(RewriteStack* stack) : stack_(stack) {}
  SymbolTag::tag get_applicant() const override {
    return SymbolTag::ARRAY_READ;
  }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(select (store a i v) ...) >> (select a i)";
  }
  const Term_* eliminate_read(TermManager* mgr, const Term_* a,
                              const Term_* j) const;
  const Term_* find_in_cache(const Term_* r) const;

 private:
  mutable hsh::HashMap<const Term_*, const Term_*> cache_;
  RewriteStack* stack_;
};

// Whether every store index met from the top of an array term, through
// array-typed terms only, is a numeral.
class ConstIndexVisitor {
 public:
  explicit ConstIndexVisitor(TermManager* mgr) : mgr_(mgr) {}
  int visit(const Term_* t, bool pre);
  bool all_numerals() const { return all_numerals_; }

 private:
  TermManager* mgr_;
  bool all_numerals_ = true;
};

// ---- Multiplication chains ----

// A set of terms by identifier: one byte each, and the members in the order
// they came, for clearing and iterating.
class TermIdSet {
 public:
  bool empty() const { return members_.empty(); }
  bool contains(const Term_* t) const {
    const std::uint64_t id = t->get_id();
    return id < marks_.size() && marks_[id] != 0;
  }
  // Whether `t` is new.
  bool insert(const Term_* t) {
    std::uint8_t& mark = entry_at(marks_, t->get_id());
    if (mark != 0) return false;
    mark = 1;
    members_.push_back(t);
    return true;
  }
  void clear() {
    for (const Term_* t : members_) marks_[t->get_id()] = 0;
    members_.clear();
  }
  const std::vector<const Term_*>& members() const { return members_; }

 private:
  std::vector<std::uint8_t> marks_;
  std::vector<const Term_*> members_;
};

class RewriteRule_mult_chain : public TermNormalizer::norm_fun {
 public:
  struct State {
    std::vector<const Term_*> terms;
    std::vector<const Term_*> products;
    std::vector<const Term_*> flatten;
    hsh::HashMap<const Term_*, const Term_*> replacements;
    // The images of the other subterms of the term being rewritten.
    hsh::HashMap<const Term_*, const Term_*> images;
    TermIdSet visited;
    std::vector<bool> marks;
    // Terms found to hold only canonical products in this normalisation;
    // not entered again, so nested terms cost linear time.
    TermIdSet clean;
  };

  explicit RewriteRule_mult_chain(std::shared_ptr<State> state)
      : state_(std::move(state)) {}
  SymbolTag::tag get_applicant() const override { return SymbolTag::UNKNOWN; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(* (* (* c a) d) b) >> (* (* a b) (* c d))";
  }
  TermNormalizer::norm_group get_group() const override { return 1; }
  void get_ntimes_args(TermManager* mgr, const Term_* p,
                       std::vector<const Term_*>& factors,
                       std::vector<const Term_*>& stack) const;

 private:
  std::shared_ptr<State> state_;
};

#define DRVK_MULT_CHAIN_RULE(TAG)                                            \
  class RewriteRule_mult_chain_##TAG : public RewriteRule_mult_chain {       \
   public:                                                                   \
    using RewriteRule_mult_chain::RewriteRule_mult_chain;                    \
    SymbolTag::tag get_applicant() const override { return SymbolTag::TAG; } \
  };
DRVK_MULT_CHAIN_RULE(EQ)
DRVK_MULT_CHAIN_RULE(LEQ)
DRVK_MULT_CHAIN_RULE(ITE)
DRVK_MULT_CHAIN_RULE(PLUS)
DRVK_MULT_CHAIN_RULE(FLOOR)
DRVK_MULT_CHAIN_RULE(INT_MOD_CONGR)
DRVK_MULT_CHAIN_RULE(UNKNOWN)
DRVK_MULT_CHAIN_RULE(ARRAY_READ)
DRVK_MULT_CHAIN_RULE(ARRAY_WRITE)
DRVK_MULT_CHAIN_RULE(ARRAY_CONST)
#undef DRVK_MULT_CHAIN_RULE

// Empties the shared canonical forms at the end of each normalisation.
class MultChain_session_handler : public TermNormalizer::session_fun {
 public:
  explicit MultChain_session_handler(
      std::shared_ptr<RewriteRule_mult_chain::State> state)
      : state_(std::move(state)) {}
  void end() override {
    reset_table(state_->replacements);
    reset_table(state_->images);
    state_->clean.clear();
  }

 private:
  std::shared_ptr<RewriteRule_mult_chain::State> state_;
};

// (* (+ a b) (+ c d)) multiplied out, when that gives at most
// kMaxDistributedProducts products.
class RewriteRule_mult_distributivity : public TermNormalizer::norm_fun {
 public:
  static constexpr std::size_t kMaxDistributedProducts = 64;

  SymbolTag::tag get_applicant() const override { return SymbolTag::TIMES; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(* (+ a b) (+ c d)) >> (+ (* a c) (* b c) (* a d) (* b d))";
  }
};

// ---- Pseudo-Boolean sums ----

// (<= (+ (ite b1 1 0) ...) k) as a cardinality network.
class RewriteRule_pb_ite_sum : public TermNormalizer::norm_fun {
 public:
  SymbolTag::tag get_applicant() const override { return SymbolTag::LEQ; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(<= (+ (ite t1 1 0) ... (ite tn 1 0)) k) >> (at_most_k t1 ... tn)";
  }
  bool is_pb_true_count(TermManager* mgr, const Term_* s,
                        std::vector<const Term_*>& lits) const;
};

// ---- Global rules ----

// (and ... t ... (not t)) -> false.
class GlobalRewriteRule_contradiction_and
    : public TermNormalizer::global_norm_fun {
 public:
  SymbolTag::tag get_applicant() const override { return SymbolTag::AND; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(and ... t ... (not t)) >> false";
  }
};

// (and (<= a b) (<= b a)) -> (= a b).
class GlobalRewriteRule_leq_geq_eq : public TermNormalizer::global_norm_fun {
 public:
  SymbolTag::tag get_applicant() const override { return SymbolTag::AND; }
  bool operator()(TermManager* mgr, const Term_* t,
                  const Term_** out) const override;
  std::string get_signature() const override {
    return "(and (>= t) (<= t)) >> (= t)";
  }
};

}  // namespace norm

}  // namespace drvk

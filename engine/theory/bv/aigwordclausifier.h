#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/memorypool.h"
#include "engine/terms/symboltag.h"
#include "engine/theory/bv/aig.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/bv/wordpolynomials.h"

namespace drvk {

class TermManager;
class Logger;
class TerminationTest;

namespace bv {

// The bit-blaster over an and-inverter graph: every term's bits are graph
// edges, shared and simplified by the graph's hashing and rewriting, and
// clauses are produced only when a Boolean root is clausified, by the
// Tseitin conversion or (bit_blast_mode 2) the cut-based one. The CNF
// literals of clausified nodes are kept in `labels`; backtrack points undo
// labels, while `retract_upto` undoes cached terms.
class AigWordClausifier : public WordClausifierInterface {
 public:
  using Aig = AigManager::Aig;
  using AigList = std::vector<Aig>;
  using Hook = void (AigWordClausifier::*)(const Term_*);
  // The literal of each labelled edge, in a table indexed by the edge
  // (node id and mark), so each lookup of a conversion is one load. Keys
  // are node edges; a complemented edge is a key of its own, never found
  // through its node.
  class LabelMap {
   public:
    // Stands for no label; no literal has this value.
    static constexpr BvLit none = std::numeric_limits<BvLit>::min();

    bool contains(Aig e) const { return find(e) != none; }
    // The edge's label, `none` when it has none.
    BvLit find(Aig e) const { return e < lits_.size() ? lits_[e] : none; }
    void set(Aig e, BvLit l) {
      if (e >= lits_.size())
        lits_.resize(std::max<std::size_t>(e + 2, 2 * lits_.size()), none);
      lits_[e] = l;
    }
    void erase(Aig e) {
      if (e < lits_.size()) lits_[e] = none;
    }

   private:
    std::vector<BvLit> lits_;
  };
  // A list borrowed from `list_pool`, given back by its owner's scope.
  using ListPtr = ObjectPool<AigList>::Ptr;

  // `ite`: also encode if-then-else terms instead of treating them as
  // leaves.
  AigWordClausifier(TermManager* mgr, Configuration::Theory::Bv* config,
                    bool ite);
  ~AigWordClausifier() override;
  AigWordClausifier(const AigWordClausifier&) = delete;
  AigWordClausifier& operator=(const AigWordClausifier&) = delete;

  void set_logger(Logger* l) override;
  void set_termination_test(const TerminationTest* t) override { termtest = t; }
  bool is_cached(const Term_* t) const override { return lookup(t) != nullptr; }
  // The literals of a term without a hook: a label, a constant, or l_undef
  // for an input not clausified yet; false for compound or uncached terms.
  bool get_bits(const Term_* t, BvLitList& out) const override;
  BvLit bit_blast(const Term_* t, ClauseSink* sink) override;
  void set_bits(const Term_* t, ClauseSink* sink,
                const BvLitList& bits) override;
  // Null empties the trail.
  void retract_upto(const Term_* t) override;
  bool bit_blast_theory_eq(BvLit l, const Term_* a, const Term_* b,
                           ClauseSink* sink) override;
  void notify_interface_term(const Term_* t, ClauseSink* sink) override;
  bool is_terminal(const Term_* t) const override;
  bool get_open_bit_values(const Term_* t,
                           const std::function<int(BvLit)>& value,
                           std::vector<int>& out) const override;
  void push_backtrack_point() override { frames.emplace_back(); }
  void pop_backtrack_point() override;
  void set_fp_combination(FpBvCombination* c) override { fp_comb = c; }
  bool get_new_fp_terms(std::vector<const Term_*>& out) override;
  bool make_bits(const Term_* t, BvLitList& out, ClauseSink* sink) override;

  AigManager* get_aig_manager() { return &aig; }
  std::string aig2str(Aig e) const { return aig.aig2str(e); }
  AigList* lookup(const Term_* t) const;
  void add_to_cache(const Term_* t, ListPtr list);
  ListPtr new_AigList(const AigList& list) { return list_pool.make(list); }
  ListPtr new_AigList(std::size_t n, Aig fill) {
    return list_pool.make(AigList(n, fill));
  }
  void register_hook(SymbolTag::tag tag, Hook h);
  void call_hook(const Term_* t, SymbolTag::tag tag);
  // Builds and caches the lists of `t` and its uncached subterms.
  AigList* bit_blast_term(const Term_* t);
  Aig bit_blast(const Term_* t) { return bit_blast_term(t)->front(); }
  bool generic_variable(const Term_* t);
  void word_variable(const Term_* t);
  void word_constant(const Term_* t);
  void fp_variable(const Term_* t);
  void fp_rounding_variable(const Term_* t);
  AigList fp_rounding(int mode) const;
  [[noreturn]] void fail(const Term_* t);

  std::size_t trail_size() const { return trail.size(); }

  // ---- Word-level circuits (aigwordencodings.cpp); a returned list comes
  // from the pool and goes back to it with its handle ----
  void word_and(AigList* out, const AigList* x, const AigList* y);
  void full_adder(Aig& sum, Aig& carry, Aig x, Aig y, Aig c);
  ListPtr word_add(const AigList* x, const AigList* y);
  ListPtr word_neg(const AigList* x);
  ListPtr word_sl(const AigList* x, const AigList* s);
  ListPtr word_sr(const AigList* x, const AigList* s, bool arithmetic);
  ListPtr word_ult(const AigList* x, const AigList* y);
  ListPtr word_ule(const AigList* x, const AigList* y);
  ListPtr word_equal(const AigList* x, const AigList* y);
  void word_udiv_simple(const AigList* x, const AigList* y, AigList* q,
                        AigList* r);
  void word_sdiv_simple(const AigList* x, const AigList* y, AigList* q,
                        AigList* r);
  void word_div_complete_semantics(const AigList* y, AigList* res);
  ListPtr fp_to_bv(const Term_* t, std::size_t w);

  // ---- Term encoders ----
  void word_not(const Term_* t);
  void word_and(const Term_* t);
  void word_or(const Term_* t);
  void word_xor(const Term_* t);
  void word_lsr(const Term_* t);
  void word_asr(const Term_* t);
  void word_lsl(const Term_* t);
  void word_rol(const Term_* t);
  void word_ror(const Term_* t);
  void word_sel(const Term_* t);
  void word_concat(const Term_* t);
  void word_zext(const Term_* t);
  void word_sext(const Term_* t);
  void word_neg(const Term_* t);
  void word_add(const Term_* t);
  void word_sub(const Term_* t);
  void word_mul(const Term_* t);
  void word_sdiv(const Term_* t);
  void word_srem(const Term_* t);
  void word_udiv(const Term_* t);
  void word_urem(const Term_* t);
  void word_ult(const Term_* t);
  void word_ule(const Term_* t);
  void word_slt(const Term_* t);
  void word_sle(const Term_* t);
  void word_equal(const Term_* t);
  void bool_not(const Term_* t);
  void bool_and(const Term_* t);
  void bool_or(const Term_* t);
  void bool_iff(const Term_* t);
  void bool_true(const Term_* t);
  void bool_false(const Term_* t);
  void word_ite(const Term_* t);
  void fp_to_sbv(const Term_* t);
  void fp_to_ubv(const Term_* t);
  void fp_as_ieeebv(const Term_* t);

 private:
  Aig fresh_input() { return aig.aig_var(static_cast<int>(next_var++)); }
  Aig or_(Aig a, Aig b) {
    return AigManager::aig_not(
        aig.aig_and(AigManager::aig_not(a), AigManager::aig_not(b)));
  }
  Aig xor_(Aig a, Aig b) { return AigManager::aig_not(aig.aig_iff(a, b)); }
  // Converts the cone of `root` with the sink; returns its literal. `preset`
  // (or l_undef) labels the root's node when it has no label yet.
  BvLit clausify(Aig root, ClauseSink* sink, BvLit preset);
  void set_label(Aig node, BvLit l);
  void emit(ClauseSink* sink, std::initializer_list<BvLit> ls);
  bool has_hook(const Term_* t) const;
  const AigList* child(const Term_* t, std::size_t i) const;
  std::size_t width_of(const Term_* t) const;
  void word_shift_term(const Term_* t, int kind);
  void word_div_term(const Term_* t, bool is_signed, bool remainder);
  void word_mul_by_constant(const Term_* t);
  void word_mul_generic(const Term_* t);
  std::string outaiglist(const AigList& l) const;
  bool log_on(int level) const;
  Logger& log(int level) const;

  AigManager aig;
  Configuration::Theory::Bv* config;
  bool cut_cnf;
  std::uint32_t next_var = 2;
  TermManager* mgr;
  Logger* logger;
  bool own_logger;
  const TerminationTest* termtest = nullptr;
  hsh::HashMap<const Term_*, AigList*> cache;
  WordPolynomials polys;  // ring terms equal to a cached one share its bits
  LabelMap labels;
  std::vector<const Term_*> trail;
  std::vector<std::vector<Aig>> frames;
  std::vector<Hook> hooks;
  ObjectPool<AigList> list_pool;
  FpBvCombination* fp_comb = nullptr;
  std::vector<const Term_*> new_fp_terms;
};

}  // namespace bv
}  // namespace drvk

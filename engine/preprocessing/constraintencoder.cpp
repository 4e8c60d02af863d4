// The constraint encoder.
//
// The encoder visits each distinct subterm of a formula once, top-down,
// and hands every term whose operator has an encoder to it. An encoder
// adds defining constraints and may name a replacement; replacements are
// substituted afterwards and the constraints conjoined. For interpolation
// the encoded terms can be replaced by fresh constants as well.

#include "engine/preprocessing/constraintencoder.h"

#include <algorithm>
#include <sstream>

#include "engine/dpll/terminationtest.h"
#include "engine/preprocessing/constraintencoders.h"
#include "engine/preprocessing/termiteencoder.h"
#include "engine/terms/termmanager.h"

namespace drvk {

// ---- chain_enc ----

ConstraintEncoder::chain_enc::~chain_enc() {
  for (enc_fun* e : members_) delete e;
}

bool ConstraintEncoder::chain_enc::operator()(
    TermManager* mgr, const Term_* t, const Term_*& result,
    std::vector<const Term_*>& constraints, TermSet& added) {
  bool answer = false;
  const Term_* cur = t;
  for (enc_fun* e : members_) {
    result = nullptr;
    const bool a = (*e)(mgr, cur, result, constraints, added);
    answer = answer || a;
    if (result != nullptr) cur = result;
    if (a && !run_all_) break;
  }
  return answer;
}

// ---- ConstraintEncoder ----

ConstraintEncoder::ConstraintEncoder(TermManager* mgr, const config& cfg,
                                     RewriteStack* stack)
    : mgr_(mgr), config_(cfg), stack_(stack) {
  ite_encoder_ = new TermIteEncoder(mgr, cfg.ite_minimization,
                                    cfg.ite_minimization_call_limit,
                                    cfg.ite_simplification);
  add_encoder(ite_encoder_);
  add_encoder(new IntModCongrEncoder(&fresh_symbols_));
  add_encoder(new FloorEncoder());
  if (cfg.times_zero_line) {
    auto* chain = new chain_enc(SymbolTag::TIMES, false);
    chain->add(new TimesIteEncoder());
    chain->add(new TimesZeroLineEncoder());
    add_encoder(chain);
  } else {
    add_encoder(new TimesIteEncoder());
  }
  add_encoder(new DivideEncoder(cfg.na_div_by_zero_uf, &fresh_symbols_));
  add_encoder(new IntToBvEncoder(&fresh_symbols_));
  add_encoder(new IntFromBvEncoder(SymbolTag::INT_FROM_UBV));
  add_encoder(new IntFromBvEncoder(SymbolTag::INT_FROM_SBV));
  add_encoder(new LogEncoder());
  if (cfg.fp_to_bv_overflow_uf) {
    add_encoder(new FpToBvEncoder(SymbolTag::FP_TO_SBV, &fresh_symbols_));
    add_encoder(new FpToBvEncoder(SymbolTag::FP_TO_UBV, &fresh_symbols_));
  }
  if (cfg.bv_div_by_zero_uf) {
    for (SymbolTag::tag t : {SymbolTag::BV_UDIV, SymbolTag::BV_SDIV,
                             SymbolTag::BV_UREM, SymbolTag::BV_SREM}) {
      add_encoder(new BvDivEncoder(t, &fresh_symbols_));
    }
  }
  if (cfg.fp_minmax_zero_uf) {
    add_encoder(new FpMinMaxEncoder(SymbolTag::FP_MIN, &fresh_symbols_));
    add_encoder(new FpMinMaxEncoder(SymbolTag::FP_MAX, &fresh_symbols_));
  }
  add_encoder(new PowEncoder(&fresh_symbols_));
  add_encoder(new ASinEncoder());
}

ConstraintEncoder::~ConstraintEncoder() {
  for (auto& e : encoders_) delete e.second;
}

void ConstraintEncoder::add_encoder(enc_fun* e) {
  encoders_[static_cast<int>(e->get_tag())] = e;
}

void ConstraintEncoder::set_termination_test(const TerminationTest* test) {
  test_ = test;
  ite_encoder_->set_termination_test(test);
}

void ConstraintEncoder::reset() {
  delete ite_encoder_;
  ite_encoder_ = new TermIteEncoder(mgr_, config_.ite_minimization,
                                    config_.ite_minimization_call_limit,
                                    config_.ite_simplification);
  ite_encoder_->set_termination_test(test_);
  encoders_[static_cast<int>(SymbolTag::ITE)] = ite_encoder_;
  replacements_.clear();
  replaced_.clear();
  defining_.clear();
  visited_.clear();
  added_.clear();
  constraints_.clear();
  eliminated_.clear();
}

int ConstraintEncoder::visit(const Term_* t, bool pre) {
  if (!pre) return 2;
  if (encoders_.empty()) return 2;
  auto it = encoders_.find(static_cast<int>(mgr_->get_tag(t->get_symbol())));
  if (it == encoders_.end()) return 2;
  if (test_ != nullptr) (*test_)();
  const Term_* result = nullptr;
  const bool answer = (*it->second)(mgr_, t, result, constraints_, added_);
  if (answer && config_.interpolation_ite_elimination) {
    eliminated_.push_back(t);
  }
  defining_.resize(constraints_.size(), result != nullptr ? t : nullptr);
  if (result != nullptr) {
    replacements_[t] = result;
    replaced_.push_back(t);
    if (stack_ != nullptr) {
      stack_->push_rewrite(ConstrElimRewriteStep(t, result));
    }
  }
  return 2;
}

const Term_* ConstraintEncoder::make_constr_const(const Term_* t) {
  std::ostringstream name;
  name << ".constr" << t->get_id();
  if (classifier_ != nullptr) name << '@' << group_;
  const Term_* k = fresh_symbols_.get_constant(mgr_, name.str(), t->get_type());
  added_.insert(k);
  return k;
}

const Term_* ConstraintEncoder::eliminate(const Term_* f,
                                          std::vector<const Term_*>* out,
                                          std::size_t first) {
  hsh::HashMap<const Term_*, const Term_*> local;
  for (const Term_* e : eliminated_) {
    const Term_* k = make_constr_const(e);
    local[e] = k;
    if (stack_ != nullptr) stack_->push_rewrite(ConstrElimRewriteStep(e, k));
  }
  eliminated_.clear();
  if (local.empty()) return f;
  std::vector<const Term_*> from, to;
  for (const auto& [e, k] : local) {
    from.push_back(e);
    to.push_back(k);
  }
  const Term_* r = mgr_->substitute(f, from, to);
  if (out != nullptr) {
    for (std::size_t i = first; i < out->size(); ++i) {
      (*out)[i] = mgr_->substitute((*out)[i], from, to);
    }
  }
  return r;
}

// Every replaced term in `c` other than `own`, with its image, found
// without descending into a replaced term.
ConstraintEncoder::TermMap ConstraintEncoder::replaced_in(
    const Term_* c, const Term_* own, const TermMap& images) const {
  TermMap found;
  TermSet seen;
  std::vector<const Term_*> todo{c};
  while (!todo.empty()) {
    const Term_* t = todo.back();
    todo.pop_back();
    if (!seen.insert(t).second) continue;
    if (t != own) {
      auto it = images.find(t);
      if (it != images.end()) {
        found[t] = it->second;
        continue;
      }
    }
    for (const Term_* a : *t) todo.push_back(a);
  }
  return found;
}

const Term_* ConstraintEncoder::apply_replacements(const Term_* f) {
  if (replacements_.empty()) return f;
  std::vector<bool> marks;
  // Inner first: a replacement's arguments take the replacements of the
  // terms below it. The walk can meet an inner term before the one above
  // it (through another conjunct), so the order is by term id: a subterm
  // is older than the terms built over it.
  std::vector<const Term_*> inner_first = replaced_;
  std::sort(
      inner_first.begin(), inner_first.end(),
      [](const Term_* a, const Term_* b) { return a->get_id() < b->get_id(); });
  for (const Term_* t : inner_first) {
    const Term_* r =
        mgr_->substitute(replacements_[t], replacements_, marks, false);
    replacements_[t] = r;
  }
  TermMap images;
  for (const Term_* t : replaced_) images[t] = replacements_[t];
  f = mgr_->substitute(f, replacements_, marks, false);
  // The constraints speak of the terms as the formula now holds them
  // (those of a kept if-then-else define the rebuilt one); a replaced
  // term's own definition keeps the term, over the replaced arguments.
  // (The substitution keeps the image of every subterm in its map, so a
  // definition starts from the replacements that occur in it.)
  for (std::size_t i = 0; i < constraints_.size(); ++i) {
    const Term_* own = defining_[i];
    if (own == nullptr) {
      constraints_[i] =
          mgr_->substitute(constraints_[i], replacements_, marks, false);
      continue;
    }
    TermMap others = replaced_in(constraints_[i], own, images);
    if (!others.empty())
      constraints_[i] = mgr_->substitute(constraints_[i], others, marks, false);
  }
  return f;
}

void ConstraintEncoder::start_run() {
  replacements_.clear();
  replaced_.clear();
  constraints_.clear();
  defining_.clear();
  eliminated_.clear();
}

const Term_* ConstraintEncoder::operator()(const Term_* formula) {
  const Term_* f = ite_encoder_->simplify(formula);
  start_run();
  {
    TermVisitor<ConstraintEncoder> v(this, true, &visited_);
    v.visit(f, true);
  }
  f = apply_replacements(f);
  for (const Term_* c : constraints_) f = mgr_->make_and(f, c);
  if (config_.interpolation_ite_elimination) f = eliminate(f, nullptr, 0);
  start_run();
  return f;
}

const Term_* ConstraintEncoder::encode(const Term_* t,
                                       std::vector<const Term_*>* out) {
  return encode_term(t, out, false);
}

// The replacements apply here as in a formula: an assumption that kept a
// replaced term would give it the semantics its replacement leaves open.
const Term_* ConstraintEncoder::encode_assumption(
    const Term_* t, std::vector<const Term_*>* out) {
  return encode_term(t, out, true);
}

const Term_* ConstraintEncoder::encode_term(const Term_* t,
                                            std::vector<const Term_*>* out,
                                            bool replace) {
  const Term_* f = ite_encoder_->simplify(t);
  start_run();
  {
    TermVisitor<ConstraintEncoder> v(this, true, &visited_);
    v.visit(f, true);
  }
  if (replace) f = apply_replacements(f);
  const std::size_t first = out->size();
  out->insert(out->end(), constraints_.begin(), constraints_.end());
  if (config_.interpolation_ite_elimination) f = eliminate(f, out, first);
  start_run();
  return f;
}

}  // namespace drvk

// The rewrite-rule engine.
//
// `norm_single` answers from a cache that maps a term to its rewritten
// form; chains in the cache are followed to their end, so a term rewritten
// in several steps (each step's result built through the simplifier and so
// normalised again by re-entrant calls) is answered with the last one. The
// full run is a bottom-up walk with an explicit stack: a term is rewritten
// once all of its arguments have cache entries, its result is pushed and
// treated like any other term, and the walk unwinds once that is stable.
// Nothing recurses, so the depth of a term costs only memory.
#include "engine/preprocessing/termnormalizer.h"

#include <cassert>

#include "engine/terms/termmanager.h"
#include "engine/utils/entryat.h"
#include "engine/utils/logger.h"

namespace drvk {

TermNormalizer::TermNormalizer(TermManager* mgr)
    : mgr_(mgr), logger_(new Logger()), own_logger_(true) {}

TermNormalizer::~TermNormalizer() {
  if (own_logger_) delete logger_;
  for (RuleList& list : rules_) {
    for (norm_fun* r : list) delete r;
  }
  for (global_norm_fun* r : global_rules_) delete r;
  for (session_fun* h : sessions_) delete h;
}

void TermNormalizer::set_logger(Logger* logger) {
  if (own_logger_) delete logger_;
  logger_ = logger;
  own_logger_ = false;
}

void TermNormalizer::register_rule(norm_fun* rule) {
  const int tag = rule->get_applicant();
  if (static_cast<std::size_t>(tag) >= rules_.size()) rules_.resize(tag + 1);
  rules_[tag].push_back(rule);
  all_rules_.push_back(rule);
  if (tag == SymbolTag::EQ) {
    const norm_group g = rule->get_group();
    assert(g >= 0 && g < 4);
    eq_rules_[g].push_back(rule);
  }
}

void TermNormalizer::register_global_rule(global_norm_fun* rule) {
  global_rules_.push_back(rule);
}

void TermNormalizer::register_session_handler(session_fun* handler) {
  sessions_.push_back(handler);
}

Logger& TermNormalizer::log(int level) {
  (*logger_)("NORM") << loglevel(level) << "TermNormalizer - ";
  return *logger_;
}

TermNormalizer::norm_group TermNormalizer::get_group_of(const TermManager* mgr,
                                                        const Term_* eq) {
  const Type* t = eq->get_child(0)->get_type();
  if (t == mgr->get_real_type() || t == mgr->get_int_type()) return 1;
  if (t->get_id() != 0) return 0;
  const std::size_t n = t->get_num_components();
  const Type* head = n > 0 ? t->get_component(0) : nullptr;
  if (n == 2 &&
      (head == mgr->get_bv_base_type() || head == mgr->get_fp_base_type())) {
    return 2;
  }
  if (n == 3 && head == mgr->get_array_base_type()) return 3;
  return 0;
}

const Term_* TermNormalizer::normalize(const Term_* t) {
  if (t->get_arity() == 0) return t;
  const SymbolTag::tag tag = mgr_->get_tag(t->get_symbol());
  const RuleList* list;
  if (tag == SymbolTag::EQ) {
    list = &eq_rules_[get_group_of(mgr_, t)];
  } else if (static_cast<std::size_t>(tag) < rules_.size()) {
    list = &rules_[tag];
  } else {
    return t;
  }
  for (const norm_fun* rule : *list) {
    const Term_* out = nullptr;
    if ((*rule)(mgr_, t, &out) && out != t) {
      Logger& l = log(3);
      l << "normalizing with " << rule->get_signature() << "\n"
        << outshallowterm{mgr_, t} << " ===> " << outshallowterm{mgr_, out}
        << "\n";
      return out;
    }
  }
  return t;
}

bool TermNormalizer::leaves(const Term_* t) const {
  if (!cache_.empty() && find_in_cache(t) != t) return false;
  if (t->get_arity() == 0) return true;
  const SymbolTag::tag tag = mgr_->get_tag(t->get_symbol());
  if (tag == SymbolTag::EQ) return eq_rules_[get_group_of(mgr_, t)].empty();
  return static_cast<std::size_t>(tag) >= rules_.size() || rules_[tag].empty();
}

const Term_* TermNormalizer::find_in_cache(const Term_* t) const {
  const Term_* u = t;
  for (;;) {
    auto it = cache_.find(u);
    if (it == cache_.end() || it->second == u) return u;
    u = it->second;
  }
}

const Term_* TermNormalizer::norm_single(const Term_* t) {
  ++single_calls_;
  if (is_stable(t)) {
    ++cache_hits_;
    return t;
  }
  if (!cache_.empty() && cache_.find(t) != cache_.end()) {
    ++cache_hits_;
    return find_in_cache(t);
  }
  const Term_* r = normalize(t);
  if (r == t) return t;
  cache_[t] = r;
  return r;
}

const Term_* TermNormalizer::operator()(const Term_* t) {
  log(4) << "normalizing ..." << endlog;
  for (session_fun* h : sessions_) h->begin();

  const Term_* root = t;
  for (const global_norm_fun* rule : global_rules_) {
    if (rule->get_applicant() != mgr_->get_tag(root->get_symbol())) continue;
    const Term_* out = nullptr;
    if ((*rule)(mgr_, root, &out)) {
      log(3) << "normalizing with " << rule->get_signature() << endlog;
      log(4) << " :=\n"
             << outshallowterm{mgr_, root} << " ===> "
             << outshallowterm{mgr_, out} << endlog;
      root = out;
    }
  }

  stack_.push_back(root);
  while (!stack_.empty()) {
    const Term_* u = stack_.back();
    if (is_stable(u) || cache_.find(u) != cache_.end()) {
      stack_.pop_back();
      continue;
    }
    const Term_* r;
    if (u->get_arity() == 0) {
      r = normalize(u);
    } else {
      // One lookup per argument: it finds the arguments still to do and
      // starts the chain to the image of the others.
      bool pushed = false;
      bool changed = false;
      args_.clear();
      for (const Term_* a : *u) {
        if (is_stable(a)) {
          if (!pushed) args_.push_back(a);
          continue;
        }
        auto it = cache_.find(a);
        if (it == cache_.end()) {
          stack_.push_back(a);
          pushed = true;
        } else if (!pushed) {
          const Term_* n = it->second == a ? a : find_in_cache(it->second);
          changed |= n != a;
          args_.push_back(n);
        }
      }
      if (pushed) continue;
      // make_term may re-enter this normaliser through norm_single, which
      // does not touch the work stack or the argument buffer.
      const Term_* v = changed ? mgr_->make_term(u->get_symbol(), args_) : u;
      r = normalize(v);
    }
    // A term that is its own image is done; another image is treated next.
    if (r == u) {
      entry_at(stable_, u->get_id()) = true;
    } else {
      cache_[u] = r;
      stack_.push_back(r);
    }
  }

  for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
    (*it)->end();
  }
  log(4) << "done normalizing" << endlog;
  return find_in_cache(root);
}

}  // namespace drvk

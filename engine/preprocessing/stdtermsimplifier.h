#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "engine/preprocessing/termnormalizer.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/symboltag.h"
#include "engine/terms/termmanager.h"

namespace drvk {

class Logger;

// The standard simplifier: applies the functor registered for the tag of
// each new application's head, then one cached step of its inner rewrite
// rules. Complete once constructed: the constructor registers the standard
// functors and the generated bit-vector rules.
class StdTermSimplifier : public TermSimplifier {
 public:
  // A per-operator simplification. Called only for applications with
  // arguments; never answers null. It builds the unsimplified application
  // with `do_make_term` only, and other terms with the `make_*` builders.
  // It may reorder or replace the elements of `args` in place.
  class simpl_fun {
   public:
    virtual ~simpl_fun() = default;
    virtual const Term_* operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
      return mgr->do_make_term(s, args);
    }
    // Whether the call over `t`'s own head and arguments is known to give
    // `t` back.
    virtual bool keeps(const TermManager*, const Term_*) const { return false; }
  };

  explicit StdTermSimplifier(TermManager* mgr);
  ~StdTermSimplifier() override;
  StdTermSimplifier(const StdTermSimplifier&) = delete;
  StdTermSimplifier& operator=(const StdTermSimplifier&) = delete;

  // Takes ownership of `f`. Throws when `tag` already has a functor; then
  // the table is unchanged and `f` stays with the caller.
  void register_simplification(SymbolTag::tag tag, simpl_fun* f);
  // Hands `rule` to the inner normaliser, which takes ownership.
  void register_normalization(TermNormalizer::norm_fun* rule);

  const Term_* operator()(const Symbol* s,
                          const std::vector<const Term_*>& args) override;
  // Known from an earlier call, or from the functor of t's head when the
  // inner step leaves t alone.
  bool keeps(const Term_* t) const override;

  void set_logger(Logger* logger) { normalizer_.set_logger(logger); }
  TermNormalizer& get_normalizer() { return normalizer_; }

 private:
  TermManager* mgr_;
  hsh::HashMap<int, simpl_fun*> functors_;
  TermNormalizer normalizer_;
  // By term identifier: the application came back unchanged from its own
  // head and arguments. A fresh simplifier comes with every collection, so
  // identifiers are never reused under it.
  std::vector<bool> kept_;
  // The functors' copies of their arguments, one per nesting depth: the
  // caller's vector may be the term manager's scratch vector, which the
  // make_* builders that a functor calls refill.
  std::deque<std::vector<const Term_*>> arg_copies_;
  std::size_t depth_ = 0;
};

namespace termsimpl {

// Registers the standard functors and the generated rewrite rules in `s`.
void register_standard_simplifications(TermManager* mgr, StdTermSimplifier* s);

}  // namespace termsimpl

}  // namespace drvk

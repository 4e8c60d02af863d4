#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/preprocessing/freshsymboltable.h"
#include "engine/preprocessing/rewritestack.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"

namespace drvk {

class Logger;
class TermManager;

// Free-input propagation. An uninterpreted constant that occurs only once,
// under a single application, is a free input: whatever value that
// application must take, the input can be chosen to produce it (for the
// operators of freecodertest.h). Such an application is replaced by a fresh
// proxy, recorded as an ad-hoc rewrite step, and the replacement climbs
// upward. When an input that justified a replacement occurs again in a
// later formula, the proxy's defining constraint is restored and handed
// back through close_session(). Everything is undone by backtrack points.
//
// Per asserted formula: open_session(), operator(), close_session().
class FreeCoder {
 public:
  // Decides whether free operands make an application free.
  class test_fun {
   public:
    virtual ~test_fun() = default;
    // `declaring`: when declaring a term replaceable (operands asked with
    // is_free_in_this_session); otherwise a re-check of a proxied term.
    virtual bool operator()(const Term_* t, bool declaring) = 0;
  };

  struct UndoStep {
    enum Kind : std::uint32_t {
      DECLARED = 0,
      RESTORED = 1,
      APPEARED = 2,
      BACKTRACK_POINT = 3,
    };
    std::uint32_t kind;
    const Term_* term;
  };

  // src() is the proxy, dst() the term it stands for; the model makes the
  // term take the proxy's value until the constraint is restored.
  class FreeCodeRewriteStep : public RewriteStep {
   public:
    FreeCodeRewriteStep(FreeCoder* fc, const Term_* proxy)
        : fc_(fc), proxy_(proxy) {}
    void undo() override {}
    const Term_* src() const override { return proxy_; }
    const Term_* dst() const override { return fc_->proxy_map_[proxy_]; }
    RewriteStep* new_copy() const override {
      return new FreeCodeRewriteStep(fc_, proxy_);
    }
    void destroy() override { delete this; }
    bool is_adhoc() const override { return true; }
    bool is_active() const override {
      return !fc_->has_its_unconstraint_part_restored(proxy_);
    }

   private:
    FreeCoder* fc_;
    const Term_* proxy_;
  };

  using TermSet = hsh::HashSet<const Term_*>;
  using TermMap = hsh::HashMap<const Term_*, const Term_*>;

  FreeCoder(TermManager* mgr, RewriteStack* stack);
  virtual ~FreeCoder();
  FreeCoder(const FreeCoder&) = delete;
  FreeCoder& operator=(const FreeCoder&) = delete;

  virtual bool is_proxy_for_unconstrained_term(const Term_* t) const;

  void set_logger(Logger* logger);
  Logger& log(int level);

  void open_session();
  // The formula with free applications replaced by their proxies.
  const Term_* operator()(const Term_* formula);
  // `out`: the conjunction of the constraints restored in this session.
  void close_session(const Term_*& out);
  void push_backtrack_point();
  void pop_backtrack_point();

  // ---- Queries of the propagation and of the tests ----

  void enqueue(const Term_* t);
  const Term_* dequeue();
  bool is_in_queue(const Term_* t) const { return contains(queued_, t); }
  bool has_not_previously_appeared(const Term_* t) const {
    return !contains(appeared_, t);
  }
  bool has_its_unconstraint_part_restored(const Term_* t) const {
    return contains(restored_, t);
  }
  bool is_replaceable(const Term_* t) const;
  const Term_* return_proxy_for_unconstrained_term(const Term_* t);
  bool has_lt_two_parents_in_this_session(const Term_* t, const Term_*& parent);
  bool has_lt_two_parents_in_this_session(const Term_* t) {
    const Term_* p;
    return has_lt_two_parents_in_this_session(t, p);
  }
  bool is_still_a_child_of_term_in_this_session(const Term_* child,
                                                const Term_* parent);
  void remove_from_parent_list_for_this_session(const Term_* child,
                                                const Term_* parent);
  bool is_free_in_this_session(const Term_* t);
  bool child_still_frees_parent_in_current_session(const Term_* child,
                                                   const Term_* parent) const;
  bool can_be_declared_replaceable(const Term_* t);
  TermManager* get_manager() const { return mgr_; }

  // ---- Steps of the propagation ----

  const Term_* replace_replaceable_terms(const Term_* root);
  void declare_replaceable(const Term_* u);
  const Term_* evaluate_according_to_replacabe_terms(const Term_* t);
  const Term_* calculate_constraints_that_must_be_restored();
  void restore_unconstraint_formula_for_proxy(const Term_* p,
                                              const Term_*& conjunction);

 private:
  static bool contains(const TermSet& s, const Term_* t) {
    return !s.empty() && s.find(t) != s.end();
  }
  const Term_* proxied_term(const Term_* p);

  TermManager* mgr_;
  bool owns_logger_;
  Logger* logger_;
  RewriteStack* stack_;
  std::vector<test_fun*> tests_;
  std::deque<UndoStep> undo_log_;
  TermSet appeared_;
  TermSet restored_;
  TermSet replaceable_;
  TermMap freed_parent_;
  mutable TermMap proxy_map_;
  TermSet session_appeared_;
  const Term_* restored_constraints_ = nullptr;
  std::deque<const Term_*> queue_;
  TermSet queued_;
  hsh::HashMap<const Term_*, hsh::HashMap<const Term_*, bool>> parents_;
  std::vector<const Term_*> args_;
  TermMap replaced_in_call_;
  hsh::HashMap<const Term_*, std::vector<const Term_*>> responsible_children_;
  std::vector<const Term_*> new_proxies_;
  std::uint64_t calls_in_session_ = 0;
  // The term declared replaceable for each proxy, removed from
  // `replaceable_` when the declaration is undone.
  TermMap declared_term_;
  FreshSymbolTable fresh_symbols_;
};

// Calls the tests in order; true at the first that answers true.
bool apply_freerulers(std::vector<FreeCoder::test_fun*>& tests, const Term_* t,
                      bool declaring);

}  // namespace drvk

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/symboltag.h"
#include "engine/terms/term.h"

namespace drvk {

class Logger;
class TermManager;

// The rewrite-rule engine. Rules are indexed by the tag of the head
// operator they rewrite (equalities additionally by the type group of their
// sides) and applied to terms of one term manager, either as one cached step
// at the head of a term (`norm_single`) or to a fixpoint over a whole DAG
// (`operator()`). Not thread-safe; `norm_single` is re-entrant, `operator()`
// is not.
class TermNormalizer {
 public:
  // Type group of an equality, from the type of its first argument:
  // 0 other types, 1 Real and Int, 2 bit-vectors and floating point,
  // 3 arrays.
  using norm_group = int;

  // A rewrite rule. On success `operator()` stores the rewritten term,
  // built in `mgr`, in `*out` and answers true.
  class norm_fun {
   public:
    virtual ~norm_fun() = default;
    virtual SymbolTag::tag get_applicant() const = 0;
    virtual bool operator()(TermManager* mgr, const Term_* t,
                            const Term_** out) const = 0;
    virtual std::string get_signature() const = 0;
    virtual norm_group get_group() const { return 0; }
  };

  // A rule tried only on the root of a full run.
  class global_norm_fun : public norm_fun {
   public:
    SymbolTag::tag get_applicant() const override { return SymbolTag::UNKNOWN; }
  };

  // Called around each full run: `begin` in registration order, `end` in
  // reverse order.
  class session_fun {
   public:
    virtual ~session_fun() = default;
    virtual void begin() {}
    virtual void end() {}
  };

  explicit TermNormalizer(TermManager* mgr);
  ~TermNormalizer();
  TermNormalizer(const TermNormalizer&) = delete;
  TermNormalizer& operator=(const TermNormalizer&) = delete;

  // Writes to `logger` from now on (not owned); an owned logger is deleted.
  void set_logger(Logger* logger);

  // Each takes ownership. Rules of one head tag (or equality group) are
  // tried in registration order.
  void register_rule(norm_fun* rule);
  void register_global_rule(global_norm_fun* rule);
  void register_session_handler(session_fun* handler);

  // One rewrite step at the head of `t`, remembered in the cache: the end
  // of t's cache chain when it has one.
  const Term_* norm_single(const Term_* t);
  // Full normalisation: the global rules once on the root, then rewriting
  // bottom-up until every reached subterm is stable.
  const Term_* operator()(const Term_* t);
  // One uncached rewrite step at the head of `t`; `t` when no rule applies.
  const Term_* normalize(const Term_* t);
  // The last term of t's cache chain; `t` itself without an entry.
  const Term_* find_in_cache(const Term_* t) const;
  // Whether `norm_single` gives `t` back without trying a rule: its cache
  // chain ends at t and no rule is registered for its head.
  bool leaves(const Term_* t) const;

  // Starts a message of `level` in section "NORM" with the prefix.
  Logger& log(int level);

  // Counters of `norm_single`: calls answered from the cache and all calls.
  std::uint64_t get_cache_hits() const { return cache_hits_; }
  std::uint64_t get_single_calls() const { return single_calls_; }

  // Every rule of `register_rule`, in registration order.
  const std::vector<norm_fun*>& get_rules() const { return all_rules_; }

  static norm_group get_group_of(const TermManager* mgr, const Term_* eq);

 private:
  using RuleList = std::vector<norm_fun*>;

  TermManager* mgr_;
  Logger* logger_;
  bool own_logger_;
  std::vector<RuleList> rules_;  // indexed by tag
  std::vector<norm_fun*> all_rules_;
  std::vector<global_norm_fun*> global_rules_;
  // Images that differ from their term; a term normalised to itself has
  // its bit in `stable_` instead and reads as its own cache entry.
  hsh::HashMap<const Term_*, const Term_*> cache_;
  std::vector<const Term_*> stack_;
  std::vector<const Term_*> args_;
  std::array<RuleList, 4> eq_rules_;  // indexed by group
  std::vector<session_fun*> sessions_;
  std::uint64_t cache_hits_ = 0;
  std::uint64_t single_calls_ = 0;
  // By term identifier: the normaliser lives no longer than its terms.
  std::vector<bool> stable_;

  bool is_stable(const Term_* t) const {
    return t->get_id() < stable_.size() && stable_[t->get_id()];
  }
};

}  // namespace drvk

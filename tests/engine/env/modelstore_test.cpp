#include "engine/env/modelstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/env/adhoccalculators.h"
#include "engine/env/environment.h"
#include "engine/env/modelrootselector.h"
#include "engine/preprocessing/freecoder.h"
#include "engine/preprocessing/rewritestack.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/sort.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/theory/iesimplifier.h"
#include "engine/utils/logger.h"

namespace drvk {
namespace {

// A free-input coder that calls exactly the chosen terms proxies.
struct ProxyDouble : FreeCoder {
  ProxyDouble(TermManager* m, RewriteStack* s) : FreeCoder(m, s) {}
  bool is_proxy_for_unconstrained_term(const Term_* t) const override {
    return proxies.count(t) != 0;
  }
  std::set<const Term_*> proxies;
};

// A store with its congruence solver and calculators, nothing computed.
struct Store {
  TermManager mgr;
  StdTermSimplifier simp{&mgr};
  RewriteStack stack;
  ProxyDouble coder{&mgr, &stack};
  ModelStore* store = nullptr;
  const Type* u = nullptr;

  Store() {
    mgr.simplifier = &simp;
    mgr.simplification_enabled = true;
    store = new ModelStore(&mgr, nullptr, &coder, nullptr, nullptr, nullptr,
                           nullptr);
    store->test_init_aux_structures();
    u = mgr.get_simple_type("U", false);
  }
  ~Store() { store->release(); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const Term_* c(const std::string& name, const Type* t) {
    return mgr.make_constant(mgr.make_symbol(name, t));
  }
  const Term_* free_c(const std::string& name, const Type* t) {
    const Term_* x = c(name, t);
    coder.proxies.insert(x);
    return x;
  }
  const Term_* bv(int v, int w) { return mgr.make_bv_number(v, w); }
  int width(const Term_* t) {
    std::uint64_t w = 0;
    mgr.is_bv_type(t->get_type(), &w);
    return static_cast<int>(w);
  }
  const Term_* value(const Term_* t) { return store->get_normalized(t, false); }
  const Term_* rep(const Term_* t) {
    store->get_congruence_solver()->tell_atom(t);
    return store->get_congruence_solver()->get_representative(t);
  }
  void merge(const Term_* a, const Term_* b) {
    store->add_model_constraint(make_interface_equality(&mgr, a, b), true);
  }
};

struct StoreFixture : ::testing::Test, Store {};

TEST_F(StoreFixture, RepresentativesPreferValuesThenSubterms) {
  const Type* i = mgr.get_int_type();
  const Term_* x = c("x", i);
  const Term_* y = c("y", i);
  const Term_* five = mgr.make_number(5);
  merge(x, five);
  EXPECT_EQ(rep(x), five) << "a value represents its class";

  const Symbol* f = mgr.make_symbol("f", mgr.get_function_type({u}, u));
  const Symbol* g = mgr.make_symbol("g", mgr.get_function_type({u}, u));
  const Term_* a = c("a", u);
  const Term_* fa = mgr.make_term(f, {a});
  const Term_* ga = mgr.make_term(g, {a});
  merge(fa, a);
  EXPECT_EQ(rep(fa), a) << "a subterm represents the terms over it";
  const Term_* b = c("b", u);
  const Term_* fb = mgr.make_term(f, {b});
  const Term_* gb = mgr.make_term(g, {b});
  merge(gb, fb);
  EXPECT_EQ(rep(gb), fb) << "the older symbol wins between equal weights";

  const Term_* cnd = c("cnd", mgr.get_bool_type());
  const Term_* ite = mgr.make_term_ite(cnd, x, y);
  merge(ite, y);
  EXPECT_EQ(rep(ite), y) << "an ite never represents a term it contains";

  const Term_* abs = c("@7.U", u);
  const Term_* d = c("d", u);
  merge(d, abs);
  EXPECT_EQ(rep(d), abs) << "abstract values are values";
  (void)ga;
}

// Each walk of occurs starts afresh: the subterms that an earlier walk
// expanded are expanded again, whatever the order of the questions.
TEST(ModelRootSelectorOccurs, EachWalkExpandsTheSharedSubtermsAgain) {
  TermManager mgr;
  euf::Solver euf(&mgr);
  ModelRootSelector sel(&mgr, &euf);
  const Type* u = mgr.get_simple_type("U", false);
  auto constant = [&](const char* name) {
    return mgr.make_constant(mgr.make_symbol(name, u));
  };
  const Term_* a = constant("a");
  const Term_* b = constant("b");
  const Term_* c = constant("c");
  const Symbol* f = mgr.make_symbol("f", mgr.get_function_type({u}, u));
  const Symbol* g = mgr.make_symbol("g", mgr.get_function_type({u, u}, u));
  const Term_* gab = mgr.make_term(g, {a, b});
  const Term_* y1 = mgr.make_term(f, {gab});
  const Term_* y2 = mgr.make_term(f, {y1});
  const Term_* y3 = mgr.make_term(g, {gab, c});
  for (const Term_* t : {y2, y3}) euf.node_of_term(t, true);
  const struct {
    const Term_* x;
    const Term_* y;
    bool occurs;
  } cases[] = {
      {c, y2, false}, {a, y2, true},  {b, y3, true},  {c, y1, false},
      {c, y3, true},  {gab, y2, true}, {y1, y3, false}, {a, a, true},
      {y2, a, false},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& k : cases) {
      int cache = -1;
      EXPECT_EQ(sel.occurs(k.x, k.y, cache), k.occurs)
          << k.x->to_str() << " in " << k.y->to_str();
      EXPECT_EQ(cache, k.occurs ? 1 : 0);
    }
  }
}

// A congruence solver over the sort U with f: U -> U and g: U x U -> U,
// and a root selector over it.
struct Graph {
  TermManager mgr;
  euf::Solver euf{&mgr};
  ModelRootSelector sel{&mgr, &euf};
  const Type* u = mgr.get_simple_type("U", false);
  const Symbol* f = mgr.make_symbol("f", mgr.get_function_type({u}, u));
  const Symbol* g = mgr.make_symbol("g", mgr.get_function_type({u, u}, u));

  // Adds terms over `terms` up to `n`: of f, of if-then-else on `p` and,
  // for the other `kinds` - 2 of `kinds` draws, of g.
  void add_random_terms(std::vector<const Term_*>& terms, std::size_t n,
                        const Term_* p, unsigned kinds, std::mt19937& rng) {
    while (terms.size() < n) {
      const Term_* a = terms[rng() % terms.size()];
      const Term_* b = terms[rng() % terms.size()];
      const unsigned k = rng() % kinds;
      terms.push_back(k == 0   ? mgr.make_term(f, {a})
                      : k == 1 ? mgr.make_term_ite(p, a, b)
                               : mgr.make_term(g, {a, b}));
    }
  }

  // The constants k0, k1, ... of U.
  std::vector<const Term_*> constants(int n) {
    std::vector<const Term_*> ks;
    for (int i = 0; i < n; ++i)
      ks.push_back(mgr.make_constant(
          mgr.make_symbol(("k" + std::to_string(i)).c_str(), u)));
    return ks;
  }
};

// Inside a sort the walks remember what they learnt; on random term graphs
// whose merged classes make arguments newer than their terms, and cycles,
// every answer equals that of the walk without memory, for questions
// ordered as a partition asks them (one pivot against every other term,
// with and without pivots repeated), for one source against ever older
// targets and for pairs in random order.
TEST(ModelRootSelectorOccurs, SortMemoryGivesTheAnswersOfFreshWalks) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    Graph graph;
    auto& [mgr, euf, sel, u, f, g] = graph;
    std::vector<const Term_*> terms = graph.constants(4);
    while (terms.size() < 40) {
      const Term_* a = terms[rng() % terms.size()];
      const Term_* b = terms[rng() % terms.size()];
      terms.push_back(rng() % 3 == 0 ? mgr.make_term(f, {a})
                                     : mgr.make_term(g, {a, b}));
    }
    for (const Term_* t : terms) euf.node_of_term(t, true);
    // Older terms into the classes of newer ones.
    for (int m = 0; m < 8; ++m)
      euf.push_constraint(terms[rng() % 20], terms[20 + rng() % 20], true);
    // (x, y) questions: every pivot against every term both ways, then
    // random pairs, some of them repeated in a row.
    std::vector<std::pair<const Term_*, const Term_*>> asks;
    std::vector<const Term_*> order(terms.begin(), terms.end());
    std::shuffle(order.begin(), order.end(), rng);
    for (const Term_* p : order)
      for (const Term_* t : terms) {
        asks.emplace_back(t, p);
        asks.emplace_back(p, t);
      }
    // Ever older targets of one source: each asks below the last floor.
    for (const Term_* p : order)
      for (auto t = terms.rbegin(); t != terms.rend(); ++t)
        asks.emplace_back(*t, p);
    for (int n = 0; n < 3000; ++n) {
      const Term_* x = terms[rng() % terms.size()];
      const Term_* y = n % 5 == 0 ? asks.back().second
                                  : terms[rng() % terms.size()];
      asks.emplace_back(x, y);
    }
    std::vector<int> fresh;
    for (const auto& [x, y] : asks) {
      int cache = -1;
      fresh.push_back(sel.occurs(x, y, cache));
    }
    sel.begin_sort();
    for (std::size_t k = 0; k < asks.size(); ++k) {
      int cache = -1;
      ASSERT_EQ(sel.occurs(asks[k].first, asks[k].second, cache),
                fresh[k] != 0)
          << asks[k].first->to_str() << " in " << asks[k].second->to_str()
          << ", round " << round << ", question " << k;
    }
    sel.end_sort();
  }
}

// A term's class representative, or the term where it has no class.
const Term_* representative(euf::Solver& euf, const Term_* c) {
  const Term_* r = euf.get_representative(c);
  return r != nullptr ? r : c;
}

// The occurrence rule read literally: a search down from y over the
// representatives of the arguments that meets x and never goes below x's
// identifier.
bool occurs_by_search(euf::Solver& euf, const Term_* x, const Term_* y) {
  if (x->get_id() > y->get_id()) return false;
  std::set<const Term_*> seen;
  std::vector<const Term_*> todo{y};
  while (!todo.empty()) {
    const Term_* t = todo.back();
    todo.pop_back();
    if (t == x) return true;
    if (t->get_id() <= x->get_id() || !seen.insert(t).second) continue;
    for (const Term_* c : *t) todo.push_back(representative(euf, c));
  }
  return false;
}

// The occurrence test and the representative order against a literal
// reading of their rules, on random term graphs with if-then-else terms and
// abstract values, whose merges make arguments newer than their terms and
// cycles: every pair, outside a sort and inside one.
TEST(ModelRootSelectorOrder, AgreesWithTheRulesOnRandomGraphs) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    Graph graph;
    auto& [mgr, euf, sel, u, f, g] = graph;
    const Term_* p =
        mgr.make_constant(mgr.make_symbol("p", mgr.get_bool_type()));
    std::vector<const Term_*> terms;
    for (const char* name : {"k0", "k1", "k2", "@0.U", "k3"})
      terms.push_back(mgr.make_constant(mgr.make_symbol(name, u)));
    graph.add_random_terms(terms, 36, p, 5, rng);
    for (const Term_* t : terms) euf.node_of_term(t, true);
    for (int m = 0; m < 6; ++m)
      euf.push_constraint(terms[rng() % 18], terms[18 + rng() % 18], true);
    auto occurs = [&](const Term_* x, const Term_* y) {
      if (x == mgr.get_true_term() || x == mgr.get_false_term())
        return x == y;
      return occurs_by_search(euf, x, y);
    };
    std::function<std::uint32_t(const Term_*)> weight = [&](const Term_* t) {
      std::uint32_t w = 1;
      for (const Term_* c : *t) w += weight(c);
      return w;
    };
    auto value = [&](const Term_* t) {
      return t->get_symbol()->get_name()[0] == '@';
    };
    auto smaller = [&](const Term_* a, const Term_* b) {
      if (a == b) return false;
      if (value(a) != value(b)) return value(a);
      if (value(a)) return a->get_id() < b->get_id();
      const bool ia = mgr.is_term_ite(a->get_symbol());
      const bool ib = mgr.is_term_ite(b->get_symbol());
      if (ia != ib) {
        if (!ia && !occurs(b, a)) return true;
        if (!ib && !occurs(a, b)) return false;
      }
      if (occurs(a, b)) return true;
      if (occurs(b, a)) return false;
      if (weight(a) != weight(b)) return weight(a) < weight(b);
      while (a->get_symbol() == b->get_symbol()) {
        std::size_t i = 0;
        while (i < a->get_arity() && a->get_child(i) == b->get_child(i)) ++i;
        if (i == a->get_arity()) return false;
        a = a->get_child(i);
        b = b->get_child(i);
      }
      if (value(a) != value(b)) return value(a);
      const bool xa = sel.is_interpreted(a->get_symbol());
      if (!value(a) && xa != sel.is_interpreted(b->get_symbol())) return xa;
      return a->get_symbol()->get_id() < b->get_symbol()->get_id();
    };
    for (int sorting = 0; sorting < 2; ++sorting) {
      if (sorting) sel.begin_sort();
      for (const Term_* a : terms)
        for (const Term_* b : terms) {
          int cache = -1;
          ASSERT_EQ(sel.occurs(a, b, cache), occurs(a, b))
              << a->to_str() << " in " << b->to_str() << ", round " << round;
          ASSERT_EQ(sel.is_smaller(a, b), smaller(a, b))
              << a->to_str() << " before " << b->to_str() << ", round "
              << round;
        }
      if (sorting) sel.end_sort();
    }
  }
}

// The selector's own sort of the first n elements of `input`, for each n
// of `sizes`, against a plain sort by Model_lt.
void expect_sorts_agree(ModelRootSelector& sel,
                        const std::vector<const Term_*>& input,
                        std::initializer_list<std::size_t> sizes, int round) {
  for (std::size_t n : sizes) {
    std::vector<const Term_*> got(input.begin(), input.begin() + n);
    std::vector<const Term_*> want(got);
    sel.begin_sort();
    sortimpl::sort(want.data(), want.size(), Model_lt{&sel});
    sel.end_sort();
    sel.begin_sort();
    sel.sort(got);
    sel.end_sort();
    EXPECT_EQ(got, want) << "round " << round << ", " << n << " elements";
  }
}

// The selector's own sort puts the elements where a sort with Model_lt puts
// them, from the same input order: on random graphs of terms over U, with
// if-then-else terms, abstract values, numerals (some of a class of U terms
// merged), equalities over both and duplicates.
TEST(ModelRootSelectorOrder, OwnSortGivesTheOrderOfModelLt) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    Graph graph;
    auto& [mgr, euf, sel, u, f, g] = graph;
    const Term_* p =
        mgr.make_constant(mgr.make_symbol("p", mgr.get_bool_type()));
    std::vector<const Term_*> terms = graph.constants(3);
    terms.push_back(mgr.make_constant(mgr.make_symbol("@1.U", u)));
    terms.push_back(mgr.make_constant(mgr.make_symbol("@0.U", u)));
    std::vector<const Term_*> ints;
    for (int n : {3, 0, 7})
      ints.push_back(mgr.make_number(n));
    ints.push_back(mgr.make_constant(mgr.make_symbol("x", mgr.get_int_type())));
    graph.add_random_terms(terms, 30, p, 4, rng);
    std::vector<const Term_*> all(terms);
    all.insert(all.end(), ints.begin(), ints.end());
    for (int e = 0; e < 8; ++e) {
      const bool over_ints = e % 3 == 0;
      const auto& from = over_ints ? ints : terms;
      const Term_* a = from[rng() % from.size()];
      const Term_* b = from[rng() % from.size()];
      if (a != b) all.push_back(mgr.make_equal(a, b));
    }
    for (const Term_* t : all) euf.node_of_term(t, true);
    for (int m = 0; m < 6; ++m)
      euf.push_constraint(terms[rng() % 15], terms[15 + rng() % 15], true);
    std::vector<const Term_*> input;
    for (int n = 0; n < 60; ++n) input.push_back(all[rng() % all.size()]);
    expect_sorts_agree(sel, input, {input.size(), 9}, round);
  }
}

// Without equalities and if-then-else terms the sort may take the order by
// weight alone, where a term occurs only in heavier ones: on graphs of f and
// g terms with numerals and abstract values, unmerged (every argument is
// lighter than its term) and with merges that may make an argument's
// representative as heavy as the term, or heavier.
TEST(ModelRootSelectorOrder, OwnSortByWeightGivesTheOrderOfModelLt) {
  std::mt19937 rng(9);
  for (int round = 0; round < 30; ++round) {
    Graph graph;
    auto& [mgr, euf, sel, u, f, g] = graph;
    std::vector<const Term_*> terms = graph.constants(3);
    terms.push_back(mgr.make_constant(mgr.make_symbol("@1.U", u)));
    terms.push_back(mgr.make_constant(mgr.make_symbol("@0.U", u)));
    while (terms.size() < 30) {
      const Term_* a = terms[rng() % terms.size()];
      const Term_* b = terms[rng() % terms.size()];
      terms.push_back(rng() % 3 == 0 ? mgr.make_term(f, {a})
                                     : mgr.make_term(g, {a, b}));
    }
    std::vector<const Term_*> all(terms);
    for (int n : {3, 0, 7}) all.push_back(mgr.make_number(n));
    for (const Term_* t : all) euf.node_of_term(t, true);
    const int merges = round % 3 == 0 ? 0 : 2 * (round % 3);
    for (int m = 0; m < merges; ++m)
      euf.push_constraint(terms[rng() % 30], terms[rng() % 30], true);
    std::vector<const Term_*> input;
    for (int n = 0; n < 60; ++n) input.push_back(all[rng() % all.size()]);
    expect_sorts_agree(sel, input, {input.size(), 20, 9}, round);
  }
}

// Outside a sort the walks remember what failed walks found until a merge
// or an undone merge could change it: with the selector choosing the roots,
// questions (targets asked in rising order, as the merges of an evaluation
// ask them, and at random) interleaved with merges and with merges tried and
// undone give the answers of a plain search over the representatives.
TEST(ModelRootSelectorOccurs, MemoryOutsideASortFollowsTheMerges) {
  {
    // d = g(h, k) with h = f(x): while h is merged with k, x is not in d;
    // once the merge is undone it is again.
    Graph graph;
    auto& [mgr, euf, sel, u, f, g] = graph;
    euf.root_selector = &sel;
    const Term_* k = mgr.make_constant(mgr.make_symbol("k", u));
    const Term_* x = mgr.make_term(f, {k});
    const Term_* h = mgr.make_term(f, {x});
    const Term_* d = mgr.make_term(g, {h, k});
    euf.node_of_term(d, true);
    euf.push_checkpoint();
    euf.push_constraint(h, k, true);
    int cache = -1;
    EXPECT_FALSE(sel.occurs(x, d, cache));
    euf.backtrack(1);
    cache = -1;
    EXPECT_TRUE(sel.occurs(x, d, cache));
  }
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    Graph graph;
    auto& [mgr, euf, sel, u, f, g] = graph;
    euf.root_selector = &sel;
    std::vector<const Term_*> terms = graph.constants(4);
    while (terms.size() < 40) {
      const Term_* a = terms[rng() % terms.size()];
      const Term_* b = terms[terms.size() - 1 - rng() % 4];
      terms.push_back(rng() % 3 == 0 ? mgr.make_term(f, {b})
                                     : mgr.make_term(g, {a, b}));
    }
    for (const Term_* t : terms) euf.node_of_term(t, true);
    auto rep = [&](const Term_* c) { return representative(euf, c); };
    auto occurs = [&](const Term_* x, const Term_* y) {
      return occurs_by_search(euf, x, y);
    };
    auto any = [&] { return terms[rng() % terms.size()]; };
    for (int step = 0; step < 120; ++step) {
      const unsigned k = rng() % 10;
      if (k < 2) {
        ASSERT_TRUE(euf.push_constraint(any(), any(), true));
      } else if (k == 2) {
        // The same newest targets while the merge holds and once undone.
        const Term_* y = any();
        euf.push_checkpoint();
        euf.push_constraint(any(), any(), true);
        for (int undone = 0; undone < 2; ++undone) {
          for (std::size_t i = terms.size() - 8; i < terms.size(); ++i) {
            int cache = -1;
            ASSERT_EQ(sel.occurs(terms[i], y, cache), occurs(terms[i], y))
                << terms[i]->to_str() << " in " << y->to_str()
                << (undone ? ", undone" : "");
          }
          if (!undone) euf.backtrack(1);
        }
      } else {
        // Rising targets under one source, then one at random.
        const Term_* y = rep(any());
        for (const Term_* x : terms) {
          int cache = -1;
          ASSERT_EQ(sel.occurs(rep(x), y, cache), occurs(rep(x), y))
              << rep(x)->to_str() << " in " << y->to_str() << ", round "
              << round << ", step " << step;
        }
        const Term_* x = any();
        int cache = -1;
        ASSERT_EQ(sel.occurs(x, y, cache), occurs(x, y));
      }
    }
  }
}

// Level 4 names the evaluated root first, then each term as it is
// finished: arguments before the application over them.
TEST_F(StoreFixture, EvaluationTracesTheRootAndEachFinishedTerm) {
  Logger logger;
  std::ostringstream out;
  logger.set_stream(&out);
  logger.set_verbosity(4);
  logger.enable_section("MODELSTORE");
  store->set_logger(&logger);
  const Type* bv8 = mgr.get_bv_type(8);
  const Term_* x = c("x", bv8);
  const Term_* sum = mgr.make_bv_add(rep(x), bv(3, 8));
  value(sum);
  const std::string text = out.str();
  const auto root = text.find("MODELSTORE - get normalized: " +
                              std::to_string(sum->get_id()) + "\n");
  const auto leaf = text.find("MODELSTORE - normalizing: " +
                              std::to_string(rep(x)->get_id()) + "\n");
  const auto top = text.find("MODELSTORE - normalizing: " +
                             std::to_string(rep(sum)->get_id()) + "\n");
  ASSERT_NE(root, std::string::npos) << text;
  ASSERT_NE(leaf, std::string::npos) << text;
  ASSERT_NE(top, std::string::npos) << text;
  EXPECT_LT(root, leaf);
  EXPECT_LT(leaf, top);
  logger.set_verbosity(3);
  out.str("");
  value(sum);
  EXPECT_EQ(out.str().find("normaliz"), std::string::npos);
}

TEST_F(StoreFixture, FreshClassesGetDistinctAbstractValues) {
  const Term_* a = c("a", u);
  const Term_* b = c("b", u);
  store->add_model_constraint(make_interface_equality(&mgr, a, b), false);
  int counter = 0;
  counter = store->set_abstract_model_value(rep(a), counter, true);
  counter = store->set_abstract_model_value(rep(b), counter, true);
  EXPECT_NE(value(a), value(b));
  EXPECT_EQ(value(a)->get_symbol()->get_name()[0], '@');
  EXPECT_EQ(value(b)->get_symbol()->get_name()[0], '@');
}

// A contradicting constraint raises "Invalid model"; its conflict goes to
// the log at level 1, never to standard output, which belongs to the
// store's caller.
TEST_F(StoreFixture, AContradictionIsLoggedAndRaised) {
  Logger logger;
  std::ostringstream out;
  logger.set_stream(&out);
  logger.set_verbosity(1);
  logger.enable_section("MODELSTORE");
  store->set_logger(&logger);
  const Term_* x = c("x", mgr.get_int_type());
  merge(x, mgr.make_number(4));
  ::testing::internal::CaptureStdout();
  try {
    merge(x, mgr.make_number(5));
    ADD_FAILURE() << "no error";
  } catch (const ModelStore::error& e) {
    EXPECT_EQ(e.get_msg(), "Invalid model");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(out.str().find("MODELSTORE - "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(x->get_symbol()->get_name()), std::string::npos)
      << out.str();
}

TEST_F(StoreFixture, RegisteringTwiceFails) {
  try {
    store->register_ad_hoc_rule(
        SymbolTag::AND,
        new adhoccalculator::AndAdHocCalculator(&mgr, store, &coder));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.get_msg(),
              "AdHoc calculations for SymbolTag::AND already registered");
  }
}

// Calculator cases: the application, the wanted value, the operands that
// must get values and those values, or the error.
TEST_F(StoreFixture, CalculatorsInvertTheirOperators) {
  struct Case {
    const char* what;
    std::function<const Term_*(Store&)> term;
    std::function<const Term_*(Store&)> want;
    std::vector<std::pair<std::string, int>> values;  // operand, value
    const char* error;
  };
  const std::vector<Case> cases = {
      {"concat",
       [](Store& s) {
         return s.mgr.make_bv_concat(s.free_c("a", s.mgr.get_bv_type(4)),
                                     s.free_c("b", s.mgr.get_bv_type(4)));
       },
       [](Store& s) { return s.bv(0xA5, 8); },
       {{"a", 0xA}, {"b", 0x5}},
       nullptr},
      {"concat one free",
       [](Store& s) {
         return s.mgr.make_bv_concat(s.free_c("a", s.mgr.get_bv_type(4)),
                                     s.bv(3, 4));
       },
       [](Store& s) { return s.bv(0xA5, 8); },
       {},
       "Error: term is not free, cannot compute model!"},
      {"extract",
       [](Store& s) {
         return s.mgr.make_bv_extract(5, 2,
                                      s.free_c("a", s.mgr.get_bv_type(8)));
       },
       [](Store& s) { return s.bv(0xF, 4); },
       {{"a", 0x3C}},
       nullptr},
      {"xor",
       [](Store& s) {
         return s.mgr.make_bv_xor(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(0x0F, 8));
       },
       [](Store& s) { return s.bv(0xFF, 8); },
       {{"a", 0xF0}},
       nullptr},
      {"bvand one free",
       [](Store& s) {
         return s.mgr.make_bv_and(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(1, 8));
       },
       [](Store& s) { return s.bv(1, 8); },
       {},
       "Error: term is not free, cannot compute model!"},
      {"comp",
       [](Store& s) {
         return s.mgr.make_bv_comp(s.free_c("a", s.mgr.get_bv_type(8)),
                                   s.bv(0xFF, 8));
       },
       [](Store& s) { return s.bv(0, 1); },
       {{"a", 0}},
       nullptr},
      {"ult nothing below 0",
       [](Store& s) {
         return s.mgr.make_bv_ult(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(0, 8));
       },
       [](Store& s) { return s.mgr.get_true_term(); },
       {},
       "We cannot find a value for this atom!"},
      {"ult above",
       [](Store& s) {
         return s.mgr.make_bv_ult(s.bv(254, 8),
                                  s.free_c("b", s.mgr.get_bv_type(8)));
       },
       [](Store& s) { return s.mgr.get_true_term(); },
       {{"b", 255}},
       nullptr},
      {"slt below 0",
       [](Store& s) {
         return s.mgr.make_bv_slt(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(0, 8));
       },
       [](Store& s) { return s.mgr.get_true_term(); },
       {{"a", 255}},
       nullptr},
      {"slt nothing below -128",
       [](Store& s) {
         return s.mgr.make_bv_slt(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(128, 8));
       },
       [](Store& s) { return s.mgr.get_true_term(); },
       {},
       "We cannot find a value for this atom!"},
      {"ule delegates to a foldable ult",
       [](Store& s) {
         return s.mgr.make_bv_ule(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(0, 8));
       },
       [](Store& s) { return s.mgr.get_true_term(); },
       {{"a", 0}},
       nullptr},
      {"add",
       [](Store& s) {
         return s.mgr.make_bv_add(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(200, 8));
       },
       [](Store& s) { return s.bv(100, 8); },
       {{"a", 156}},
       nullptr},
      {"add none free",
       [](Store& s) {
         return s.mgr.make_bv_add(s.c("x", s.mgr.get_bv_type(8)),
                                  s.c("y", s.mgr.get_bv_type(8)));
       },
       [](Store& s) { return s.bv(100, 8); },
       {},
       "term was not free..\n"},
      {"sub",
       [](Store& s) {
         return s.mgr.make_bv_sub(s.bv(10, 8),
                                  s.free_c("b", s.mgr.get_bv_type(8)));
       },
       [](Store& s) { return s.bv(20, 8); },
       {{"b", 246}},
       nullptr},
      {"mul by an odd factor",
       [](Store& s) {
         return s.mgr.make_bv_mul(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(3, 8));
       },
       [](Store& s) { return s.bv(1, 8); },
       {{"a", 171}},
       nullptr},
      {"mul by 255",
       [](Store& s) {
         return s.mgr.make_bv_mul(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(255, 8));
       },
       [](Store& s) { return s.bv(2, 8); },
       {{"a", 254}},
       nullptr},
      {"mul by an even factor",
       [](Store& s) {
         return s.mgr.make_bv_mul(s.free_c("a", s.mgr.get_bv_type(8)),
                                  s.bv(4, 8));
       },
       [](Store& s) { return s.bv(0, 8); },
       {},
       "We cannot find a value for this atom!"},
      {"neg",
       [](Store& s) {
         return s.mgr.make_bv_neg(s.free_c("a", s.mgr.get_bv_type(8)));
       },
       [](Store& s) { return s.bv(1, 8); },
       {{"a", 255}},
       nullptr},
      {"urem is never free",
       [](Store& s) {
         return s.mgr.make_bv_urem(s.free_c("a", s.mgr.get_bv_type(8)),
                                   s.free_c("b", s.mgr.get_bv_type(8)));
       },
       [](Store& s) { return s.bv(1, 8); },
       {},
       "Should not be called is never free!"},
      {"iff",
       [](Store& s) {
         return s.mgr.make_iff(s.free_c("a", s.mgr.get_bool_type()),
                               s.free_c("b", s.mgr.get_bool_type()));
       },
       [](Store& s) { return s.mgr.get_false_term(); },
       {{"a", 1}, {"b", 0}},
       nullptr},
      {"and one free",
       [](Store& s) {
         return s.mgr.make_and(s.free_c("a", s.mgr.get_bool_type()),
                               s.c("x", s.mgr.get_bool_type()));
       },
       [](Store& s) { return s.mgr.get_false_term(); },
       {},
       "Error: term is not free, cannot compute model!"},
      {"eq wraps",
       [](Store& s) {
         return s.mgr.make_equal(s.free_c("a", s.mgr.get_bv_type(8)),
                                 s.bv(255, 8));
       },
       [](Store& s) { return s.mgr.get_false_term(); },
       {{"a", 0}},
       nullptr},
      {"eq over integers",
       [](Store& s) {
         return s.mgr.make_equal(s.free_c("a", s.mgr.get_int_type()),
                                 s.mgr.make_number(3));
       },
       [](Store& s) { return s.mgr.get_false_term(); },
       {},
       "asked to create non supported type..\n"},
  };
  for (const Case& k : cases) {
    Store s;
    // Built as written: the simplifier would rewrite some applications
    // into other operators.
    s.mgr.simplification_enabled = false;
    const Term_* t = k.term(s);
    const Term_* v = k.want(s);
    s.mgr.simplification_enabled = true;
    try {
      s.store->run_calculator(t, v);
      if (k.error != nullptr) ADD_FAILURE() << k.what << ": no error";
    } catch (const adhoccalculator::AdHocCalculator::error& e) {
      EXPECT_EQ(k.error != nullptr ? k.error : "", e.get_msg()) << k.what;
      continue;
    } catch (const Exception& e) {
      ADD_FAILURE() << k.what << ": " << e.get_msg();
      continue;
    }
    for (const auto& [name, want] : k.values) {
      const Term_* x =
          s.mgr.make_constant(s.mgr.get_signature()->get_symbol(name.c_str()));
      const Term_* got = s.value(x);
      const Term_* expect =
          x->get_type() == s.mgr.get_bool_type()
              ? (want != 0 ? s.mgr.get_true_term() : s.mgr.get_false_term())
              : s.bv(want, s.width(x));
      EXPECT_EQ(got, expect) << k.what << " " << name << " " << got->to_str();
    }
    // The application now evaluates to the wanted value.
    try {
      EXPECT_EQ(s.value(t), v) << k.what;
    } catch (const Exception& e) {
      ADD_FAILURE() << k.what << ": " << e.get_msg();
    }
  }
}

// A branch fixed at any value, abstract ones included, keeps it: the
// condition selects the other branch.
TEST_F(StoreFixture, IteWithAFixedBranch) {
  for (bool fixed_abstract : {true, false}) {
    Store s;
    const Term_* cnd = s.free_c("c", s.mgr.get_bool_type());
    const Term_* th = fixed_abstract ? s.c("@0.U", s.u) : s.free_c("t", s.u);
    const Term_* el = s.free_c("e", s.u);
    const Term_* v = s.c("@1.U", s.u);
    const Term_* ite = s.mgr.make_term_ite(cnd, th, el);
    s.store->run_calculator(ite, v);
    EXPECT_EQ(s.value(ite), v);
    EXPECT_EQ(s.value(cnd),
              fixed_abstract ? s.mgr.get_false_term() : s.mgr.get_true_term());
  }
}

// The check of the formulas evaluates the assertions as the printed model
// gives them, every interpreted operator from the values of its arguments:
// a truth value that an atom's class holds and the values contradict fails
// it, one they agree with passes, an atom whose arguments fold to no truth
// value keeps the class's, and a read takes its value from the array's.
TEST(ModelStoreCheck, FormulasAreEvaluatedFromTheValuesOfTheArguments) {
  struct Case {
    int x, y;
    bool held;
    bool passes;
  };
  for (const Case& k : {Case{1, 2, false, false}, Case{1, 2, true, true},
                        Case{3, 2, false, true}}) {
    Store s;
    const Term_* x = s.c("x", s.mgr.get_int_type());
    const Term_* y = s.c("y", s.mgr.get_int_type());
    const Term_* atom = s.mgr.make_leq(x, y);
    s.store->add_model_constraint(atom, k.held);
    s.merge(x, s.mgr.make_number(k.x));
    s.merge(y, s.mgr.make_number(k.y));
    s.store->add_formula(k.held ? atom : s.mgr.make_not(atom));
    EXPECT_EQ(s.store->debug_check(), k.passes)
        << k.x << " <= " << k.y << " held " << k.held;
  }
  Store s;
  const Term_* r = s.c("r", s.mgr.get_fprounding_type());
  const Term_* eq = s.mgr.make_equal(r, s.mgr.make_fprounding_plus_inf());
  s.store->add_model_constraint(eq, false);
  s.merge(r, s.mgr.make_fprounding_even());
  s.store->add_formula(s.mgr.make_not(eq));
  EXPECT_TRUE(s.store->debug_check()) << "the class's truth value stands";

  Store t;
  const Type* int_type = t.mgr.get_int_type();
  const Term_* a = t.c("a", t.mgr.get_array_type(int_type, int_type));
  const Term_* i = t.c("i", int_type);
  const Term_* read_eq = t.mgr.make_equal(t.mgr.make_array_read(a, i), i);
  t.store->add_model_constraint(read_eq, true);
  t.merge(i, t.mgr.make_number(0));
  t.merge(a, t.mgr.make_array_write(
                 t.mgr.make_array_const(a->get_type(), t.mgr.make_number(0)),
                 t.mgr.make_number(0), t.mgr.make_number(-2)));
  t.store->add_formula(read_eq);
  EXPECT_FALSE(t.store->debug_check()) << "a holds -2 at i = 0";

  // Two writes of one class: each is the array value its arguments give,
  // and those differ.
  Store w;
  const Type* wi = w.mgr.get_int_type();
  const Type* at = w.mgr.get_array_type(wi, wi);
  const Term_* zero = w.mgr.make_array_const(at, w.mgr.make_number(0));
  const Term_* one = w.mgr.make_number(1);
  const Term_* b = w.c("b", at);
  const Term_* d = w.c("d", at);
  const Term_* writes_eq =
      w.mgr.make_equal(w.mgr.make_array_write(b, w.mgr.make_number(0), one),
                       w.mgr.make_array_write(d, one, one));
  w.store->add_model_constraint(writes_eq, true);
  w.merge(b, zero);
  w.merge(d, zero);
  w.store->add_formula(writes_eq);
  EXPECT_FALSE(w.store->debug_check()) << "b and d differ at 0 and 1";
}

// Full models through the environment: theory values, values of
// variables eliminated by top-level propagation, abstract values, and a
// store held across a reset.
TEST(ModelStoreEnv, ModelsSatisfyTheAssertions) {
  Configuration c;
  c.model_generation = true;
  Environment env(&c, false);
  std::istringstream in(
      "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)"
      "(declare-fun x () U)(declare-fun f (U) U)(declare-fun p () Bool)"
      "(assert (= x (f a)))(assert (not (= a b)))(assert (= (f a) (f b)))"
      "(assert (or p (= (f x) a)))");
  const Term_* f = env.from_smt2_script(in);
  std::vector<const Term_*> parts{f};
  env.assert_formula(f);
  ASSERT_EQ(env.check(), 1);
  TermManager& mgr = *env.get_term_manager();
  EXPECT_EQ(env.get_model_value(f), mgr.get_true_term());
  const Term_* a = mgr.make_constant(mgr.get_signature()->get_symbol("a"));
  const Term_* b = mgr.make_constant(mgr.get_signature()->get_symbol("b"));
  const Term_* x = mgr.make_constant(mgr.get_signature()->get_symbol("x"));
  EXPECT_NE(env.get_model_value(a), env.get_model_value(b));
  EXPECT_EQ(env.get_model_value(a)->get_symbol()->get_name()[0], '@');
  EXPECT_NE(env.get_model_value(x), x) << "the eliminated x has a value";
  int listed = 0;
  for (auto it = env.model_begin(); !(it == env.model_end()); ++it) ++listed;
  EXPECT_GT(listed, 3);

  ModelStore* held = env.get_model_store();
  held->retain();
  env.reset_assertions();
  EXPECT_EQ(held->get_value(f), mgr.get_true_term());
  held->release();
}

// A remainder by zero left open ("theory.bv.div_by_zero_mode" 1) that only
// the definition of an eliminated variable holds, so that no solver values
// it: the store chooses it once, and the formula holds under that choice.
TEST(ModelStoreEnv, AnOpenRemainderOutOfTheSolversSightHasOneValue) {
  Configuration c;
  c.model_generation = true;
  c.theory.bv.div_by_zero_mode = 1;
  Environment env(&c, false);
  std::istringstream in(
      "(declare-const b (_ BitVec 5))(declare-const z (_ BitVec 5))"
      "(assert (= z (bvsmod b (_ bv0 5))))(assert (= b (_ bv31 5)))");
  const Term_* f = env.from_smt2_script(in);
  env.assert_formula(f);
  ASSERT_EQ(env.check(), 1);
  EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->get_true_term());
}

// Floating-point models whose values the store cannot read off the leaves
// alone: a NaN reached through an uninterpreted fp.max zero case (its class
// represented by a compound term, whose encoding has no bits of its own
// under the and-inverter-graph blaster), and a rounding-mode variable that
// no circuit uses (its class must still take a mode, or the conversion over
// it stays unevaluated).
TEST(ModelStoreEnv, FloatingPointClassesTakeTheirSolversValues) {
  const char* nan_max =
      "(declare-fun x0 () (_ FloatingPoint 3 4))"
      "(assert (= x0 (ite (and (fp.isZero (fp.neg x0)) (fp.isZero (fp.sub RTZ "
      "(fp #b1 #b000 #b001) x0)) (not (= (fp.neg x0) (fp.sub RTZ (fp #b1 "
      "#b000 #b001) x0)))) (fp.neg x0) (fp.max (fp.neg x0) (fp.sub RTZ (fp "
      "#b1 #b000 #b001) x0)))))";
  const char* unused_mode =
      "(declare-fun rm () RoundingMode)(declare-fun b1 () (_ BitVec 8))"
      "(define-fun c () (_ FloatingPoint 8 24) ((_ to_fp_unsigned 8 24) rm "
      "#b00111111))"
      "(assert (not (bvslt (ite (and (fp.leq (_ +zero 8 24) c) (fp.leq c "
      "((_ to_fp 8 24) RTZ 254.0))) ((_ fp.to_ubv 8) RTN c) #b00000000) "
      "b1)))";
  struct Case {
    const char* script;
    int fp_mode, fp_blast, bv_blast;
  } cases[] = {
      {nan_max, 1, 2, 2}, {nan_max, 0, 2, 2},   {nan_max, 1, 0, 0},
      {unused_mode, 1, 2, 2}, {unused_mode, 1, 2, 0},
  };
  for (const Case& k : cases) {
    Configuration c;
    c.model_generation = true;
    c.theory.fp.minmax_zero_mode = 4;
    c.theory.fp.mode = k.fp_mode;
    c.theory.fp.bv_combination_enabled = k.fp_mode != 0;
    c.theory.fp.bv.bit_blast_mode = k.fp_blast;
    c.theory.bv.bit_blast_mode = k.bv_blast;
    Environment env(&c, false);
    std::istringstream in(k.script);
    const Term_* f = env.from_smt2_script(in);
    env.assert_formula(f);
    SCOPED_TRACE(std::string(k.script).substr(0, 40) + " fp.mode " +
                 std::to_string(k.fp_mode) + " blast " +
                 std::to_string(k.fp_blast) + "/" +
                 std::to_string(k.bv_blast));
    ASSERT_EQ(env.check(), 1);
    TermManager& mgr = *env.get_term_manager();
    try {
      EXPECT_EQ(env.get_model_value(f), mgr.get_true_term());
      if (const Symbol* rm = mgr.get_signature()->get_symbol("rm")) {
        const Term_* v = env.get_model_value(mgr.make_constant(rm));
        EXPECT_NE(v->get_symbol()->get_name()[0], '@') << v->to_str();
      }
    } catch (const Exception& e) {
      ADD_FAILURE() << e.get_msg();
    }
  }
}

// The encoder's caches and rewrite steps never outlive a rebuild: checks
// after a collection and after an interruption still answer, with models.
TEST(ModelStoreEnv, RebuildsKeepEncodedFormulasUsable) {
  Configuration c;
  c.model_generation = true;
  Environment env(&c, false);
  std::istringstream in(
      "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)"
      "(declare-fun c () Bool)(declare-fun f (U) U)"
      "(assert (not (= (f (ite c a b)) (f a))))(assert (not (= a b)))");
  const Term_* f = env.from_smt2_script(in);
  env.push_backtrack_point();
  env.assert_formula(f);
  ASSERT_EQ(env.check(), 1);
  const Term_* c_term = env.get_term_manager()->make_constant(
      env.get_term_manager()->get_signature()->get_symbol("c"));
  EXPECT_EQ(env.get_model_value(c_term),
            env.get_term_manager()->get_false_term());
  env.gc({}, nullptr);
  ASSERT_EQ(env.check(), 1);
  EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->get_true_term());
  struct StopFirst : TerminationTest {
    mutable bool fired = false;
    void operator()() const override {
      if (!fired) {
        fired = true;
        throw terminated("stop");
      }
    }
  } stop;
  env.assert_formula(env.get_term_manager()->make_not(c_term));
  env.set_termination_test(&stop);
  EXPECT_THROW(env.check(), TerminationTest::terminated);
  env.set_termination_test(nullptr);
  EXPECT_EQ(env.check(), 1);
  env.pop_backtrack_point();
  env.reset_assertions();
  EXPECT_EQ(env.check(), 1);
}

}  // namespace
}  // namespace drvk

#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/theory/la/dnumber.h"

namespace drvk {
class Logger;
class Term_;
class TermManager;
namespace la {
class LinearTermMapper;
}
}  // namespace drvk

namespace drvk::dl {

// A weighted edge from -> to standing for to - from <= weight. `id` is the
// constraint the edge belongs to. An empty slot of the edge table has
// from, to and id -1.
class Edge {
 public:
  Edge() = default;
  Edge(int f, int t, const la::DNumber& w, int c)
      : from(f), to(t), weight(w), id(c) {}
  virtual ~Edge() = default;

  // "x3 -[-5/2 - eps]-> x7 [id: 12]": the rational part of the weight and
  // only the sign of its delta part.
  std::string to_str() const;

  int from = -1;
  int to = -1;
  la::DNumber weight;
  int id = -1;
};

std::ostream& operator<<(std::ostream& os, const Edge& e);

// r + d*delta with integer parts.
struct Small {
  std::int64_t r = 0;
  std::int64_t d = 0;
};

// An active out-edge as the relaxation reads it: target, edge id and, while
// the graph's weights are small, the weight.
struct OutArc {
  int to = -1;
  int id = -1;
  Small weight;
};

// The out-edges of one node: the active ones in activation order and the
// told, inactive ones.
class Node {
 public:
  virtual ~Node() = default;

  bool tell_edge(int e);
  // Makes e active.
  bool push_edge(int e);
  // Deactivates the last active edge, which is e when edges leave in the
  // reverse order of activation.
  bool pop_edge(int e);
  bool retract_edge(int e);

  std::vector<int> pushed_;
  std::vector<int> notified_;
  int pred_ = -1;  // the edge that last lowered this node's potential
  // pushed_ again, entry by entry, with the targets and weights in place.
  std::vector<OutArc> out_;
};

// The constraint graph of difference logic. Nodes are LA variables, node 0
// stands for the constant 0. Constraint c owns edge ids 2c and 2c + 1. The
// active edges are consistent while they have no negative cycle; the graph
// keeps a potential per node that every active edge respects and checks a
// new edge by relaxing potentials outwards from it. A cycle found this way
// is the conflict; similar consecutive conflicts yield lemmas.
class Graph {
 public:
  using Lemma = std::pair<const Term_*, std::vector<const Term_*>>;
  using Stats = std::vector<std::pair<std::string, std::string>>;
  using Small = dl::Small;

  Graph(Configuration::Theory::La* config, la::LinearTermMapper* mapper,
        TermManager* mgr);

  void set_logger(Logger* l) { logger_ = l; }

  // Records the edge of constraint c under 2c (and the second edge of
  // tell_bi_edge under 2c + 1), replacing what was recorded there.
  void tell_edge(int c, const Edge& e);
  void tell_bi_edge(int c, const Edge& e1, const Edge& e2);
  // Queues the edges of c for the next check.
  bool push_edge(int c);
  // Deactivates the edges of c or takes them out of the queue.
  bool pop_edge(int c);
  // Forgets the edges of c, which must be inactive.
  bool retract_edge(int c);

  // Checks the queued edges in order; false on a negative cycle, which
  // leaves the failing edge and the ones after it queued.
  bool check(bool approx);
  // Replaces *out by the constraints of the last cycle in path order.
  bool get_conflict_set(std::vector<int>* out);
  void* get_conflict_proof() const { return nullptr; }

  bool has_lemmas() const { return !lemmas_.empty(); }
  // Removes and answers the oldest learned lemma: its term and its
  // disjuncts.
  Lemma get_next_lemma();

  Edge get_edge(int id) const;
  bool is_recorded(int id) const {
    return id >= 0 && static_cast<size_t>(id) < edges_.size() &&
           edges_[id].id != -1;
  }
  // Empties the graph; `full` also forgets the potentials.
  void reset(bool full);
  bool var_is_known(int n) const {
    return n >= 0 && static_cast<size_t>(n) < known_.size() && known_[n];
  }
  // Whether some active edge violates the given potentials (missing nodes
  // count as 0).
  bool has_negative_cycle(const std::vector<la::DNumber>& pot) const;
  // The committed potentials, one per node id.
  const std::vector<la::DNumber>& saved_potentials();
  const std::vector<int>& cur_conflict() const { return cur_conflict_; }
  const std::vector<int>& prev_conflict() const { return prev_conflict_; }
  const std::vector<int>& unchecked_edges() const { return unchecked_edges_; }

  void print_stats(std::ostream& out) const;
  void get_stats(Stats& out) const;
  void dump_debug_status(std::ostream& out) const;
  void dump_edge_list(const std::vector<int>& ids, std::ostream& out,
                      bool with_edges) const;
  void dump_conflict_sets();

  std::uint64_t num_conflicts() const { return num_conflicts_; }
  std::uint64_t num_tlemma_searches() const { return num_tlemma_searches_; }
  std::uint64_t num_short_tlemmas() const { return num_short_tlemmas_; }
  std::uint64_t num_long_tlemmas() const { return num_long_tlemmas_; }
  std::uint64_t num_dup_short_tlemmas() const { return num_dup_short_tlemmas_; }
  std::uint64_t num_dup_long_tlemmas() const { return num_dup_long_tlemmas_; }

 private:
  Logger& log(int level);
  void ensure_node(int n);
  void do_tell_edge(int id, const Edge& e);
  static la::DNumber to_dnumber(const Small& s);
  la::DNumber saved_potential(int n) const;
  // Moves the potentials to delta-rationals for good.
  void leave_small();
  bool do_check_edge(int e);
  // Activates e, out of node u, after it passed its check.
  void activate(int u, int e);
  // Forgets both conflict cycles when they name an edge of constraint c,
  // whose id may be reused for another constraint.
  void forget_conflicts_of(int c);

  // Lemma learning from the last two conflicts.
  void do_search_lemmas();
  struct SynchEntry {
    int cur = 0;
    int prev = 0;
  };
  bool do_synch_conflicts(size_t n, size_t m, size_t& i0, size_t& j0);
  void do_learn_short_interpolant_lemmas(int x, int y, const la::DNumber& w,
                                         const std::vector<int>& path1,
                                         const std::vector<int>& path2);
  void do_learn_long_interpolant_lemmas(int x, int y, const la::DNumber& w,
                                        const std::vector<int>& path);
  void learn(const Term_* edge_term, const std::vector<int>& path,
             bool is_short);
  const Term_* do_make_edge_term(int x, int y, const la::DNumber& w);
  const Term_* do_make_not_and_constraints(const std::vector<int>& edges);
  const Term_* negated_constraint(int edge_id);

  std::vector<int> unchecked_edges_;
  std::vector<Edge> edges_;
  std::vector<Node> nodes_;
  // The potentials. While every told weight is a small integer pair
  // (`small_`), they live in cur_small_ and saved_small_ and the checks add
  // machine integers; a weight that is not, or a sum that would overflow,
  // moves them to cur_beta_ and saved_beta_ for good.
  bool small_ = true;
  std::vector<Small> cur_small_;
  std::vector<Small> saved_small_;
  std::vector<la::DNumber> cur_beta_;
  std::vector<la::DNumber> saved_beta_;
  // By edge id: what checks and pops read of each edge, packed; `from` is
  // -1 for an id not recorded.
  struct Arc {
    int from = -1;
    int to = -1;
    Small weight;
  };
  std::vector<Arc> arcs_;
  std::vector<char> known_;
  std::vector<int> cur_conflict_;
  std::vector<int> prev_conflict_;
  std::vector<int> conflict_buf_;
  std::deque<Lemma> lemmas_;
  std::unordered_set<const Term_*> lemma_set_;
  Configuration::Theory::La* config_;
  la::LinearTermMapper* mapper_;
  TermManager* mgr_;
  Logger* logger_ = nullptr;
  int log_level_ = 2;

  // Scratch of the relaxation: the nodes lowered in this check with their
  // marks, the nodes whose out-edges wait to be relaxed, once per drop,
  // and by node whether it dropped since its out-edges were last relaxed.
  std::vector<int> touched_;
  std::vector<char> is_touched_;
  std::vector<int> queue_;
  std::vector<char> rescan_;
  // Scratch of the synchronisation, by node.
  std::vector<SynchEntry> synch_;

  std::uint64_t num_conflicts_ = 0;
  std::uint64_t num_tlemma_searches_ = 0;
  std::uint64_t num_short_tlemmas_ = 0;
  std::uint64_t num_long_tlemmas_ = 0;
  std::uint64_t num_dup_short_tlemmas_ = 0;
  std::uint64_t num_dup_long_tlemmas_ = 0;
};

}  // namespace drvk::dl

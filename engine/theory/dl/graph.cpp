// The constraint graph of difference logic.
//
// Consistency. Every node carries a potential; the active edges are
// consistent exactly when potentials exist with pot(v) <= pot(u) + w for
// every active edge u -> v of weight w, that is when the graph has no
// negative cycle. The potentials only ever decrease: checking a new edge
// u -> v relaxes outwards from it through a FIFO queue of edges (each time
// a node's potential drops, all its active out-edges join the back of the
// queue, even those still waiting there; this order decides which cycle is
// found first), and since the active edges had no negative cycle before,
// any new one runs through the new edge, so the check fails exactly when
// the relaxation comes back to u. The edge that lowered a node last is its
// `pred_`; on a conflict the `pred_` chain from the closing edge back to u
// is the cycle. Lowered potentials are committed when the edge passes and
// restored when it fails; popping an edge keeps the potentials feasible,
// so a pop is a list operation.
//
// Lemmas. After a conflict the cycle is compared with the one before it;
// when the two share enough edges, the walk below follows both from a node
// where they part. Where they run apart and meet again, each of the two
// paths implies an edge between the meeting nodes (weight the larger of
// the two path weights): a short lemma per path. Where they run together,
// the shared stretch implies its own edge: a long lemma. A lemma is the
// clause "some constraint of the path is false, or the derived edge holds".

#include "engine/theory/dl/graph.h"

#include <algorithm>
#include <ios>
#include <sstream>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/termmapper.h"
#include "engine/utils/logger.h"

namespace drvk::dl {

namespace {

void erase_all(std::vector<int>& v, int e) {
  v.erase(std::remove(v.begin(), v.end(), e), v.end());
}

// When a + w < b, sets b to a + w and answers true. Potentials and
// weights of integer difference constraints stay small integers; those
// take a path without rational arithmetic.
bool lower_to(const la::DNumber& a, const la::DNumber& w, la::DNumber& b) {
  if (!a.is_inf() && !w.is_inf() && !b.is_inf() && a.real().fits_long() &&
      a.delta().fits_long() && w.real().fits_long() && w.delta().fits_long() &&
      b.real().fits_long() && b.delta().fits_long()) {
    long r, d;
    if (!__builtin_add_overflow(a.real().get_long(), w.real().get_long(), &r) &&
        !__builtin_add_overflow(a.delta().get_long(), w.delta().get_long(),
                                &d)) {
      const long br = b.real().get_long();
      if (r > br || (r == br && d >= b.delta().get_long())) return false;
      b = la::DNumber(QNumber(r), QNumber(d));
      return true;
    }
  }
  la::DNumber cand = a + w;
  if (!(cand < b)) return false;
  b = std::move(cand);
  return true;
}

// A weight whose parts are integers of at most 2^40 in magnitude, into *out.
bool fits_small(const la::DNumber& w, Graph::Small* out) {
  constexpr long limit = 1L << 40;
  if (w.is_inf() || !w.real().fits_long() || !w.delta().fits_long()) {
    return false;
  }
  const long r = w.real().get_long(), d = w.delta().get_long();
  if (r > limit || r < -limit || d > limit || d < -limit) return false;
  *out = Graph::Small{r, d};
  return true;
}

// Whether a potential plus any small weight (parts within 2^40) stays
// within machine integers.
bool sums_fit(const Graph::Small& a) {
  constexpr std::int64_t limit = std::int64_t{1} << 62;
  return a.r < limit && a.r > -limit && a.d < limit && a.d > -limit;
}

bool names_constraint(const std::vector<int>& cycle, int c) {
  for (int e : cycle) {
    if (e / 2 == c) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Edges and nodes

std::string Edge::to_str() const {
  std::ostringstream os;
  os << "x" << from << " -[" << weight.real();
  const int d = weight.delta().sign();
  if (d < 0) {
    os << " - eps";
  } else if (d > 0) {
    os << " + eps";
  }
  os << "]-> x" << to << " [id: " << id << "]";
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const Edge& e) {
  return os << e.to_str();
}

bool Node::tell_edge(int e) {
  notified_.push_back(e);
  return true;
}

bool Node::push_edge(int e) {
  pushed_.push_back(e);
  // An id is listed once; a popped edge waits at the back.
  if (!notified_.empty() && notified_.back() == e) {
    notified_.pop_back();
    return true;
  }
  auto it = std::find(notified_.rbegin(), notified_.rend(), e);
  if (it != notified_.rend()) notified_.erase(std::next(it).base());
  return true;
}

bool Node::pop_edge(int e) {
  if (!pushed_.empty() && pushed_.back() == e) {
    pushed_.pop_back();
    if (out_.size() > pushed_.size()) out_.pop_back();
  } else {
    // Edges leave in the reverse order of activation; should a caller pop
    // out of order, the edge still goes and no other one with it.
    auto it = std::find(pushed_.rbegin(), pushed_.rend(), e);
    if (it != pushed_.rend()) {
      const auto i = std::next(it).base() - pushed_.begin();
      pushed_.erase(pushed_.begin() + i);
      if (static_cast<size_t>(i) < out_.size()) out_.erase(out_.begin() + i);
    }
  }
  notified_.push_back(e);
  return true;
}

bool Node::retract_edge(int e) {
  erase_all(notified_, e);
  return true;
}

// ---------------------------------------------------------------------------
// The graph

Graph::Graph(Configuration::Theory::La* config, la::LinearTermMapper* mapper,
             TermManager* mgr)
    : config_(config), mapper_(mapper), mgr_(mgr) {}

Logger& Graph::log(int level) {
  (*logger_)("DL") << loglevel(level) << "DL(graph) - ";
  return *logger_;
}

void Graph::ensure_node(int n) {
  if (static_cast<size_t>(n) >= known_.size()) {
    const size_t size = static_cast<size_t>(n) + 1;
    known_.resize(size, 0);
    nodes_.resize(size);
    cur_beta_.resize(size);
    saved_beta_.resize(size);
    cur_small_.resize(size);
    saved_small_.resize(size);
    is_touched_.resize(size, 0);
    rescan_.resize(size, 0);
    synch_.resize(size);
  }
  if (!known_[n]) {
    known_[n] = 1;
    cur_beta_[n] = la::DNumber();
    saved_beta_[n] = la::DNumber();
    cur_small_[n] = Small();
    saved_small_[n] = Small();
    nodes_[n] = Node();
  }
}

la::DNumber Graph::to_dnumber(const Small& s) {
  return la::DNumber(QNumber(s.r), QNumber(s.d));
}

la::DNumber Graph::saved_potential(int n) const {
  return small_ ? to_dnumber(saved_small_[n]) : saved_beta_[n];
}

void Graph::leave_small() {
  for (size_t n = 0; n < known_.size(); ++n) {
    cur_beta_[n] = to_dnumber(cur_small_[n]);
    saved_beta_[n] = to_dnumber(saved_small_[n]);
  }
  small_ = false;
}

const std::vector<la::DNumber>& Graph::saved_potentials() {
  if (small_) {
    for (size_t n = 0; n < known_.size(); ++n) {
      saved_beta_[n] = to_dnumber(saved_small_[n]);
    }
  }
  return saved_beta_;
}

void Graph::do_tell_edge(int id, const Edge& e) {
  ensure_node(e.from);
  ensure_node(e.to);
  if (static_cast<size_t>(id) >= edges_.size()) {
    edges_.resize(id + 1);
    arcs_.resize(id + 1);
  }
  const int old_from = edges_[id].from;
  if (edges_[id].id != -1) {
    // A cycle that names the id would now describe other edges; the id
    // stays listed once, at its new source.
    forget_conflicts_of(id / 2);
    nodes_[old_from].retract_edge(id);
  }
  edges_[id] = e;
  Arc& a = arcs_[id];
  a.from = e.from;
  a.to = e.to;
  if (small_ && !fits_small(e.weight, &a.weight)) leave_small();
  nodes_[e.from].tell_edge(id);
  // An id told again while active keeps its place and takes the new
  // target and weight.
  if (old_from >= 0) {
    for (OutArc& o : nodes_[old_from].out_) {
      if (o.id == id) {
        o.to = a.to;
        o.weight = a.weight;
      }
    }
  }
}

void Graph::tell_edge(int c, const Edge& e) { do_tell_edge(2 * c, e); }

void Graph::tell_bi_edge(int c, const Edge& e1, const Edge& e2) {
  do_tell_edge(2 * c, e1);
  do_tell_edge(2 * c + 1, e2);
}

bool Graph::push_edge(int c) {
  unchecked_edges_.push_back(2 * c);
  // The packed record: it lies beside that of 2c, which the check reads.
  const size_t e2 = static_cast<size_t>(2 * c + 1);
  if (e2 < arcs_.size() && arcs_[e2].from >= 0) {
    unchecked_edges_.push_back(2 * c + 1);
  }
  return true;
}

bool Graph::pop_edge(int c) {
  for (int e = 2 * c + 1; e >= 2 * c; --e) {
    // An unrecorded id has no source in arcs_.
    if (e < 0 || static_cast<size_t>(e) >= arcs_.size()) continue;
    const Arc& arc = arcs_[e];
    if (arc.from < 0) continue;
    if (!unchecked_edges_.empty() &&
        std::find(unchecked_edges_.rbegin(), unchecked_edges_.rend(), e) !=
            unchecked_edges_.rend()) {
      erase_all(unchecked_edges_, e);
      continue;
    }
    nodes_[arc.from].pop_edge(e);
    int& pred = nodes_[arc.to].pred_;
    if (pred == e) pred = -1;
  }
  return true;
}

void Graph::forget_conflicts_of(int c) {
  if (names_constraint(cur_conflict_, c)) cur_conflict_.clear();
  if (names_constraint(prev_conflict_, c)) prev_conflict_.clear();
}

bool Graph::retract_edge(int c) {
  for (int e : {2 * c, 2 * c + 1}) {
    if (!is_recorded(e)) continue;
    const Edge& edge = edges_[e];
    nodes_[edge.from].retract_edge(e);
    if (nodes_[edge.to].pred_ == e) nodes_[edge.to].pred_ = -1;
    edges_[e] = Edge();
    arcs_[e] = Arc();
  }
  // The id is handed out again later; an old cycle naming it would yield
  // a lemma about another constraint.
  forget_conflicts_of(c);
  return true;
}

bool Graph::check(bool approx) {
  (void)approx;
  for (size_t i = 0; i < unchecked_edges_.size(); ++i) {
    if (!do_check_edge(unchecked_edges_[i])) {
      unchecked_edges_.erase(unchecked_edges_.begin(),
                             unchecked_edges_.begin() + static_cast<long>(i));
      return false;
    }
  }
  unchecked_edges_.clear();
  return true;
}

void Graph::activate(int u, int e) {
  Node& node = nodes_[u];
  node.push_edge(e);
  const Arc& arc = arcs_[e];
  node.out_.push_back(OutArc{arc.to, e, arc.weight});
}

bool Graph::do_check_edge(int e) {
  const Arc& arc = arcs_[e];
  const int src = arc.from;
  // Most edges lower nothing and pass as they are.
  if (small_) {
    const Small& a = cur_small_[src];
    const Small& b = cur_small_[arc.to];
    if (sums_fit(a)) {
      const Small cand{a.r + arc.weight.r, a.d + arc.weight.d};
      if (cand.r > b.r || (cand.r == b.r && cand.d >= b.d)) {
        activate(src, e);
        return true;
      }
    }
  }
  touched_.clear();
  queue_.clear();
  int closing = -1;
  // After edge id lowered v: true when it closes a negative cycle at src,
  // else v's out-edges join the queue.
  auto lowered = [&](int v, int id) __attribute__((always_inline)) {
    Node& nv = nodes_[v];
    nv.pred_ = id;
    if (!is_touched_[v]) {
      is_touched_[v] = 1;
      touched_.push_back(v);
    }
    if (v == src) {
      closing = id;
      return true;
    }
    if (!nv.out_.empty()) {
      queue_.push_back(v);
      rescan_[v] = 1;
    }
    return false;
  };
  // Relaxes the edges [it, end) out of u in order, on machine integers
  // while the potentials are small; true when one closes a cycle.
  auto relax = [&](int u, const OutArc* it, const OutArc* end) {
    if (small_) {
      // u's potential changes only when an edge lowers it, a self-loop.
      Small a = cur_small_[u];
      while (it != end) {
        if (sums_fit(a)) {
          for (; it != end; ++it) {
            const Small cand{a.r + it->weight.r, a.d + it->weight.d};
            Small& b = cur_small_[it->to];
            if (cand.r > b.r || (cand.r == b.r && cand.d >= b.d)) continue;
            b = cand;
            if (lowered(it->to, it->id)) return true;
            if (it->to == u) {
              a = cur_small_[u];
              ++it;
              break;
            }
          }
          continue;
        }
        Small cand;
        if (__builtin_add_overflow(a.r, it->weight.r, &cand.r) ||
            __builtin_add_overflow(a.d, it->weight.d, &cand.d)) {
          // This edge and the rest go through delta-rationals.
          leave_small();
          break;
        }
        Small& b = cur_small_[it->to];
        if (cand.r < b.r || (cand.r == b.r && cand.d < b.d)) {
          b = cand;
          if (lowered(it->to, it->id)) return true;
          a = cur_small_[u];
        }
        ++it;
      }
      if (it == end) return false;
    }
    for (; it != end; ++it) {
      if (lower_to(cur_beta_[u], edges_[it->id].weight, cur_beta_[it->to]) &&
          lowered(it->to, it->id)) {
        return true;
      }
    }
    return false;
  };
  // The queue of edges to relax is e followed by, for each drop in turn,
  // the active out-edges of the dropped node in list order. No list
  // changes during a check, so the queue holds the dropped nodes and
  // their lists are read in place. A node that has not dropped again
  // since its edges were last relaxed is skipped: potentials only fall,
  // so none of those edges could lower its target now.
  const OutArc first{arc.to, e, arc.weight};
  bool cycle = relax(src, &first, &first + 1);
  for (size_t head = 0; !cycle && head < queue_.size(); ++head) {
    const int u = queue_[head];
    if (!rescan_[u]) continue;
    rescan_[u] = 0;
    const std::vector<OutArc>& out = nodes_[u].out_;
    cycle = relax(u, out.data(), out.data() + out.size());
  }
  if (!cycle) {
    for (int v : touched_) {
      if (small_) {
        saved_small_[v] = cur_small_[v];
      } else {
        saved_beta_[v] = cur_beta_[v];
      }
      is_touched_[v] = 0;
      rescan_[v] = 0;
    }
    activate(src, e);
    return true;
  }
  for (int v : touched_) {
    if (small_) {
      cur_small_[v] = saved_small_[v];
    } else {
      cur_beta_[v] = saved_beta_[v];
    }
    is_touched_[v] = 0;
    rescan_[v] = 0;
  }
  prev_conflict_.swap(cur_conflict_);
  cur_conflict_.clear();
  cur_conflict_.push_back(closing);
  // Every lowered node's pred_ chain leads back to e; the bound guards
  // against a chain broken by a caller that broke the pop order.
  int n = edges_[closing].from;
  for (size_t steps = 0; n != src && steps <= touched_.size(); ++steps) {
    const int p = nodes_[n].pred_;
    if (p < 0) break;
    cur_conflict_.push_back(p);
    n = edges_[p].from;
  }
  std::reverse(cur_conflict_.begin(), cur_conflict_.end());
  ++num_conflicts_;
  if (logger_ != nullptr && logger_->get_verbosity() >= log_level_) {
    dump_conflict_sets();
  }
  do_search_lemmas();
  return false;
}

bool Graph::get_conflict_set(std::vector<int>* out) {
  conflict_buf_.clear();
  for (int e : cur_conflict_) conflict_buf_.push_back(e / 2);
  conflict_buf_.swap(*out);
  return true;
}

Graph::Lemma Graph::get_next_lemma() {
  Lemma l = std::move(lemmas_.front());
  lemmas_.pop_front();
  return l;
}

Edge Graph::get_edge(int id) const { return edges_.at(id); }

void Graph::reset(bool full) {
  unchecked_edges_.clear();
  edges_.clear();
  arcs_.clear();
  for (size_t n = 0; n < nodes_.size(); ++n) nodes_[n] = Node();
  cur_conflict_.clear();
  if (full) {
    std::fill(known_.begin(), known_.end(), 0);
    std::fill(cur_beta_.begin(), cur_beta_.end(), la::DNumber());
    std::fill(saved_beta_.begin(), saved_beta_.end(), la::DNumber());
    std::fill(cur_small_.begin(), cur_small_.end(), Small());
    std::fill(saved_small_.begin(), saved_small_.end(), Small());
    small_ = true;
  }
  lemma_set_.clear();
}

bool Graph::has_negative_cycle(const std::vector<la::DNumber>& pot) const {
  const la::DNumber zero;
  auto at = [&](int n) -> const la::DNumber& {
    return static_cast<size_t>(n) < pot.size() ? pot[n] : zero;
  };
  for (size_t n = 0; n < nodes_.size(); ++n) {
    for (int id : nodes_[n].pushed_) {
      const Edge& e = edges_[id];
      if (at(e.from) + e.weight < at(e.to)) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Statistics and debug output

void Graph::print_stats(std::ostream& out) const {
  out << "DL - Conflicts: " << num_conflicts_ << "\n";
  out << "DL - TLemma Searches: " << num_tlemma_searches_ << "\n";
  out << "DL - Short TLemmas: " << num_short_tlemmas_ << "\n";
  out << "DL - Long TLemmas: " << num_long_tlemmas_ << "\n";
  out << "DL - Dup Short TLemmas: " << num_dup_short_tlemmas_ << "\n";
  out << "DL - Dup Long TLemmas: " << num_dup_long_tlemmas_ << "\n";
  if (num_tlemma_searches_ == 0) return;
  const auto flags = out.flags();
  const auto prec = out.precision();
  const float s = static_cast<float>(num_tlemma_searches_);
  out << std::fixed;
  out.precision(2);
  out << "DL - Avg. Searches for Conflicts: "
      << s / static_cast<float>(num_conflicts_) << "\n";
  out << "DL - Avg. Short TLemmas for search: "
      << static_cast<float>(num_short_tlemmas_) / s << "\n";
  out << "DL - Avg. Long TLemmas for search: "
      << static_cast<float>(num_long_tlemmas_) / s << "\n";
  out.flags(flags);
  out.precision(prec);
}

void Graph::get_stats(Stats& out) const {
  out.emplace_back("dl conflicts", std::to_string(num_conflicts_));
  out.emplace_back("dl tlemma searches", std::to_string(num_tlemma_searches_));
  out.emplace_back("dl short tlemmas", std::to_string(num_short_tlemmas_));
  out.emplace_back("dl long tlemmas", std::to_string(num_long_tlemmas_));
  out.emplace_back("dl dup short tlemmas",
                   std::to_string(num_dup_short_tlemmas_));
  out.emplace_back("dl dup long tlemmas",
                   std::to_string(num_dup_long_tlemmas_));
  if (num_tlemma_searches_ == 0) return;
  auto fixed2 = [](float v) {
    std::ostringstream os;
    os << std::fixed;
    os.precision(2);
    os << v;
    return os.str();
  };
  const float s = static_cast<float>(num_tlemma_searches_);
  out.emplace_back("dl avg searches for conflicts",
                   fixed2(s / static_cast<float>(num_conflicts_)));
  out.emplace_back("dl avg short tlemmas for search",
                   fixed2(static_cast<float>(num_short_tlemmas_) / s));
  out.emplace_back("dl avg long tlemmas for search",
                   fixed2(static_cast<float>(num_long_tlemmas_) / s));
}

void Graph::dump_debug_status(std::ostream& out) const {
  out << "DL - Saved Beta:\n";
  for (size_t n = 0; n < known_.size(); ++n) {
    if (known_[n])
      out << "saved_beta_[" << n << "]: " << saved_potential(n) << "\n";
  }
  out << "DL - Current Beta:\n";
  for (size_t n = 0; n < known_.size(); ++n) {
    if (known_[n]) {
      out << "cur_beta_[" << n << "]: "
          << (small_ ? to_dnumber(cur_small_[n]) : cur_beta_[n]) << "\n";
    }
  }
  out << "DL - Graph:\n";
  for (size_t n = 0; n < known_.size(); ++n) {
    if (!known_[n]) continue;
    out << "nodes_[" << n << "] - pushed: { ";
    for (int id : nodes_[n].pushed_) out << edges_[id] << ", ";
    out << "}, notified: { ";
    for (int id : nodes_[n].notified_) out << edges_[id] << ", ";
    out << "}\n";
  }
}

void Graph::dump_edge_list(const std::vector<int>& ids, std::ostream& out,
                           bool with_edges) const {
  out << "{ ";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out << ", ";
    if (with_edges && is_recorded(ids[i])) {
      out << edges_[ids[i]];
    } else {
      out << ids[i];
    }
  }
  out << (ids.empty() ? "}" : " }");
}

void Graph::dump_conflict_sets() {
  if (logger_ == nullptr || logger_->get_verbosity() < log_level_) return;
  std::ostringstream cur, prev;
  dump_edge_list(cur_conflict_, cur, true);
  dump_edge_list(prev_conflict_, prev, true);
  log(log_level_) << "cur_conflict_:  " << cur.str() << endlog;
  log(log_level_) << "prev_conflict_: " << prev.str() << endlog;
}

// ---------------------------------------------------------------------------
// Lemma learning

void Graph::do_search_lemmas() {
  const std::uint32_t kinds = config_->dl_tlemmas;
  if (prev_conflict_.empty() || kinds == 0) return;
  const size_t n = cur_conflict_.size();
  const size_t m = prev_conflict_.size();
  // A cycle is walked only while every edge it names is recorded.
  for (const auto* cycle : {&cur_conflict_, &prev_conflict_}) {
    for (int e : *cycle) {
      if (!is_recorded(e)) return;
    }
  }
  std::unordered_set<int> prev_ids(prev_conflict_.begin(),
                                   prev_conflict_.end());
  std::unordered_set<int> cur_ids(cur_conflict_.begin(), cur_conflict_.end());
  size_t common = 0;
  for (int e : cur_ids) common += prev_ids.count(e);
  const float similarity =
      static_cast<float>(common) / static_cast<float>(std::max(n, m));
  if (config_->dl_similarity_threshold > similarity) return;
  ++num_tlemma_searches_;

  size_t i0 = 0, j0 = 0;
  const bool start = do_synch_conflicts(n, m, i0, j0);
  if (start) {
    const bool short_on = (kinds & Configuration::DL_SHORT_TLEMMAS) != 0;
    const bool long_on = (kinds & Configuration::DL_LONG_TLEMMAS) != 0;
    auto on_prev = [&](int node) { return synch_[node].prev != 0; };
    auto on_cur = [&](int node) { return synch_[node].cur != 0; };
    size_t k = 0, l = 0;
    la::DNumber dc, dp, ds;
    std::vector<int> lc, lp, ls;
    int a = -1, sf = -1, st = -1;
    bool hc = false, hp = false, shared = false;
    while (k < n && l < m) {
      const int c = cur_conflict_[(i0 + k) % n];
      const int p = prev_conflict_[(j0 + l) % m];
      const Edge& ec = edges_[c];
      const Edge& ep = edges_[p];
      if (c == p) {
        if (!shared) {
          sf = ec.from;
          ds = la::DNumber();
          ls.clear();
        }
        st = ec.to;
        ds += ec.weight;
        ls.push_back(c);
        ++k;
        ++l;
        shared = true;
        continue;
      }
      if (shared && long_on) do_learn_long_interpolant_lemmas(sf, st, ds, ls);
      shared = false;
      if (a < 0) a = ec.from;
      if (!hc) {
        dc += ec.weight;
        lc.push_back(c);
      }
      if (!hp) {
        dp += ep.weight;
        lp.push_back(p);
      }
      if (ec.to == ep.to) {
        if (short_on) {
          do_learn_short_interpolant_lemmas(a, ec.to, dc < dp ? dp : dc, lc,
                                            lp);
        }
        dc = la::DNumber();
        dp = la::DNumber();
        lc.clear();
        lp.clear();
        hc = hp = false;
        a = -1;
        ++k;
        ++l;
      } else {
        const bool bc = on_prev(ec.to);
        const bool bp = on_cur(ep.to);
        // A walk that reaches a node of the other cycle waits there; when
        // both wait, the cycles cross and the walk ends.
        if (hc && hp) break;
        if (!hc && !hp) {
          if (bc && bp) break;
          if (bc) {
            hc = true;
            ++l;
          } else if (bp) {
            hp = true;
            ++k;
          } else {
            ++k;
            ++l;
          }
        } else if (hp) {
          if (bc) break;
          ++k;
        } else {
          if (bp) break;
          ++l;
        }
      }
    }
    if (shared && long_on) do_learn_long_interpolant_lemmas(sf, st, ds, ls);
  }
  for (int e : cur_conflict_) synch_[edges_[e].from] = SynchEntry();
  for (int e : prev_conflict_) synch_[edges_[e].from] = SynchEntry();
}

bool Graph::do_synch_conflicts(size_t n, size_t m, size_t& i0, size_t& j0) {
  for (int e : cur_conflict_) synch_[edges_[e].from].cur = e;
  for (int e : prev_conflict_) synch_[edges_[e].from].prev = e;
  int s = -1;
  for (int e : prev_conflict_) {
    const int node = edges_[e].from;
    const SynchEntry& se = synch_[node];
    if (se.cur != 0 && se.cur != se.prev) s = node;
  }
  // Identical cycles, or cycles without a common node, give no start.
  if (s < 0) return false;
  for (i0 = 0; i0 < n && cur_conflict_[i0] != synch_[s].cur; ++i0) {
  }
  for (j0 = 0; j0 < m && prev_conflict_[j0] != synch_[s].prev; ++j0) {
  }
  return i0 < n && j0 < m;
}

void Graph::do_learn_short_interpolant_lemmas(int x, int y,
                                              const la::DNumber& w,
                                              const std::vector<int>& path1,
                                              const std::vector<int>& path2) {
  if (logger_ != nullptr && logger_->get_verbosity() >= log_level_) {
    log(log_level_) << "found short interpolant: x" << x << " -[" << w.to_str()
                    << "]-> x" << y << endlog;
  }
  const Term_* t = do_make_edge_term(x, y, w);
  learn(t, path1, true);
  learn(t, path2, true);
}

void Graph::do_learn_long_interpolant_lemmas(int x, int y, const la::DNumber& w,
                                             const std::vector<int>& path) {
  if (logger_ != nullptr && logger_->get_verbosity() >= log_level_) {
    log(log_level_) << "found long interpolant: x" << x << " -[" << w.to_str()
                    << "]-> x" << y << endlog;
  }
  learn(do_make_edge_term(x, y, w), path, false);
}

void Graph::learn(const Term_* edge_term, const std::vector<int>& path,
                  bool is_short) {
  const Term_* g = do_make_not_and_constraints(path);
  if (g == nullptr || edge_term == nullptr) return;
  const Term_* lemma = mgr_->make_or(g, edge_term);
  std::vector<const Term_*> disjuncts;
  disjuncts.reserve(path.size() + 1);
  for (int e : path) disjuncts.push_back(negated_constraint(e));
  disjuncts.push_back(edge_term);
  if (config_->dl_filter_tlemmas && lemma_set_.count(lemma) != 0) {
    ++(is_short ? num_dup_short_tlemmas_ : num_dup_long_tlemmas_);
    return;
  }
  lemmas_.emplace_back(lemma, std::move(disjuncts));
  ++(is_short ? num_short_tlemmas_ : num_long_tlemmas_);
  if (config_->dl_filter_tlemmas) lemma_set_.insert(lemma);
}

const Term_* Graph::do_make_edge_term(int x, int y, const la::DNumber& w) {
  const Term_* tx = x == 0 ? mgr_->make_number(0) : mapper_->term(x);
  const Term_* ty = y == 0 ? mgr_->make_number(0) : mapper_->term(y);
  if (tx == nullptr || ty == nullptr) return nullptr;
  const Term_* r = mgr_->make_number(w.real());
  // A path through strict edges has a negative delta part: y < x + r.
  if (w.delta().sign() < 0) {
    return mgr_->make_not(mgr_->make_leq(mgr_->make_plus(tx, r), ty));
  }
  return mgr_->make_leq(ty, mgr_->make_plus(tx, r));
}

const Term_* Graph::negated_constraint(int edge_id) {
  const TheoryLit l = mapper_->constraint_to_lit(edge_id / 2);
  if (l == tlit_Undef) return nullptr;
  return l.negated() ? l.atom() : mgr_->make_not(l.atom());
}

const Term_* Graph::do_make_not_and_constraints(const std::vector<int>& edges) {
  const Term_* out = nullptr;
  for (int e : edges) {
    const Term_* g = negated_constraint(e);
    // A constraint without a literal of its own cannot be named.
    if (g == nullptr) return nullptr;
    out = out == nullptr ? g : mgr_->make_or(out, g);
  }
  return out;
}

}  // namespace drvk::dl

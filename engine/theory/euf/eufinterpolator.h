#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/utils/exception.h"

namespace drvk {
class Term_;
class Symbol;
class TermManager;
namespace proof {
class Proof;
}
namespace itp {
class TheoryAtomClassifier;
class EqItpMap;
}  // namespace itp
}  // namespace drvk

namespace drvk::euf {

class Solver;
class EqProof;

// Craig interpolants of EUF conflicts. The equality proof of a conflict
// becomes a congruence graph (edges for the equalities used, paths for the
// derived ones, argument paths for every congruence); congruences between
// an A and a B application are split through a middle application over
// shared arguments, so every edge has one colour; the interpolant is read
// off the coloured paths.
class Interpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  // One undirected equality.
  struct EufItpEdge {
    const Term_* lhs;
    const Term_* rhs;
  };
  struct EdgeHash {
    std::size_t operator()(const EufItpEdge& e) const {
      return std::hash<const void*>()(e.lhs) ^ std::hash<const void*>()(e.rhs);
    }
  };
  struct EdgeEqual {
    bool operator()(const EufItpEdge& a, const EufItpEdge& b) const {
      return (a.lhs == b.lhs && a.rhs == b.rhs) ||
             (a.lhs == b.rhs && a.rhs == b.lhs);
    }
  };
  // Consecutive edges share a term; handled and compared by pointer.
  using Path = std::vector<EufItpEdge>;

  struct EufItpGraph {
    EufItpGraph() = default;
    EufItpGraph(const EufItpGraph&) = delete;
    EufItpGraph& operator=(const EufItpGraph&) = delete;
    ~EufItpGraph();
    Path* path = nullptr;
    // Per congruence edge, the argument paths in order (null: same term).
    std::unordered_map<EufItpEdge, std::vector<Path*>, EdgeHash, EdgeEqual>
        parents;
    // false for A, true for B; a missing edge reads as A.
    std::unordered_map<EufItpEdge, bool, EdgeHash, EdgeEqual> colors;
  };

  Interpolator(TermManager* mgr, Solver* solver);
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;
  ~Interpolator();

  void set_classifier(itp::TheoryAtomClassifier* c) { classifier_ = c; }
  // The interpolant of an EUF conflict proof (a disequality or numeric
  // disequality conflict) for the classifier's two sides.
  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, EqProof* proof);

  void make_graph(const Term_* atom, EqProof* proof, EufItpGraph* g);
  bool do_make_graph(const Term_* atom, EqProof* proof, EufItpGraph* g,
                     const std::unordered_set<const Term_*>* terms);
  // A proof of the same equality from the hypotheses of `proof` alone, over
  // terms collected into `terms`; one reference for the caller.
  EqProof* recompute_proof(const Term_* atom, EqProof* proof,
                           std::unordered_set<const Term_*>& terms);
  bool make_colored(EufItpGraph& in, EufItpGraph* out);
  bool are_compatible(const Term_* a, const Term_* b);
  const Term_* split_AB_mixed_path(const Path* p, Path** prefix, Path** suffix);
  const Term_* make_term_nosimpl(const Symbol* s,
                                 const std::vector<const Term_*>& args);
  const Term_* path_to_term(const Path* p);

  // Splits a conflict proof over an AB-mixed equality x = y into an A proof
  // over a = c and a B proof over b = c, c a shared term on the coloured
  // path, and records the split in `map`. A proof over earlier splits only
  // is re-derived over their halves (second part null); a proof with
  // neither is returned as it is. Each part carries one reference.
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, EqProof* proof, itp::EqItpMap& map);
  // Appends each hypothesis atom of `proof` not yet in `atoms`.
  void extract_constraints(EqProof* proof, std::vector<const Term_*>& atoms);

  // Debug output; nothing in the engine calls these.
  void dump_edge(const EufItpEdge& e, std::ostream& out) const;
  std::ostream& dump_path(const Path* p, std::ostream& out) const;
  void dump_graph(const EufItpGraph& g, std::ostream& out) const;
  std::string edge_to_str(const EufItpEdge& e) const;
  std::string path_to_str(const Path* p) const;
  std::string graph_to_str(const EufItpGraph& g) const;
  void do_dump_proof(EqProof* p, int indent) const;
  void dump_proof(EqProof* p) const;
  // The proof tree as do_dump_proof prints it.
  void print_proof(std::ostream& out, EqProof* p, int indent) const;
  // Writes euf_a_imp_itp.NNN.smt (A and not itp) and euf_b_and_itp.NNN.smt
  // (B and itp) in the working directory; both are unsat for a correct
  // interpolant. NNN counts the calls in this process from 001.
  void debug_dump_interpolation_check(EqProof* proof, const Term_* itp);

 private:
  using Factorization = std::vector<std::pair<Path*, bool>>;
  using PremiseSet = std::vector<const Path*>;

  bool color_of(EufItpGraph& g, const EufItpEdge& e) { return g.colors[e]; }
  const Factorization& get_factorization(EufItpGraph& g, const Path* p);
  const PremiseSet& get_B_premise_set(EufItpGraph& g, const Path* p);
  const Term_* get_A_justification(EufItpGraph& g, const Path* p);
  const Term_* get_B_interpolant(EufItpGraph& g, const Path* p);
  const Term_* get_A_interpolant(EufItpGraph& g);

  // The caches of one computation, keyed by path. find_in_… gives the
  // stored value or null; store_in_… stores an empty value under the path,
  // replacing any, and returns it.
  Factorization* find_in_factorization_cache(const Path* p);
  Factorization* store_in_factorization_cache(const Path* p);
  // Deletes every factorisation and the run paths in them.
  void clear_factorization_cache();
  PremiseSet* find_in_premise_cache(const Path* p);
  PremiseSet* store_in_premise_cache(const Path* p);
  // Deletes every premise set; the paths in them stay.
  void clear_premise_cache();

  std::unordered_map<const Path*, std::unique_ptr<Factorization>>
      factorization_cache_;
  // The run paths of the cached factorisations.
  std::vector<std::unique_ptr<Path>> run_paths_;
  std::unordered_map<const Path*, std::unique_ptr<PremiseSet>> premise_cache_;
  TermManager* mgr_;
  Solver* solver_;
  itp::TheoryAtomClassifier* classifier_ = nullptr;
  std::unique_ptr<Solver> recompute_solver_;
  std::unique_ptr<Solver> split_solver_;
  std::unordered_map<const Term_*, const Term_*> nosimpl_terms_;
  std::vector<const Term_*> reason_;
  // Hypothesis atoms of the proof last split, in proof order.
  std::vector<const Term_*> split_constraints_;
};

}  // namespace drvk::euf

/*
 * Tests the array adapter in mode 1 by driving it by hand next to an EUF solver. The fixture owns
 * the terms, both solvers, a table-backed model computer and a captured log. A typical case tells
 * atoms to both solvers, assumes literals in both, overrides some term values and then runs one
 * complete check on a fresh model, looking at the lemmas that come out. Equal values for two index
 * terms that EUF keeps apart are how a case provokes a conflict between reads. Atoms must be told
 * before they are assumed, and queued lemmas must be drained before a check whose own lemmas are
 * to be seen.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/proofs/proofmanager.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/arr/arrmodelcomputer.h"
#include "engine/theory/arr/arrsolver.h"
#include "engine/theory/arr/arrsolverinterface.h"
#include "engine/theory/arr/arrsolverlod.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/utils/logger.h"
#include "tests/engine/theory/arr/freshstats.h"

namespace drvk {
namespace {

// Model values of the EUF classes (each class valued by its representative),
// overridden by a table; a new model is due only when `pending` is set.
class ClassValues : public arr::ModelComputer {
 public:
  ClassValues(TermManager* m, EufSolverInterface* e) : mgr(m), euf(e) {}
  // Reading the flag also clears it, so setting it once yields a single new model and later checks
  // see none until it is set again.
  bool compute() override {
    const bool p = pending;
    pending = false;
    return p;
  }
  // The table is searched by the exact term, not by its class. An entry values[j] = i therefore
  // changes j alone, and it equals the value of i only while i is its own EUF representative.
  const Term_* operator()(const Term_* t) override {
    auto it = values.find(t);
    return it != values.end() ? it->second : euf->get_representative(t);
  }
  void notify(const Term_* t) override { notified.push_back(t); }
  std::int32_t get_hint(const Term_*) override { return -1; }
  const Term_* get_base_array_value(const Type* at) override {
    return mgr->make_array_const(
        at, mgr->make_constant(mgr->make_symbol("dflt", at->get_component(2))));
  }
  TermManager* mgr;
  EufSolverInterface* euf;
  bool pending = false;
  std::map<const Term_*, const Term_*> values;
  std::vector<const Term_*> notified;
};

// The adapter in mode 1 over a real EUF solver, driven by hand.
struct Lod {
  // Members are destroyed in reverse order, so both solvers go before mgr and cfg, whose addresses
  // they were given, and arr goes before the EUF solver it points to.
  Configuration cfg;
  TermManager mgr;
  std::unique_ptr<EufSolverInterface> euf;
  std::unique_ptr<ArrSolverInterface> arr;
  std::unique_ptr<ClassValues> mc;
  const Type* idx;
  const Type* elem;
  const Type* at;
  std::ostringstream log_text;
  Logger logger;

  explicit Lod(bool euf_on = true, const Type* index = nullptr) {
    // The solvers receive pointers into cfg, so the mode and proof settings are in place before
    // they are built. A test may still change an option afterwards, as the lazy lemma test does.
    cfg.theory.arr.mode = 1;
    cfg.theory.euf.enabled = euf_on;
    cfg.proof_generation = true;
    cfg.model_generation = true;
    idx = index != nullptr ? index : mgr.get_simple_type("I", false);
    elem = mgr.get_simple_type("E", false);
    at = mgr.get_array_type(idx, elem);
    euf = std::make_unique<EufSolverInterface>(&cfg.theory.euf, &mgr);
    arr =
        std::make_unique<ArrSolverInterface>(&cfg.theory.arr, &mgr, euf.get());
    mc = std::make_unique<ClassValues>(&mgr, euf.get());
    arr->set_model_computer(mc.get());
    // The log goes to a string so that a test can search it for the messages of the ARR section.
    logger.set_stream(&log_text);
    logger.set_verbosity(4);
    logger.enable_section("ARR");
    arr->set_logger(&logger);
  }
  const Term_* c(const std::string& name, const Type* t) {
    return mgr.make_constant(mgr.make_symbol(name, t));
  }
  // The result is the array adapter's answer; that of EUF is dropped.
  TellResult tell(const Term_* atom) {
    euf->tell_atom(atom);
    return arr->tell_atom(atom);
  }
  // TheoryLit takes a negation flag, hence !value: assuming an atom false gives a negated literal.
  // EUF has to accept the literal and pass its check first; if it fails, ASSERT_TRUE leaves only
  // this helper, the array adapter is not told, and the test body goes on.
  void assume(const Term_* atom, bool value) {
    const TheoryLit l(atom, !value);
    ASSERT_TRUE(euf->assume(l));
    ASSERT_TRUE(euf->check(false));
    arr->assume(l);
  }
  // Empties the queue in hand-out order, so element n is the n-th lemma. Each proof is fetched
  // right after its lemma and belongs to the caller, who must release it; it may be null.
  std::vector<std::vector<TheoryLit>> drain() {
    std::vector<std::vector<TheoryLit>> out;
    while (arr->has_lemmas()) {
      out.emplace_back();
      arr->get_lemma(out.back());
      proof::Proof* p = arr->get_lemma_proof(nullptr);
      if (p != nullptr) p->release();
    }
    return out;
  }
  // One complete check over a new model; the refinement lemmas it made.
  std::vector<std::vector<TheoryLit>> refine() {
    // Lemmas queued at registration, such as write lemmas, are thrown away here, so the returned
    // ones come from this check alone.
    drain();
    // Without this flag compute() returns false and the check examines nothing.
    mc->pending = true;
    EXPECT_TRUE(arr->check(false));
    return drain();
  }
  TheoryLit pos(const Term_* a, const Term_* b) {
    return TheoryLit(mgr.make_equal(a, b), false);
  }
  TheoryLit neg(const Term_* a, const Term_* b) {
    return TheoryLit(mgr.make_equal(a, b), true);
  }
};

bool has(const std::vector<TheoryLit>& l, TheoryLit x) {
  for (TheoryLit y : l) {
    if (y == x) return true;
  }
  return false;
}

// The literal of (= a b) or of (= b a).
bool has_eq(Lod& r, const std::vector<TheoryLit>& l, const Term_* a,
            const Term_* b, bool negated) {
  // The two orientations can be different terms, and which one the solver builds is not part of
  // what the tests fix.
  return has(l, TheoryLit(r.mgr.make_equal(a, b), negated)) ||
         has(l, TheoryLit(r.mgr.make_equal(b, a), negated));
}

std::string text(const Lod& r, const std::vector<TheoryLit>& l) {
  std::ostringstream o;
  for (TheoryLit x : l) o << outtlit{&r.mgr, x} << " ";
  return o.str();
}

TEST(ArrLod, TextsOfTheEngine) {
  Lod r;
  const Term_* a = r.c("a", r.at);
  const Term_* b = r.c("b", r.at);
  const Term_* i = r.c("i", r.idx);
  const Term_* rd = r.mgr.make_array_read(a, i);
  const Term_* eq = r.mgr.make_equal(a, b);
  // The last test reads the entry at index 3 of these statistics after a conflict in EUF.
  expect_fresh_stats(r.arr->get_stats(),
                     {"write lemmas added", "ext lemmas added",
                      "refinement lemmas added", "euf conflicts"});
  // Fields are the read, the array it has reached, the array it came from and the kind of step. A
  // null third field prints as "p:X" with no id, while the UP entry below prints the shallow text
  // and id of a there.
  const arr::ArraySolverLOD::ToCheck init{rd, a, nullptr,
                                          arr::ArraySolverLOD::INIT};
  const arr::ArraySolverLOD::ToCheck up{rd, b, a, arr::ArraySolverLOD::UP};
  const std::string ids[] = {std::to_string(rd->get_id()),
                             std::to_string(a->get_id()),
                             std::to_string(b->get_id())};
  const std::string rs = rd->to_shallow_str();
  const struct {
    std::string got, want;
  } cases[] = {
      {init.to_str(), "[r:" + rs + " (" + ids[0] +
                          ")  c:" + a->to_shallow_str() + " (" + ids[1] +
                          ")  p:X t: INIT ]"},
      {up.to_str(), "[r:" + rs + " (" + ids[0] + ")  c:" + b->to_shallow_str() +
                        " (" + ids[2] + ")  p:" + a->to_shallow_str() + " (" +
                        ids[1] + ")  t: UP ]"},
  };
  for (const auto& cs : cases) EXPECT_EQ(cs.got, cs.want);

  r.tell(eq);
  // The write nested under this read is what makes the write lemma; the equality told before it
  // makes the extensionality lemma and its witness.
  r.tell(r.mgr.make_equal(
      r.mgr.make_array_read(r.mgr.make_array_write(a, i, r.c("e", r.elem)), i),
      r.c("f", r.elem)));
  // The witness is named after the id of the equality. Nothing else holds that name here, so the
  // plain spelling is expected.
  const std::string witness = ".array_witness" + std::to_string(eq->get_id());
  EXPECT_NE(r.mgr.get_signature()->get_symbol(witness.c_str()), nullptr);
  r.drain();
  const std::string log = r.log_text.str();
  for (const char* t : {"Generate Write Lemma: ", "Generate Ext Lemm: "}) {
    EXPECT_NE(log.find(t), std::string::npos) << t << "\n" << log;
  }
}

TEST(ArrLod, RegistrationAndLemmaHandOut) {
  Lod r;
  TermManager& m = r.mgr;
  const Term_* a = r.c("a", r.at);
  const Term_* b = r.c("b", r.at);
  const Term_* i = r.c("i", r.idx);
  const Term_* e = r.c("e", r.elem);
  const Term_* f = r.c("f", r.elem);
  const Term_* eq = m.make_equal(a, b);
  // A user constant spelled as the witness of (= a b), of another sort.
  const std::string wname = ".array_witness" + std::to_string(eq->get_id());
  // This must exist before eq is told, since the witness is made at that point and has to find the
  // name taken. With the element sort, a captured symbol could not serve as an index.
  const Term_* user = r.c(wname, r.elem);
  const Term_* w = m.make_array_write(a, i, e);
  const Term_* rw = m.make_equal(m.make_array_read(w, i), f);
  const struct {
    const Term_* atom;
    bool owned;
  } cases[] = {
      {m.make_equal(e, f), false},
      {m.make_equal(m.make_array_read(a, i), e), true},
      {eq, true},
      {eq, true},  // told again: no second witness nor lemma
      {rw, true},
      {m.make_equal(m.make_array_read(w, r.c("j", r.idx)), e), true},
  };
  // An equality between plain elements is of interest but not owned, while atoms containing reads,
  // writes or array equalities are owned. The write w occurs in two of the atoms and still gives
  // one write lemma.
  for (const auto& cs : cases) {
    const TellResult t = r.tell(cs.atom);
    EXPECT_EQ(t.owned, cs.owned) << cs.atom->to_str();
    EXPECT_TRUE(t.interested) << cs.atom->to_str();
  }
  // One write lemma, then one extensionality lemma, numbered in order.
  std::vector<TheoryLit> lits;
  ASSERT_TRUE(r.arr->has_lemmas());
  EXPECT_EQ(r.arr->get_lemma(lits).data, reinterpret_cast<void*>(1));
  ASSERT_EQ(lits.size(), 1u);
  // Reading a write at its own index gives the written element with no condition, so the lemma is
  // a unit clause. It comes first although eq was told before the write.
  EXPECT_EQ(lits[0],
            TheoryLit(m.make_equal(arr::make_read(&m, w, i), e), false));
  proof::Proof* wp = r.arr->get_lemma_proof(nullptr);
  EXPECT_NE(dynamic_cast<arr::WriteProof*>(wp), nullptr);
  // A proof is handed out once: the first call passes it to the caller, and a second call gives
  // null.
  EXPECT_EQ(r.arr->get_lemma_proof(nullptr), nullptr);
  wp->release();
  EXPECT_EQ(r.arr->get_lemma(lits).data, reinterpret_cast<void*>(2));
  ASSERT_EQ(lits.size(), 2u);
  // The clause says that a and b differ at the witness index or are equal. get_lemma replaces the
  // contents of the vector, so lits[0] is now the literal over the two reads, and the index of its
  // first read is the witness.
  EXPECT_EQ(lits[1], TheoryLit(eq, false));
  EXPECT_FALSE(r.arr->has_lemmas());
  const Term_* rb = lits[0].atom()->get_child(0);
  const Term_* k = rb->get_child(1);
  EXPECT_NE(k, user) << "the user's symbol was captured";
  EXPECT_EQ(k->get_type(), r.idx);
  // The proof names its witness, so the external proof can be made.
  proof::Proof* p = r.arr->get_lemma_proof(nullptr);
  auto* ep = dynamic_cast<arr::ExtProof*>(p);
  ASSERT_NE(ep, nullptr);
  EXPECT_EQ(ep->witness, k);
  ProofManager pm;
  ExternalProof* x = r.arr->get_external_proof(&pm, p);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->get_rule(), "arr-ext");
  EXPECT_EQ(x->get_children().size(), 3u);
  p->release();
  // The pending lemma of a retracted equality is dropped at the next pop;
  // told again, the equality keeps its witness.
  auto retract = [&] {
    // The retraction sits inside a point of its own because the pending lemma goes away at the
    // pop, not at retract_atom.
    r.arr->push_backtrack_point();
    r.arr->retract_atom(eq);
    r.arr->pop_backtrack_point();
  };
  retract();
  r.tell(eq);
  EXPECT_TRUE(r.arr->has_lemmas());
  // This time the lemma is still queued, unlike in the first retraction, where it had already been
  // handed out.
  retract();
  EXPECT_FALSE(r.arr->has_lemmas());
  r.tell(eq);
  ASSERT_TRUE(r.arr->has_lemmas());
  r.arr->get_lemma(lits);
  EXPECT_EQ(lits[0].atom()->get_child(0)->get_child(1), k);
  EXPECT_EQ(r.arr->equal_in_model(a, b), l_Undef);
}

// A pop takes away the clauses over the variables of its point, so the
// write and extensionality lemmas handed out while it was open come back
// for the terms still registered; those of terms retracted in it, and those
// handed out with no point open, do not.
TEST(ArrLod, LemmasHandedOutInAPoppedPointComeBack) {
  Lod r;
  TermManager& m = r.mgr;
  const Term_* a = r.c("a", r.at);
  const Term_* i = r.c("i", r.idx);
  const Term_* e = r.c("e", r.elem);
  const Term_* eq = m.make_equal(a, r.c("b", r.at));
  const Term_* kept =
      m.make_equal(m.make_array_read(m.make_array_write(a, i, e), i), e);
  r.tell(eq);
  r.tell(kept);
  // eq and kept are told before this point and outlive its pop, but their lemmas are taken while
  // it is open. The atom gone is told inside it.
  r.arr->push_backtrack_point();
  const Term_* gone = m.make_equal(
      m.make_array_read(m.make_array_write(a, r.c("j", r.idx), e), i), e);
  r.tell(gone);
  const auto first = r.drain();
  // The order is the write lemma of gone, the write lemma of kept, then the extensionality lemma
  // of eq. After the pop the last two return in the same order, hence the comparison of again[0]
  // with first[1] and of again[1] with first[2].
  ASSERT_EQ(first.size(), 3u);
  r.arr->retract_atom(gone);
  r.arr->pop_backtrack_point();
  const auto again = r.drain();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0], first[1]) << text(r, again[0]);
  EXPECT_EQ(again[1], first[2]) << text(r, again[1]);
  // The lemmas in again were taken with no point open, so an empty push and pop must not bring
  // them back.
  r.arr->push_backtrack_point();
  r.arr->pop_backtrack_point();
  EXPECT_FALSE(r.arr->has_lemmas());
}

// Refinement lemmas, each built from the paths of two reads that meet with
// equal index values and different values.
TEST(ArrLod, RefinementLemmas) {
  {  // a read of an array equal to a constant array
    Lod r;
    TermManager& m = r.mgr;
    const Term_* b = r.c("b", r.at);
    const Term_* z = r.c("z", r.elem);
    const Term_* cz = m.make_array_const(r.at, z);
    const Term_* rd = m.make_array_read(b, r.c("i", r.idx));
    const Term_* beq = m.make_equal(b, cz);
    r.tell(beq);
    r.tell(m.make_equal(rd, r.c("one", r.elem)));
    // The read of b reaches the constant array through this equality, whose negation becomes the
    // reason in the lemma. There it meets element z, while the read is valued by the class it
    // shares with "one", so the values differ.
    r.assume(beq, true);
    r.assume(m.make_equal(rd, r.c("one", r.elem)), true);
    const auto ls = r.refine();
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0],
              (std::vector<TheoryLit>{TheoryLit(beq, true), r.pos(z, rd)}))
        << text(r, ls[0]);
  }
  {  // two reads of one array whose indices have one value
    Lod r;
    TermManager& m = r.mgr;
    const Term_* a = r.c("a", r.at);
    const Term_* i = r.c("i", r.idx);
    const Term_* j = r.c("j", r.idx);
    const Term_* ri = m.make_array_read(a, i);
    const Term_* rj = m.make_array_read(a, j);
    r.tell(m.make_equal(ri, rj));
    r.assume(m.make_equal(ri, rj), false);
    // EUF keeps i and j apart, but the model now gives both the value i. The two reads of a then
    // clash, and the lemma says that i and j differ or the reads are equal.
    r.mc->values[j] = i;
    const auto ls = r.refine();
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0].size(), 2u) << text(r, ls[0]);
    EXPECT_TRUE(has_eq(r, ls[0], i, j, true)) << text(r, ls[0]);
    EXPECT_TRUE(has_eq(r, ls[0], ri, rj, false)) << text(r, ls[0]);
  }
  {  // a read passing down a write needs the write's index to differ; the
     // literal saying so is in every lemma of that conflict, also in later
     // checks
    Lod r;
    TermManager& m = r.mgr;
    const Term_* a = r.c("a", r.at);
    const Term_* i = r.c("i", r.idx);
    const Term_* j = r.c("j", r.idx);
    const Term_* k = r.c("k", r.idx);
    const Term_* w = m.make_array_write(a, k, r.c("e", r.elem));
    const Term_* rw = m.make_array_read(w, i);
    const Term_* ra = m.make_array_read(a, j);
    const Term_* atom = m.make_equal(rw, ra);
    r.tell(atom);
    r.assume(atom, false);
    // With j valued as i, and k keeping a value of its own, the read of w at i passes the write at
    // k and meets the read of a at j.
    r.mc->values[j] = i;
    for (int round = 0; round < 2; ++round) {
      const auto ls = r.refine();
      ASSERT_EQ(ls.size(), 1u) << "round " << round;
      const auto& l = ls[0];
      EXPECT_TRUE(has_eq(r, l, rw, ra, false) && has_eq(r, l, i, j, true))
          << text(r, l);
      // Either read may be the one that crosses the write, down from w or up from a, so the index
      // compared with k may be i or j.
      EXPECT_TRUE(has_eq(r, l, i, k, false) || has_eq(r, l, j, k, false))
          << "round " << round << ": " << text(r, l);
    }
  }
}

// Reads are taken by decision level; with lazy lemmas a check keeps only
// the first conflict's lemma.
TEST(ArrLod, LazyLemmasStopAtTheFirstLevelWithAConflict) {
  for (bool lazy : {false, true}) {
    Lod r;
    r.cfg.theory.arr.lazy_lemmas = lazy;
    TermManager& m = r.mgr;
    const Term_* i = r.c("i", r.idx);
    const Term_* j = r.c("j", r.idx);
    r.mc->values[j] = i;
    for (const char* name : {"a", "b"}) {
      const Term_* x = r.c(name, r.at);
      const Term_* atom =
          m.make_equal(m.make_array_read(x, i), m.make_array_read(x, j));
      r.tell(atom);
      // Both solvers open a level so that their levels stay in step. The atom over a is assumed at
      // level 1 and the one over b at level 2; each array gives one conflict, so a lazy check
      // stops after level 1 with one lemma and an eager one returns two.
      r.euf->new_decision_level();
      r.arr->new_decision_level();
      r.assume(atom, false);
    }
    EXPECT_EQ(r.refine().size(), lazy ? 1u : 2u) << "lazy " << lazy;
  }
}

// Arrays over different constant bases in one class: their default
// elements must agree, unless a finite index sort lets the writes cover it.
TEST(ArrLod, DefaultElementsAgreeUnlessTheWritesMayCoverTheIndexSort) {
  struct Case {
    bool finite;
    int writes;
    bool agree;
  };
  // A 1-bit index sort has two values. One write leaves an index where both arrays show their
  // defaults, so x and y must agree; two writes, say at 0 and 1, can hide the default x
  // completely, so no such lemma may appear. Over the uninterpreted sort two writes are never
  // taken to cover it.
  for (const Case& k : {Case{false, 2, true}, Case{true, 1, true},
                        Case{true, 2, false}}) {
    Lod r(true, nullptr);
    TermManager& m = r.mgr;
    const Type* idx = k.finite ? m.get_bv_type(1) : r.idx;
    const Type* at = m.get_array_type(idx, r.elem);
    const Term_* x = r.c("x", r.elem);
    const Term_* y = r.c("y", r.elem);
    const Term_* cx = m.make_array_const(at, x);
    for (int n = 0; n < k.writes; ++n) {
      cx = m.make_array_write(cx, r.c("p" + std::to_string(n), idx),
                              r.c("e", r.elem));
    }
    const Term_* cy = m.make_array_const(at, y);
    const Term_* eq = m.make_equal(cx, cy);
    r.tell(eq);
    r.assume(eq, true);
    bool found = false;
    // Other lemmas may come from the same check, so it is enough that one of them holds both the
    // negated array equality and the equality of the defaults.
    for (const auto& l : r.refine()) {
      found |= has(l, TheoryLit(eq, true)) && has_eq(r, l, x, y, false);
    }
    EXPECT_EQ(found, k.agree) << k.finite << " " << k.writes;
  }
}

TEST(ArrLod, ChecksWithoutModelAndWithTheEnginesOwnEuf) {
  {
    Lod r;
    const Term_* a = r.c("a", r.at);
    const Term_* rd = r.mgr.make_array_read(a, r.c("i", r.idx));
    r.tell(r.mgr.make_equal(rd, r.c("e", r.elem)));
    // The queue is emptied first so that the final test of has_lemmas speaks for the two checks
    // alone.
    r.drain();
    EXPECT_TRUE(r.arr->check(true));
    EXPECT_TRUE(r.arr->check(false));  // no new model: nothing examined
    EXPECT_FALSE(r.arr->has_lemmas());
  }
  {
    Lod r(false);
    const Term_* a = r.c("a", r.at);
    const Term_* b = r.c("b", r.at);
    const Term_* d = r.c("d", r.at);
    const Term_* ab = r.mgr.make_equal(a, b);
    const Term_* bd = r.mgr.make_equal(b, d);
    const Term_* ad = r.mgr.make_equal(a, d);
    // Atoms and literals go to the array adapter only, so the outer EUF solver knows nothing of
    // them and the conflict must be found behind the adapter. The literals a = b, b = d and a /= d
    // contradict each other by transitivity.
    for (const Term_* t : {ab, bd, ad}) r.arr->tell_atom(t);
    r.arr->new_decision_level();
    r.arr->assume(TheoryLit(ab, false));
    r.arr->assume(TheoryLit(bd, false));
    r.arr->assume(TheoryLit(ad, true));
    EXPECT_FALSE(r.arr->check(true));
    std::vector<TheoryLit> conflict;
    r.arr->get_conflict(conflict);
    EXPECT_FALSE(conflict.empty());
    EXPECT_EQ(r.arr->get_stats()[3].second, "1");
    // All three literals were assumed at level 1, so going back to level 0 removes the
    // contradiction and the same check passes again.
    r.arr->cancel_until(0);
    EXPECT_TRUE(r.arr->check(true));
  }
}

}  // namespace
}  // namespace drvk

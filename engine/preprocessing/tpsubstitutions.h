#pragma once

#include <string>
#include <vector>

#include "engine/preprocessing/toplevelpropagator.h"

namespace drvk::tpsubst {

using Check = ToplevelPropagator::subst_check_fun;

// x = t and t = x for an eligible constant x not inside t.
class EqSubst : public Check {
 public:
  explicit EqSubst(bool values_only = false) : values_only_(values_only) {}
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val, bool* keep) override;
  std::string get_signature() override { return "EqSubst"; }

 private:
  bool is_value(TermManager* mgr, const Term_* t);
  bool try_side(ToplevelPropagator* tp, TermManager* mgr, const Term_* x,
                const Term_* y, const Term_** var, const Term_** val);

  bool values_only_;
  std::vector<bool> marks_;
};

// A linear sum equated to a term, solved for one of its summands.
class RatPolyEqSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  bool is_expensive() const override { return true; }
  std::string get_signature() override { return "RatPolyEqSubst"; }

 private:
  std::vector<const Term_*> stack_;
};

// (iff x f) defines the Boolean constant x.
class IffSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  std::string get_signature() override { return "IffSubst"; }
};

// (not (iff x f)) defines x as (not f).
class NotIffSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  std::string get_signature() override { return "NotIffSubst"; }
};

// A Boolean constant conjunct p gives p := true.
class BoolConstSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  std::string get_signature() override { return "BoolConstSubst"; }
};

// (not p) gives p := false.
class NegBoolConstSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  std::string get_signature() override { return "NegBoolConstSubst"; }
};

// (zero_extend x) = c, resp. (sign_extend x) = c, gives x := the low bits
// of c; the equation itself stays and decides whether the high bits fit.
class BVZextEqSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  std::string get_signature() override { return "BVZextEqSubst"; }
};
class BVSextEqSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  std::string get_signature() override { return "BVSextEqSubst"; }
};

// extract[m:l](x) = c gives x := (concat H c L) with fresh constants for
// the bits outside the extraction.
class BVSelectEqSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  std::string get_signature() override { return "BVSelectEqSubst"; }
};

// (not (= b c)) over one bit, with c a numeral, gives b := (bvnot c).
class BVDiseqOneSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) override;
  std::string get_signature() override { return "BVDiseqOneSubst"; }
};

// (select A i) = o with a numeral i and no read in o: the read itself is
// replaced by o, and the equation stays asserted.
class ArrayReadEqSubst : public Check {
 public:
  using Check::operator();
  bool operator()(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val, bool* keep) override;
  std::string get_signature() override { return "ArrayReadEqSubst"; }
};

// Registers one of each standard checker, in their fixed order.
void register_standard_substitutions(ToplevelPropagator* tp);

}  // namespace drvk::tpsubst

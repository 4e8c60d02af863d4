#pragma once

#include <vector>

#include "engine/preprocessing/constraintencoder.h"
#include "engine/preprocessing/freshsymboltable.h"
#include "engine/terms/symboltag.h"
#include "engine/terms/term.h"

namespace drvk {

class TermManager;

// The encoders of the arithmetic, conversion, bit-vector and floating-point
// operators (the term if-then-else encoder is in termiteencoder.h).

#define DRVK_DECLARE_ENCODER(Name)                                        \
  bool operator()(TermManager* mgr, const Term_* t, const Term_*& result, \
                  std::vector<const Term_*>& constraints,                 \
                  ConstraintEncoder::TermSet& added) override

// floor(x): t <= x < t + 1.
class FloorEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::FLOOR; }
  DRVK_DECLARE_ENCODER(FloorEncoder);
};

// x = y (mod m) through two fresh integers.
class IntModCongrEncoder : public ConstraintEncoder::enc_fun {
 public:
  explicit IntModCongrEncoder(FreshSymbolTable* names) : names_(names) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::INT_MOD_CONGR; }
  DRVK_DECLARE_ENCODER(IntModCongrEncoder);

 private:
  FreshSymbolTable* names_;
};

// a * ite(c, n1, n2) over numerals: one case per branch.
class TimesIteEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::TIMES; }
  DRVK_DECLARE_ENCODER(TimesIteEncoder);
};

// The signs of a non-linear product.
class TimesZeroLineEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::TIMES; }
  DRVK_DECLARE_ENCODER(TimesZeroLineEncoder);
};

// x / y: y * t = x unless y = 0.
class DivideEncoder : public ConstraintEncoder::enc_fun {
 public:
  DivideEncoder(bool div_by_zero_uf, FreshSymbolTable* names)
      : div_by_zero_uf_(div_by_zero_uf), names_(names) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::DIVIDE; }
  DRVK_DECLARE_ENCODER(DivideEncoder);

 private:
  bool div_by_zero_uf_;
  FreshSymbolTable* names_;
  const Symbol* div_by_zero_ = nullptr;
};

// pow(x, y): roots by their powers, other exponents through exp and log.
class PowEncoder : public ConstraintEncoder::enc_fun {
 public:
  explicit PowEncoder(FreshSymbolTable* names) : names_(names) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::POW; }
  DRVK_DECLARE_ENCODER(PowEncoder);

 private:
  FreshSymbolTable* names_;
};

// log(x): exp(t) = x for positive x.
class LogEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::LOG; }
  DRVK_DECLARE_ENCODER(LogEncoder);
};

// asin(x): sin(t) = x with t in [-pi/2, pi/2] for x in [-1, 1].
class ASinEncoder : public ConstraintEncoder::enc_fun {
 public:
  SymbolTag::tag get_tag() const override { return SymbolTag::ASIN; }
  DRVK_DECLARE_ENCODER(ASinEncoder);
};

// int2bv through the bit sums of t and of its negation.
class IntToBvEncoder : public ConstraintEncoder::enc_fun {
 public:
  explicit IntToBvEncoder(FreshSymbolTable* names) : names_(names) {}
  SymbolTag::tag get_tag() const override { return SymbolTag::INT_TO_BV; }
  DRVK_DECLARE_ENCODER(IntToBvEncoder);

 private:
  FreshSymbolTable* names_;
};

// ubv2int and sbv2int as bit sums.
class IntFromBvEncoder : public ConstraintEncoder::enc_fun {
 public:
  explicit IntFromBvEncoder(SymbolTag::tag tag) : tag_(tag) {}
  SymbolTag::tag get_tag() const override { return tag_; }
  DRVK_DECLARE_ENCODER(IntFromBvEncoder);

 private:
  SymbolTag::tag tag_;
};

// Division and remainder by zero as an uninterpreted function per width.
class BvDivEncoder : public ConstraintEncoder::enc_fun {
 public:
  BvDivEncoder(SymbolTag::tag tag, FreshSymbolTable* names)
      : tag_(tag), names_(names) {}
  SymbolTag::tag get_tag() const override { return tag_; }
  DRVK_DECLARE_ENCODER(BvDivEncoder);

 private:
  SymbolTag::tag tag_;
  FreshSymbolTable* names_;
  hsh::HashMap<std::uint64_t, const Symbol*> functions_;
};

// fp.min / fp.max of two zeros of opposite sign as an uninterpreted
// function per format.
class FpMinMaxEncoder : public ConstraintEncoder::enc_fun {
 public:
  FpMinMaxEncoder(SymbolTag::tag tag, FreshSymbolTable* names)
      : tag_(tag), names_(names) {}
  SymbolTag::tag get_tag() const override { return tag_; }
  DRVK_DECLARE_ENCODER(FpMinMaxEncoder);

 private:
  SymbolTag::tag tag_;
  FreshSymbolTable* names_;
};

// fp.to_sbv / fp.to_ubv out of range as an uninterpreted function.
class FpToBvEncoder : public ConstraintEncoder::enc_fun {
 public:
  FpToBvEncoder(SymbolTag::tag tag, FreshSymbolTable* names)
      : tag_(tag), names_(names) {}
  SymbolTag::tag get_tag() const override { return tag_; }
  DRVK_DECLARE_ENCODER(FpToBvEncoder);

 private:
  SymbolTag::tag tag_;
  FreshSymbolTable* names_;
};

#undef DRVK_DECLARE_ENCODER

}  // namespace drvk

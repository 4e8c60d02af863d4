// Floating-point functors.
#include "engine/preprocessing/termsimplifications.h"

namespace drvk::termsimpl {

#define DRVK_FP_PLAIN(name)                                              \
  const Term_* name::operator()(TermManager* mgr, const Symbol* s,       \
                                const std::vector<const Term_*>& args) { \
    return mgr->do_make_term(s, args);                                   \
  }
DRVK_FP_PLAIN(FpAddSimpl)
DRVK_FP_PLAIN(FpSubSimpl)
DRVK_FP_PLAIN(FpMulSimpl)
DRVK_FP_PLAIN(FpDivSimpl)
DRVK_FP_PLAIN(FpSqrtSimpl)
DRVK_FP_PLAIN(FpNegSimpl)
DRVK_FP_PLAIN(FpCastSimpl)
DRVK_FP_PLAIN(FpRoundToIntSimpl)
DRVK_FP_PLAIN(FpAbsSimpl)
DRVK_FP_PLAIN(FpMinSimpl)
DRVK_FP_PLAIN(FpMaxSimpl)
DRVK_FP_PLAIN(FpEqSimpl)
DRVK_FP_PLAIN(FpLtSimpl)
DRVK_FP_PLAIN(FpLeSimpl)
DRVK_FP_PLAIN(FpToSBvSimpl)
DRVK_FP_PLAIN(FpToUBvSimpl)
DRVK_FP_PLAIN(FpFromSBvSimpl)
DRVK_FP_PLAIN(FpFromUBvSimpl)
DRVK_FP_PLAIN(FpAsIEEEBvSimpl)
DRVK_FP_PLAIN(FpFromIEEEBvSimpl)
DRVK_FP_PLAIN(FpIsNaNSimpl)
DRVK_FP_PLAIN(FpIsInfSimpl)
DRVK_FP_PLAIN(FpIsZeroSimpl)
DRVK_FP_PLAIN(FpIsSubnormalSimpl)
DRVK_FP_PLAIN(FpIsNormalSimpl)
DRVK_FP_PLAIN(FpIsNegSimpl)
DRVK_FP_PLAIN(FpIsPosSimpl)
#undef DRVK_FP_PLAIN

}  // namespace drvk::termsimpl

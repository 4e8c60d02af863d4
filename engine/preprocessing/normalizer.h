#pragma once

namespace drvk {

class Configuration;
class RewriteStack;
class TermNormalizer;

// Equips `normalizer` with the preprocessing rewrite rules chosen by the
// bits of "preprocessor.simplification" (2 bit-vector, 4 array, 8 global,
// 16 arithmetic, 32 pseudo-Boolean rules), in their priority order. The
// normaliser owns the rules. `stack` (may be null) receives the steps of the
// rules that remove terms.
void register_preprocessing_normalizations(Configuration* config,
                                           TermNormalizer* normalizer,
                                           RewriteStack* stack);

}  // namespace drvk

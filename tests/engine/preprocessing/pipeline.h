#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/preprocessing/constraintencoder.h"
#include "engine/preprocessing/freecoder.h"
#include "engine/preprocessing/nnfgenerator.h"
#include "engine/preprocessing/normalizer.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/preprocessing/termnormalizer.h"
#include "engine/preprocessing/toplevelpropagator.h"

namespace drvk::testing {

// The preprocessing stages in the order an asserted formula meets them,
// built from a configuration as a solver environment builds them.
class Pipeline {
 public:
  struct Stage {
    std::string name;
    const Term_* in;
    const Term_* out;
  };

  Pipeline(TermManager* mgr, const Configuration& config);

  // Runs the stages on `f`; `stages` receives each stage's input and
  // output. Returns the formula to assert.
  const Term_* assert_formula(const Term_* f, std::vector<Stage>* stages);
  void push();
  void pop();

  ToplevelPropagator* get_propagator() { return tp_.get(); }
  FreeCoder* get_free_coder() { return fc_.get(); }
  ConstraintEncoder& get_encoder() { return enc_; }
  RewriteStack& get_stack() { return stack_; }

 private:
  TermManager* mgr_;
  Configuration config_;
  RewriteStack stack_;
  std::unique_ptr<ToplevelPropagator> tp_;
  std::unique_ptr<TermNormalizer> norm_;
  std::unique_ptr<FreeCoder> fc_;
  ConstraintEncoder enc_;
  std::unique_ptr<NNFGenerator> nnf_;
};

ConstraintEncoder::config encoder_config(const Configuration& c);

}  // namespace drvk::testing

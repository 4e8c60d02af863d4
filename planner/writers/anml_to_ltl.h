#pragma once

#include <memory>

#include "planner/writers/anml_to_smv.h"

namespace vesko::model {
class ActionImpl;
}

namespace vesko::ltl {

class LtlEncoder;

// The translator of an LTL encoder, bound to one action or (with an empty
// action) to the problem: fluent and instance references become the
// encoder's variables and instance numbers; inside an action the start,
// end and duration anchors become its start variable, start plus duration
// and its duration variable; at problem level the start is 0 and the end
// is the end-of-time variable. Raises InternalError for a fluent, instance
// or action the encoder does not know, and for a duration outside actions.
class AnmlToLtl : public AnmlToSmv {
 public:
  AnmlToLtl(Environment& env, LtlEncoder& encoder,
            std::shared_ptr<model::ActionImpl> action);
  ~AnmlToLtl() override;

  Node* walk_start(Node* e) const override;
  Node* walk_end(Node* e) const override;
  Node* walk_duration(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_instance_reference(Node* e) const override;

 private:
  Node* start_var() const;
  Node* duration_var() const;

  LtlEncoder& encoder_;
  std::shared_ptr<model::ActionImpl> action_;
};

}  // namespace vesko::ltl

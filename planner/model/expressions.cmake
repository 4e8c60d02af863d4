# Numbers, errors and log, nodes, the expression factory, walkers, printer,
# type checker, simplifier and normal forms.
set(model_expression_sources
  numbers.cpp
  errors.cpp
  log.cpp
)

# Numbers, errors and log, nodes, the expression factory, walkers, printer,
# type checker, simplifier and normal forms.
set(model_expression_sources
  numbers.cpp
  errors.cpp
  log.cpp
  node.cpp
  expression_factory.cpp
  expression_printer.cpp
  expression_identity.cpp
  expression_substituter.cpp
  expression_free_vars.cpp
  expression_simplifier.cpp
  to_dnf.cpp
)

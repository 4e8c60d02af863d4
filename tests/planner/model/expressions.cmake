set(model_expression_tests
  numbers_test.cpp
  errors_test.cpp
  node_test.cpp
)

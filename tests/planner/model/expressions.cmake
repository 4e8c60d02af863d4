set(model_expression_tests
  numbers_test.cpp
  errors_test.cpp
)

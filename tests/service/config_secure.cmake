plimora_add_test(config_secure_tests
  SOURCES config_secure_test.cpp
  LIBS plimora_config OpenSSL::Crypto)
add_dependencies(config_secure_tests plimora-config)

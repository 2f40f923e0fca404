# The build tree's own installer signing key and the stand-in installer it signs. The private key
# stays in <build>/test-signing; the public key becomes the default trusted signer of this build
# (generated/installer_test_key.h) unless OSTREVA_INSTALLER_PUBLIC_KEY names the real one.
# Targets: ostreva_test_signing_key (the key and its header) and ostreva_test_installer (the
# installer and its ".sig", served by the simulator).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

set(OSTREVA_TEST_SIGNING_DIR ${CMAKE_BINARY_DIR}/test-signing)
set(OSTREVA_TEST_INSTALLER ${OSTREVA_TEST_SIGNING_DIR}/installer/${OSTREVA_INSTALLER_FILE} CACHE INTERNAL "The stand-in installer")
set(_key ${OSTREVA_TEST_SIGNING_DIR}/secret.key)
set(_key_header ${CMAKE_BINARY_DIR}/generated/installer_test_key.h)

add_executable(ostreva-test-signer ${CMAKE_SOURCE_DIR}/sim/tools/test_signer.cpp)
target_compile_features(ostreva-test-signer PRIVATE cxx_std_20)
target_link_libraries(ostreva-test-signer PRIVATE PkgConfig::SODIUM)
set_target_properties(ostreva-test-signer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OSTREVA_TEST_SIGNING_DIR})

add_custom_command(OUTPUT ${_key} ${_key_header}
  COMMAND ostreva-test-signer keygen ${_key} ${_key_header}
  DEPENDS ostreva-test-signer
  COMMENT "Installer test signing key (kept in the build tree)")
add_custom_target(ostreva_test_signing_key DEPENDS ${_key} ${_key_header})

# Padded behind its last command to a realistic size, so that a download arrives in many pieces.
string(REPEAT "# padding ........................................................\n" 8192 OSTREVA_INSTALLER_PADDING)
configure_file(${CMAKE_SOURCE_DIR}/sim/tools/test_installer.sh.in ${OSTREVA_TEST_INSTALLER} @ONLY)
add_custom_command(OUTPUT ${OSTREVA_TEST_INSTALLER}.sig
  COMMAND ostreva-test-signer sign ${_key} ${OSTREVA_TEST_INSTALLER} ${OSTREVA_TEST_INSTALLER}.sig
  DEPENDS ostreva-test-signer ${_key} ${OSTREVA_TEST_INSTALLER}
  COMMENT "Signing the stand-in installer")
add_custom_target(ostreva_test_installer ALL DEPENDS ${OSTREVA_TEST_INSTALLER}.sig ostreva_test_signing_key)

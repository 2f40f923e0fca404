# Addresses outside the program and the access token are fixed per build. The defaults
# point at the stand-in server (ostreva-sim) on loopback; a release build overrides them.
set(OSTREVA_SERVER_ADDRESS "http://127.0.0.1:8080" CACHE STRING "Vendor web server: scheme and host, no trailing slash")
set(OSTREVA_DOWNLOAD_ADDRESS "http://127.0.0.1:8080" CACHE STRING "Installer download: scheme and host")
set(OSTREVA_ECHO_SERVICE "http://127.0.0.1:8080/echo" CACHE STRING "Public-address echo service")
set(OSTREVA_CONNECTIVITY_HOST "localhost" CACHE STRING "Host name looked up to test connectivity")
set(OSTREVA_LICENCE_PAGE "http://127.0.0.1:8080/licenses/LICENSE-2.0.txt" CACHE STRING "Apache License 2.0 text")
# A module in access-point mode (release: 192.168.4.1:80 and 192.168.4.). The default address is
# the simulator's access-point module (ostreva-sim --access-point 127.0.4.1:8041).
set(OSTREVA_AP_MODULE_ADDRESS "127.0.4.1:8041" CACHE STRING "Module in access-point mode: host:port")
set(OSTREVA_AP_PREFIX "192.168.4." CACHE STRING "Start of the addresses the module's access point hands out")
# A demo build (scripts/run with OSTREVA_WIFI_DEMO=1) sees one more interface address, in the
# access point's network, so that the Wi-Fi setup shows its form and sends to the simulator's
# access-point module. Off in every other build.
option(OSTREVA_WIFI_DEMO "Demo build: the program sees the address <OSTREVA_AP_PREFIX>23 as its own" OFF)
if(OSTREVA_WIFI_DEMO)
  set(OSTREVA_DEMO_INTERFACE_ADDRESS "${OSTREVA_AP_PREFIX}23")
else()
  set(OSTREVA_DEMO_INTERFACE_ADDRESS "")
endif()
# The statistics dashboard is always fetched over https from the server's host in a release
# (https://<server host>); by default it is the stand-in server's own page.
set(OSTREVA_STATISTICS_ORIGIN "${OSTREVA_SERVER_ADDRESS}" CACHE STRING "Statistics dashboard: scheme and host, no trailing slash")

# The token is never written in a source file. Unless the builder gives one, each build tree
# draws its own (letters and digits around one underscore, 14 characters); the simulator built
# in the same tree accepts exactly that value.
if(NOT DEFINED CACHE{OSTREVA_ACCESS_TOKEN})
  string(RANDOM LENGTH 6 ALPHABET "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789" _tok_a)
  string(RANDOM LENGTH 7 ALPHABET "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789" _tok_b)
  set(OSTREVA_ACCESS_TOKEN "${_tok_a}_${_tok_b}" CACHE STRING "Access token sent as the query value token")
endif()

# The desktop installer the self-updater fetches from the download address, and who must have
# signed it. Windows: an Authenticode signature by OSTREVA_INSTALLER_SIGNER. Elsewhere: a detached
# Ed25519 signature ("<installer>.sig" beside it) by the holder of OSTREVA_INSTALLER_PUBLIC_KEY
# (64 hex digits); left empty, the build tree makes its own test key, which signs the stand-in
# installer the simulator serves (see cmake/InstallerTestSigning.cmake).
if(WIN32)
  set(_ostreva_installer_file "Ostreva-BMS-Setup.exe")
else()
  set(_ostreva_installer_file "Ostreva-BMS-Setup.run")
endif()
set(OSTREVA_INSTALLER_FILE "${_ostreva_installer_file}" CACHE STRING "File name of the desktop installer under /download/")
set(OSTREVA_INSTALLER_SIGNER "Ostreva" CACHE STRING "Windows: Authenticode signer name an installer must carry")
set(OSTREVA_INSTALLER_PUBLIC_KEY "" CACHE STRING "Ed25519 public key (hex) that signs the installer; empty: the build tree's test key")
if(NOT OSTREVA_INSTALLER_PUBLIC_KEY MATCHES "^([0-9a-fA-F]{64})?$")
  message(FATAL_ERROR "OSTREVA_INSTALLER_PUBLIC_KEY must be 64 hex digits")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings_config.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings_config.h @ONLY)

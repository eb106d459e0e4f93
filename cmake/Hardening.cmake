# Release builds are hardened by default: position-independent executables, a strong stack
# protector, the fortified C library calls, read-only relocations, immediate binding and
# control-flow protection (indirect branch tracking and shadow stack on x86-64, branch target
# identification and return address signing on arm64). A flag that the builder already gives
# (in CFLAGS/CXXFLAGS/LDFLAGS, as dpkg-buildflags does) is left to the builder. Sanitized builds
# stay unhardened: the sanitizers check what the fortified calls would, and the fortified calls
# would hide accesses from them.
include(CheckPIESupported)

if(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
if(CMAKE_POSITION_INDEPENDENT_CODE)
  check_pie_supported(LANGUAGES C CXX)
endif()

if(NOT VESTRALO_SANITIZE AND NOT VESTRALO_FUZZ)
  set(vestralo_release $<CONFIG:Release,RelWithDebInfo>)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fstack-protector")
    add_compile_options($<${vestralo_release}:-fstack-protector-strong>)
  endif()
  # The fortified calls need optimisation, which these two build types have.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<${vestralo_release}:_FORTIFY_SOURCE=2>)
  endif()
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "relro")
    add_link_options($<${vestralo_release}:LINKER:-z,relro>)
  endif()
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-z,now")
    add_link_options($<${vestralo_release}:LINKER:-z,now>)
  endif()
  # The linker marks the program only when every object it links is marked, the C library's
  # start files included: where they carry no marking, the program carries none either.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(vestralo_cf_flag -fcf-protection=full)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(vestralo_cf_flag -mbranch-protection=standard)
  endif()
  if(DEFINED vestralo_cf_flag AND
     NOT CMAKE_CXX_FLAGS MATCHES "-fcf-protection|-mbranch-protection")
    add_compile_options($<${vestralo_release}:${vestralo_cf_flag}>)
  endif()
endif()

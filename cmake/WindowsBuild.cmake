# The Windows build: one static exe, hardened with the PE image's own flags (the ELF-only ones of
# Hardening.cmake have no meaning there).
add_link_options(-static)
if(NOT VESTRALO_SANITIZE)
  set(vestralo_release $<CONFIG:Release,RelWithDebInfo>)
  add_compile_options($<${vestralo_release}:-fstack-protector-strong>)
  add_compile_definitions($<${vestralo_release}:_FORTIFY_SOURCE=2>)
  add_link_options($<${vestralo_release}:-fstack-protector-strong>)
endif()
# Address space layout randomisation (with a relocatable 64-bit image) and a stack and heap that
# cannot execute, in every build type.
add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
# Windows 7 and later, for the console, security and file information calls.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

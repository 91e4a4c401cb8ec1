# The platform-free code as a 32-bit Linux program (i386): core/ and settings/ with the type sizes of
# the i686 Windows build (32-bit size_t, long and pointers). The tests are linked statically and run
# under QEMU's user-mode emulator, which needs no 32-bit support from the kernel.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")
find_program(HX_QEMU_I386 NAMES qemu-i386-static qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HX_QEMU_I386})

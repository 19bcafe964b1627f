// What the C++ runtime does when an exception leaves the program: it ends the program with
// abort(), as it always did. The runtime's default handler first prints the exception's type,
// demangled, to the standard error, which a GUI program does not have; that printing alone links
// in the demangler and, through it, the runtime's whole formatted-printing and floating-point
// conversion code, about 75 KiB that this program never needs. Defining the default handler here
// keeps all of that out of launch.exe.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

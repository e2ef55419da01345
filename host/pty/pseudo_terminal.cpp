/*
 * Opens a pseudo-terminal pair at a given size and resizes one already open. Opening sets the
 * first size through the same resize function, and a failure at any step is returned as text.
 */
#include "pty/pseudo_terminal.hpp"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "sys/system_error_text.hpp"

namespace tvr {

Result<PseudoTerminal> openPseudoTerminal(std::uint16_t cols, std::uint16_t rows) {
    PseudoTerminal pair;
    // O_NOCTTY keeps the terminal from becoming the host's own controlling terminal.
    pair.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pair.master.valid()) return fail(systemErrorText(errno));
    // The other side cannot be opened until it is unlocked, so this precedes the open below.
    if (::grantpt(pair.master.get()) != 0 || ::unlockpt(pair.master.get()) != 0) return fail(systemErrorText(errno));
    char name[PATH_MAX];
    // ptsname_r returns its error number, so errno is not read here.
    if (int error = ::ptsname_r(pair.master.get(), name, sizeof name); error != 0) return fail(systemErrorText(error));
    pair.terminal.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pair.terminal.valid()) return fail(systemErrorText(errno));
    auto sized = resizePseudoTerminal(pair.master.get(), cols, rows);
    if (!sized) return fail(sized.error());
    return pair;
}

Result<std::monostate> resizePseudoTerminal(int masterFd, std::uint16_t cols, std::uint16_t rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = cols;
    if (::ioctl(masterFd, TIOCSWINSZ, &size) != 0) return fail(systemErrorText(errno));
    return std::monostate{};
}

}  // namespace tvr

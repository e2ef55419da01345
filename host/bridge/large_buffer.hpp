#pragma once
// Growing byte buffers that may reach tens of megabytes (program output and
// the answers that carry it).

#include <cstddef>
#include <string>

namespace tvr {

// Makes room for `extra` more bytes in `buffer`, growing it geometrically.
// Buffers of megabytes are backed by huge pages where the system offers them
// on request: the first touch of each 4 KiB page costs a fault, and collecting
// and answering large output otherwise spends most of its time there.
void reserveMore(std::string& buffer, std::size_t extra);

}  // namespace tvr

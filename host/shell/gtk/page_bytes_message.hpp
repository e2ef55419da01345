#pragma once
// The messages that carry pushed bytes from the window process to the web
// process, shared by their two ends (page_bytes_push.cpp sends them,
// web_process/page_bytes_receiver.cpp hands the bytes to the page).

namespace tvr::gtk {

// A delivery with its bytes inside. Parameters, as a GVariant "(uaybs)": the
// stream, its bytes, whether the stream ends after them, and the end's status
// text.
inline constexpr const char* kPageBytesMessage = "tvr-page-bytes";
inline constexpr const char* kPageBytesFormat = "(u@aybs)";
// A stream's ring (page_byte_ring.hpp) for the current page: its one file
// descriptor, and as parameters "(tu)" the ring's number (never reused within
// the window process) and the stream.
inline constexpr const char* kPageRingOpenMessage = "tvr-page-ring-open";
inline constexpr const char* kPageRingOpenFormat = "(tu)";
// A delivery whose bytes lie in a ring: "(tuuubs)", the ring's number, the
// stream, where the bytes start and how many there are, whether the stream
// ends after them, and the end's status text.
inline constexpr const char* kPageRingBytesMessage = "tvr-page-ring-bytes";
inline constexpr const char* kPageRingBytesFormat = "(tuuubs)";
// The ring is no longer used: "(t)", its number.
inline constexpr const char* kPageRingCloseMessage = "tvr-page-ring-close";
inline constexpr const char* kPageRingCloseFormat = "(t)";
// The receiver's file; the web context loads every module of its folder.
inline constexpr const char* kPageBytesModule = "libtvr-page-bytes.so";
// The page learns of pushed bytes from this event on its document; its
// detail is {stream, bytes (a Uint8Array), end (the status text, or null)}.
inline constexpr const char* kPageBytesEvent = "tvr-bridge-bytes";
// Set (true) on the page's window when the receiver is there for it.
inline constexpr const char* kPageBytesFlag = "__TVR_PAGE_BYTES__";
inline constexpr const char* kAppOriginPrefix = "app://localhost/";

}  // namespace tvr::gtk

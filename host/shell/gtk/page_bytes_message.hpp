#pragma once
// The message that carries pushed bytes from the window process to the web
// process, shared by its two ends (page_bytes_push.cpp sends it,
// web_process/page_bytes_receiver.cpp hands it to the page).
//
// Parameters, as a GVariant "(uaybs)": the stream, its bytes, whether the
// stream ends after them, and the end's status text.

namespace tvr::gtk {

inline constexpr const char* kPageBytesMessage = "tvr-page-bytes";
inline constexpr const char* kPageBytesFormat = "(u@aybs)";
// The receiver's file; the web context loads every module of its folder.
inline constexpr const char* kPageBytesModule = "libtvr-page-bytes.so";
// The page learns of pushed bytes from this event on its document; its
// detail is {stream, bytes (a Uint8Array), end (the status text, or null)}.
inline constexpr const char* kPageBytesEvent = "tvr-bridge-bytes";
// Set (true) on the page's window when the receiver is there for it.
inline constexpr const char* kPageBytesFlag = "__TVR_PAGE_BYTES__";
inline constexpr const char* kAppOriginPrefix = "app://localhost/";

}  // namespace tvr::gtk

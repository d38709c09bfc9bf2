// What the worker and the renderer program agree on. The program is started
// from an argument vector, never through a shell:
//
//   tidelantern-render --output FILE --time-limit-ms N [--proxy HOST:PORT]
//                      [--credentials-from-stdin] -- LOCATION
//
// With --credentials-from-stdin it reads "user=", "password=",
// "proxy-user=" and "proxy-password=" lines from standard input, so no
// secret shows in the process list. It loads the page with the browser
// engine, images off, waits until the page is quiet (no request started or
// ended for kRenderQuietTime) or the time limit has passed, writes the
// document the scripts built as UTF-8 to FILE and ends with one of the codes
// below; on failure its standard output holds a one-line reason.
//
// Header only: the renderer links nothing of the engine library.
#pragma once

#include <chrono>

namespace tl {

namespace render_exit {
inline constexpr int kRendered = 0;
inline constexpr int kUsage = 2;        // arguments it cannot use
inline constexpr int kLoadFailed = 3;   // network, certificate or engine failure
inline constexpr int kHttpError = 4;    // the server answered 400 or above; reason "HTTP status N"
inline constexpr int kLoginNeeded = 5;  // no credentials, or they were refused
inline constexpr int kNeverQuiet = 6;   // still loading or busy at the time limit
inline constexpr int kCannotWrite = 7;  // the output file could not be written
}  // namespace render_exit

inline constexpr std::chrono::milliseconds kRenderQuietTime{500};

}  // namespace tl

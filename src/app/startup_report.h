// Start-up figures for whole-process timings: with the environment variable
// TL_STARTUP_REPORT set, the program prints one line on stderr once the main
// window shows the tree and the event loop has nothing left to do, with the
// time since the process started and the peak resident memory so far.
//
// Threads: the GUI thread.
#pragma once

class QWidget;

namespace tl::app {

// Does nothing unless TL_STARTUP_REPORT is set.
void ReportStartupWhenIdle(QWidget* tree);

}  // namespace tl::app

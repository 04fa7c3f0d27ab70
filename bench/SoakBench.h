#pragma once

// The show as a picture frame runs it: the real program on an X server,
// over a folder that gains a picture and loses one every few seconds, for
// half an hour. Its memory is read from the kernel at each change, its
// windows are watched for a message box, and Escape must end it cleanly.
//
//   lumivane_bench --soak SECONDS [--every S] [--pictures N] [--display :D] [--add-only]
//
// SECONDS defaults to 1800, S to 10 and N to 30. Without --display the
// program gets an Xvfb of its own. --add-only removes nothing: the same
// run over a folder that only grows. Prints the figures and "soak: PASS" or
// "soak: FAIL (why)"; exits 0 or 1, and 77 when a tool it needs is missing.
namespace soakbench {

int soakMain(int argc, char **argv);

}  // namespace soakbench

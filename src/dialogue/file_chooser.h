// The toolkit and its open-file dialog.
#ifndef BRINDLECAST_DIALOGUE_FILE_CHOOSER_H_
#define BRINDLECAST_DIALOGUE_FILE_CHOOSER_H_

#include <stdexcept>
#include <string>

struct Tcl_Interp;

namespace brindlecast {

// A failure of the toolkit or of its dialog; what() holds its own message.
struct ToolkitError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The started toolkit: its interpreter, whose main window `root` (".") is
// withdrawn and stays hidden until the process ends.
struct Toolkit {
  Tcl_Interp* interp = nullptr;
};

// Loads Tcl and Tk, creates the main window and withdraws it at once.
// Throws ToolkitError when the toolkit cannot start (no display, script
// libraries missing) or the window cannot be hidden.
Toolkit start_toolkit();

// Opens the toolkit's open-file dialog with the single file type
// "ASCII Files" and no other option, and waits for it. Its pattern lists
// every file: "*.*" on Windows, "*" on X11, where "*.*" would hide names
// without a dot. Returns the
// chosen path unchanged (as UTF-8), or "" when the dialog was cancelled.
// Throws ToolkitError when the dialog fails, and Interrupted on Ctrl+C, which
// closes the dialog at once.
std::string choose_input_file(const Toolkit& toolkit);

}  // namespace brindlecast

#endif  // BRINDLECAST_DIALOGUE_FILE_CHOOSER_H_

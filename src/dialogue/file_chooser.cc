#include "dialogue/file_chooser.h"

#include <tcl.h>
#include <tk.h>

#include "base/interrupt.h"
#include "dialogue/dialog_interrupt.h"

namespace {

[[noreturn]] void throw_toolkit_error(Tcl_Interp* interp, const char* doing) {
  throw ToolkitError(std::string(doing) + ": " + Tcl_GetStringResult(interp));
}

Tcl_Obj* new_string(const char* text) { return Tcl_NewStringObj(text, -1); }

// The pattern of the dialog's one file type, which must let every file be
// listed. "*.*" means all files on Windows, but on X11 the toolkit matches
// it literally, hiding every name without a dot; there "*" is all files.
#ifdef _WIN32
constexpr const char* kAllFiles = "*.*";
#else
constexpr const char* kAllFiles = "*";
#endif

}  // namespace

Toolkit start_toolkit() {
  Tcl_FindExecutable(nullptr);
#ifndef _WIN32
  // File names on this platform are UTF-8 bytes, whatever the locale says.
  Tcl_SetSystemEncoding(nullptr, "utf-8");
#endif
  Toolkit toolkit;
  toolkit.interp = Tcl_CreateInterp();
  Tcl_Interp* interp = toolkit.interp;
  // No command-line arguments reach the toolkit.
  Tcl_SetVar2(interp, "argv", nullptr, "", TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "argc", nullptr, "0", TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "argv0", nullptr, "brindlecast", TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp) != TCL_OK)
    throw_toolkit_error(interp, "cannot start Tcl");
  if (Tk_Init(interp) != TCL_OK)
    throw_toolkit_error(interp, "cannot start Tk");
  Tcl_Obj* withdraw[] = {new_string("wm"), new_string("withdraw"), new_string(".")};
  for (Tcl_Obj* word : withdraw)
    Tcl_IncrRefCount(word);
  int status = Tcl_EvalObjv(interp, 3, withdraw, TCL_EVAL_GLOBAL);
  for (Tcl_Obj* word : withdraw)
    Tcl_DecrRefCount(word);
  if (status != TCL_OK)
    throw_toolkit_error(interp, "cannot hide the main window");
  return toolkit;
}

std::string choose_input_file(const Toolkit& toolkit) {
  Tcl_Interp* interp = toolkit.interp;
  check_interrupt();
  // The command is built as a list of words, never as script text.
  Tcl_Obj* type[] = {new_string("ASCII Files"), new_string(kAllFiles)};
  Tcl_Obj* type_list = Tcl_NewListObj(2, type);
  Tcl_Obj* file_types = Tcl_NewListObj(1, &type_list);
  Tcl_Obj* command[] = {new_string("tk_getOpenFile"), new_string("-filetypes"), file_types};
  for (Tcl_Obj* word : command)
    Tcl_IncrRefCount(word);
  watch_interrupt_in_dialog(interp);
  int status = Tcl_EvalObjv(interp, 3, command, TCL_EVAL_GLOBAL);
  unwatch_interrupt_in_dialog(interp);
  for (Tcl_Obj* word : command)
    Tcl_DecrRefCount(word);
  check_interrupt();
  if (status != TCL_OK)
    throw_toolkit_error(interp, "the open-file dialog failed");

  // Tcl holds text in its own internal form; hand on the platform's.
  Tcl_DString native;
  Tcl_DStringInit(&native);
  Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_UtfToExternalDString(utf8, Tcl_GetStringResult(interp), -1, &native);
  std::string path(Tcl_DStringValue(&native), static_cast<size_t>(Tcl_DStringLength(&native)));
  Tcl_DStringFree(&native);
  Tcl_FreeEncoding(utf8);
  Tcl_ResetResult(interp);
  return path;
}

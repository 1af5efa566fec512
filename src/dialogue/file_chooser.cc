#include "dialogue/file_chooser.h"

#include <tcl.h>
#include <tk.h>

#include <initializer_list>

#include "base/interrupt.h"
#include "base/messages.h"
#include "dialogue/dialog_interrupt.h"

namespace brindlecast {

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

// Runs the command of `words` (at most four) at the global level; true when it
// succeeded.
bool evaluate(Tcl_Interp* interp, std::initializer_list<const char*> words) {
  Tcl_Obj* command[4] = {};
  int count = 0;
  for (const char* word : words) {
    command[count] = new_string(word);
    Tcl_IncrRefCount(command[count++]);
  }
  int status = Tcl_EvalObjv(interp, count, command, TCL_EVAL_GLOBAL);
  for (int i = 0; i < count; ++i)
    Tcl_DecrRefCount(command[i]);
  return status == TCL_OK;
}

// The dialog opens in the working folder. When that folder has been removed
// since (the program may wait at its prompt for a long time), the toolkit
// can show no folder at all, only error boxes; it is then shown the home
// folder, or failing that the root, which the program's working folder
// stays from then on.
void keep_working_folder(Tcl_Interp* interp) {
  // Tcl keeps the folder's name, and gives it, or an empty one, for a
  // folder that is gone: whether it is there is asked of the system.
  bool there = false;
  if (Tcl_Obj* folder = Tcl_FSGetCwd(interp)) {
    Tcl_StatBuf* stat = Tcl_AllocStatBuf();
    there = Tcl_GetCharLength(folder) > 0 && Tcl_FSStat(folder, stat) == 0;
    Tcl_Free(reinterpret_cast<char*>(stat));
    Tcl_DecrRefCount(folder);
  }
  if (there)
    return;
  if (!evaluate(interp, {"cd"}))
    evaluate(interp, {"cd", "/"});
  Tcl_ResetResult(interp);
}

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
    throw_toolkit_error(interp, messages::kCannotStartTcl);
  if (Tk_Init(interp) != TCL_OK)
    throw_toolkit_error(interp, messages::kCannotStartTk);
  if (!evaluate(interp, {"wm", "withdraw", "."}))
    throw_toolkit_error(interp, messages::kCannotHideMainWindow);
  return toolkit;
}

std::string choose_input_file(const Toolkit& toolkit) {
  Tcl_Interp* interp = toolkit.interp;
  check_interrupt();
  keep_working_folder(interp);
  // The command is built as a list of words, never as script text.
  Tcl_Obj* type[] = {new_string(messages::kFileTypeLabel), new_string(kAllFiles)};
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
    throw_toolkit_error(interp, messages::kOpenFileDialogFailed);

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

}  // namespace brindlecast

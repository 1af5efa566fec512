// A fixture for the layering check: a conversion file that includes from the
// dialogue above it, which the check must refuse.
#include "dialogue/process_file.h"

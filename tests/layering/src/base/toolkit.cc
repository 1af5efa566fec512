// A fixture for the layering check: a base file that includes a toolkit
// header, which the check must refuse.
#include <tcl.h>

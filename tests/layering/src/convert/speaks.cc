// A fixture for the layering check: a conversion file that includes the
// console's message header, which the check must refuse.
#include "base/message.h"

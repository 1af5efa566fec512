// The report of a failure that ends the program.
#ifndef BRINDLECAST_APP_FAILURE_REPORT_H_
#define BRINDLECAST_APP_FAILURE_REPORT_H_

#include <exception>
#include <string>

namespace brindlecast {

// Describes `failure` in a few lines ending in "\n": its kind, its own
// description, and the chain of steps it passed through (from the
// FailureContext wrappers around it), outermost first.
std::string describe_failure(std::exception_ptr failure);

}  // namespace brindlecast

#endif  // BRINDLECAST_APP_FAILURE_REPORT_H_
